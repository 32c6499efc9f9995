#include "RenderOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace Quill::Render
{

namespace
{
const std::set<std::string> flagOptions { "--help", "--version", "--quiet", "--no-latency-compensation", "--list-parameters" };
const std::set<std::string> valueOptions { "--sidechain", "--state", "--save-state", "--program", "--set",
                                           "--set-normalised", "--precision", "--channels", "--block", "--bits" };

int parseInteger (const std::string& option, const std::string& text, int low, int high)
{
    const auto outOfRange = [&] {
        return UsageError (option + " expects a whole number from " + std::to_string (low) + " to "
                           + std::to_string (high) + ", not '" + text + "'");
    };

    if (text.empty() || text.find_first_not_of ("+-0123456789") != std::string::npos)
        throw outOfRange();

    errno = 0;
    char* end = nullptr;
    const long value = std::strtol (text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || value < low || value > high)
        throw outOfRange();
    return (int) value;
}

ParameterSetting parseSetting (const std::string& option, const std::string& text)
{
    const auto equals = text.find ('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError (option + " expects NAME=VALUE, not '" + text + "'");

    ParameterSetting setting;
    setting.name = text.substr (0, equals);
    setting.value = text.substr (equals + 1);
    setting.normalised = option == "--set-normalised";
    if (setting.value.empty())
        throw UsageError (option + " " + setting.name + ": the value is missing");
    return setting;
}

void setOnce (std::string& target, const std::string& option, const std::string& value)
{
    if (! target.empty())
        throw UsageError (option + " is given more than once");
    if (value.empty())
        throw UsageError (option + " expects a file name");
    target = value;
}

class Parser
{
public:
    explicit Parser (RenderOptions& o) : options (o) {}

    void flag (const std::string& name)
    {
        if (name == "--help")
            options.showHelp = true;
        else if (name == "--version")
            options.showVersion = true;
        else if (name == "--quiet")
            options.quiet = true;
        else if (name == "--no-latency-compensation")
            options.compensateLatency = false;
        else if (name == "--list-parameters")
            options.listParameters = true;
    }

    void valued (const std::string& name, const std::string& value)
    {
        if (name == "--sidechain")
            setOnce (options.sidechainPath, name, value);
        else if (name == "--state")
            setOnce (options.statePath, name, value);
        else if (name == "--save-state")
            setOnce (options.saveStatePath, name, value);
        else if (name == "--program")
            program (value);
        else if (name == "--set" || name == "--set-normalised")
            options.settings.push_back (parseSetting (name, value));
        else if (name == "--precision")
            precision (value);
        else if (name == "--channels")
            once (seenChannels, name), options.outputChannels = parseInteger (name, value, 1, 2);
        else if (name == "--block")
            once (seenBlock, name), options.blockSize = parseInteger (name, value, 1, maxBlockSize);
        else if (name == "--bits")
            bits (value);
    }

private:
    static void once (bool& seen, const std::string& name)
    {
        if (seen)
            throw UsageError (name + " is given more than once");
        seen = true;
    }

    void program (const std::string& value)
    {
        if (options.program)
            throw UsageError ("--program is given more than once");
        // The range is the processor's; checked once it exists.
        options.program = parseInteger ("--program", value, INT_MIN, INT_MAX);
    }

    void precision (const std::string& value)
    {
        once (seenPrecision, "--precision");
        if (value == "double")
            options.precision = Precision::doublePrecision;
        else if (value == "float")
            options.precision = Precision::singlePrecision;
        else
            throw UsageError ("--precision expects 'double' or 'float', not '" + value + "'");
    }

    void bits (const std::string& value)
    {
        once (seenBits, "--bits");
        const int b = parseInteger ("--bits", value, 16, 32);
        if (b != 16 && b != 24 && b != 32)
            throw UsageError ("--bits expects 16, 24 or 32, not '" + value + "'");
        options.bits = b;
    }

    RenderOptions& options;
    bool seenChannels = false, seenBlock = false, seenPrecision = false, seenBits = false;
};

void checkPositionals (RenderOptions& options, const std::vector<std::string>& positionals)
{
    if (positionals.size() > 2)
        throw UsageError ("unexpected argument '" + positionals[2] + "'");
    if (positionals.size() == 1)
        throw UsageError ("missing OUTPUT file after '" + positionals[0] + "'");

    if (positionals.size() == 2)
    {
        if (positionals[0].empty() || positionals[1].empty())
            throw UsageError ("INPUT and OUTPUT must not be empty");
        options.inputPath = positionals[0];
        options.outputPath = positionals[1];
        return;
    }

    if (! options.sidechainPath.empty())
        throw UsageError ("--sidechain needs INPUT and OUTPUT files");
    if (options.saveStatePath.empty() && ! options.listParameters)
        throw UsageError ("missing INPUT and OUTPUT files");
}
} // namespace

RenderOptions parseCommandLine (const std::vector<std::string>& arguments)
{
    RenderOptions options;
    Parser parser (options);
    std::vector<std::string> positionals;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];

        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            positionals.push_back (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h")
        {
            options.showHelp = true;
            continue;
        }

        const auto equals = argument.find ('=');
        const std::string name = argument.substr (0, equals);
        const bool hasInlineValue = equals != std::string::npos;

        if (flagOptions.count (name) != 0)
        {
            if (hasInlineValue)
                throw UsageError ("option " + name + " takes no value");
            parser.flag (name);
        }
        else if (valueOptions.count (name) != 0)
        {
            std::string value;
            if (hasInlineValue)
                value = argument.substr (equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw UsageError ("option " + name + " needs a value");
            parser.valued (name, value);
        }
        else
        {
            throw UsageError ("unknown option '" + name + "'");
        }
    }

    if (options.showHelp || options.showVersion)
        return options;

    checkPositionals (options, positionals);
    return options;
}

std::string usageText()
{
    return R"(Usage: ferrovox-render [OPTIONS] INPUT OUTPUT
       ferrovox-render [OPTIONS] --save-state FILE
       ferrovox-render --list-parameters

Renders an audio file through the Ferrovox processor, offline and without a display.
INPUT may be WAV, AIFF or FLAC; OUTPUT is written as WAV at the input's sample rate,
with the input's length. OUTPUT appears only once the render is complete.

Settings (applied in this order: --state, --program, then every --set and
--set-normalised in command-line order):
  --state FILE              restore a state saved by the plug-in (or by --save-state)
  --program N               load factory program N, 0 to 8 (--list-parameters shows them)
  --set NAME=TEXT           set a control by its ID, the way its text field reads it:
                            --set Thresh=-20  --set "SC High=2k"  --set Attack=10ms
                            --set Mode=Lim  --set Mix=50
                            A number outside what the control can show is an error.
  --set-normalised NAME=V   set a control to a normalised value V from 0 to 1
  --save-state FILE         write the processor state after all settings
                            (without INPUT and OUTPUT: write it and stop)

Processing:
  --sidechain FILE          feed FILE to the side-chain input (mono or stereo, same
                            sample rate; cut or padded with silence to INPUT's length)
  --precision double|float  sample type handed to the processor (default double)
  --channels 1|2            output channels (default: as many as INPUT has); with a
                            stereo INPUT and 1 output channel the processor keeps the
                            left channel, as in a host
  --block N                 block size in samples, 1 to 65536 (default 512)
  --no-latency-compensation keep the processor's delay: the output starts with the
                            latency's worth of silence and loses as much at the end
  --bits 32|24|16           output sample format: 32-bit float (default), 24- or
                            16-bit integer

Other:
  --quiet                   no progress display
  --list-parameters         list control IDs, their ranges and the factory programs
  --version                 print the version
  -h, --help                print this help

Exit status: 0 on success, 1 when a file cannot be read or written, 2 for a mistake
in the command line (unknown option or control, value out of range, OUTPUT that
would overwrite INPUT).
)";
}

} // namespace Quill::Render
