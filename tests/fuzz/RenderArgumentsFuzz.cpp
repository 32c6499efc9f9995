// The renderer's command line: the arguments one a line (a zero byte also ends one). Whatever
// the parser accepts must be a complete, in-range set of options, and every --set and
// --set-normalised it accepts must resolve to a control and a value the control can hold, or be
// refused with a one-line message, as the program prints it.

#include "FrameworkSupport.h"
#include "FuzzSupport.h"

#include "ParameterSettings.h"
#include "RenderOptions.h"
#include "product/Processor.h"

#include <cmath>
#include <memory>

namespace
{
using namespace Quill::Render;
using Quill::Fuzz::fail;
using Quill::Fuzz::require;

Quill::FerrovoxProcessor& processor()
{
    // Only read by the catalogue: one for the whole run.
    static auto* const instance = new Quill::FerrovoxProcessor();
    return *instance;
}

std::vector<std::string> splitArguments (const unsigned char* data, std::size_t size)
{
    std::vector<std::string> arguments (1);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n' || data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += (char) data[i];
    }
    if (arguments.back().empty())
        arguments.pop_back();
    return arguments;
}

void checkMessage (const std::exception& e)
{
    const std::string message = e.what();
    require (! message.empty(), "a refusal says why");
    require (message.find ('\n') == std::string::npos, "a refusal is one line");
}

void checkOptions (const RenderOptions& o)
{
    if (o.showHelp || o.showVersion)
        return;
    require (o.blockSize >= 1 && o.blockSize <= maxBlockSize, "block size in range");
    require (o.bits == 16 || o.bits == 24 || o.bits == 32, "bits are 16, 24 or 32");
    require (o.outputChannels >= 0 && o.outputChannels <= 2, "output channels 0, 1 or 2");
    if (o.rendersAudio())
        require (! o.outputPath.empty(), "INPUT comes with OUTPUT");
    else if (o.rendersBatch())
        require (! o.batchInputs.empty() && o.jobs >= 0 && o.jobs <= maxJobs, "a batch has INPUT files and a job count in range");
    else
        require (o.sidechainPath.empty() && (! o.saveStatePath.empty() || o.listParameters),
                 "without audio only a state is saved or the controls listed");
    for (const auto& s : o.settings)
        require (! s.name.empty() && ! s.value.empty(), "a setting has a name and a value");
}

// What the control shows for the resolved value must read back to a value that shows the same.
void checkDisplayRoundTrip (const ParameterCatalogue& catalogue, const ParameterSetting& setting, const ResolvedSetting& r)
{
    auto& p = processor();
    auto* parameter = p.getValueTreeState().getParameter (p.getParameterId (r.index));
    const auto shown = parameter->getText (r.normalisedValue, 0);
    ResolvedSetting again;
    try
    {
        again = catalogue.resolve ({ setting.name, shown.toStdString(), false });
    }
    catch (const UsageError&)
    {
        fail ("what a control shows is refused as --set text");
    }
    require (parameter->getText (again.normalisedValue, 0) == shown, "shown text reads back to the same text");
}

void resolveSettings (const RenderOptions& o)
{
    const ParameterCatalogue catalogue (processor());
    if (o.program)
    {
        try
        {
            catalogue.checkProgram (*o.program);
            require (*o.program >= 0 && *o.program < processor().getNumPrograms(), "an accepted program exists");
        }
        catch (const UsageError& e)
        {
            checkMessage (e);
        }
    }

    for (const auto& setting : o.settings)
    {
        try
        {
            const auto r = catalogue.resolve (setting);
            require (r.index >= 0 && r.index < processor().getNumIndexedParameters(), "a setting names a control");
            require (std::isfinite (r.normalisedValue) && r.normalisedValue >= 0.0f && r.normalisedValue <= 1.0f,
                     "a setting's value is normalised");
            checkDisplayRoundTrip (catalogue, setting, r);
        }
        catch (const UsageError& e)
        {
            checkMessage (e);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Quill::Fuzz::startFramework();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    RenderOptions options;
    try
    {
        options = parseCommandLine (splitArguments (data, size));
    }
    catch (const UsageError& e)
    {
        checkMessage (e);
        return 0;
    }

    checkOptions (options);
    resolveSettings (options);
    return 0;
}
