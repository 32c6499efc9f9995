/*
 * Entry point of ferrovox-render: it parses the arguments, answers --help or --version on standard
 * output, otherwise starts the framework and hands the options to run. It turns every exception
 * that escapes into a message on standard error and an exit status.
 */
#include "RenderOptions.h"
#include "Renderer.h"

#include "product/Processor.h"

#include <iostream>

namespace
{
constexpr int exitRenderError = 1;
// Same value as CommandLine::usageExitStatus; fail adds the --help hint only for this status.
constexpr int exitUsageError = 2;

int fail (const std::string& message, int status)
{
    std::cerr << "ferrovox-render: " << message;
    if (status == exitUsageError)
        std::cerr << " (see ferrovox-render --help)";
    std::cerr << std::endl;
    return status;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace Quill::Render;

    try
    {
        const auto options = parseCommandLine (std::vector<std::string> (argv + 1, argv + argc));
        // Help and version return before the framework is started, so they need no message
        // manager.
        if (options.showHelp)
        {
            std::cout << usageText();
            return 0;
        }
        if (options.showVersion)
        {
            std::cout << "ferrovox-render " << Quill::FerrovoxProcessor::productVersion << " (build "
                      << Quill::FerrovoxProcessor::buildNumber << ")" << std::endl;
            return 0;
        }

        // The parameter state runs a timer, which needs a message manager; no display is opened.
        const juce::ScopedJuceInitialiser_GUI framework;
        run (options, std::cout, std::cerr);
        return 0;
    }
    catch (const UsageError& e)
    {
        // UsageError derives from std::exception, so its handler must stay ahead of the last one.
        return fail (e.what(), exitUsageError);
    }
    catch (const RenderError& e)
    {
        return fail (e.what(), exitRenderError);
    }
    catch (const std::exception& e)
    {
        return fail (std::string ("unexpected failure: ") + e.what(), exitRenderError);
    }
}
