#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Quill::Validate
{

namespace
{
long parseInteger (const std::string& text, const std::string& option, long lowest, long highest)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol (text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < lowest || value > highest)
        throw UsageError (option + " needs a whole number from " + std::to_string (lowest) + " to "
                          + std::to_string (highest) + ", got '" + text + "'");
    return value;
}

ParameterSetting parseSetting (const std::string& text)
{
    const auto equals = text.rfind ('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError ("--param needs \"Name=value\", got '" + text + "'");
    const std::string valueText = text.substr (equals + 1);
    char* end = nullptr;
    const float value = std::strtof (valueText.c_str(), &end);
    if (valueText.empty() || *end != '\0' || ! std::isfinite (value) || value < 0.0f || value > 1.0f)
        throw UsageError ("--param " + text.substr (0, equals) + " needs a normalised value from 0 to 1, got '"
                          + valueText + "'");
    return { text.substr (0, equals), value };
}

// Walks the arguments, handing out option values and collecting the positional ones.
class ArgumentReader
{
public:
    explicit ArgumentReader (const std::vector<std::string>& a) : arguments (a) {}

    bool next() { return ++index < arguments.size(); }
    const std::string& current() const { return arguments[index]; }

    const std::string& value()
    {
        if (index + 1 >= arguments.size())
            throw UsageError (current() + " needs a value");
        return arguments[++index];
    }

private:
    const std::vector<std::string>& arguments;
    size_t index = (size_t) -1;
};

bool isRenderOption (const std::string& arg)
{
    return arg == "--in" || arg == "--out" || arg == "--param" || arg == "--block";
}

bool isValidateOption (const std::string& arg)
{
    return arg == "--seed" || arg == "--only" || arg == "--skip-editor" || arg == "--latency"
           || arg == "--allowed-allocations-per-block";
}
} // namespace

Options parseCommandLine (const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> positional;
    ArgumentReader reader (arguments);

    size_t first = 0;
    if (! arguments.empty() && arguments[0] == "render")
        options.mode = Mode::render, first = 1;
    else if (! arguments.empty() && arguments[0] == "open-once")
        options.mode = Mode::openOnce, first = 1;
    for (size_t i = 0; i < first; ++i)
        reader.next();

    constexpr long maxInt = std::numeric_limits<int>::max();
    while (reader.next())
    {
        const auto& arg = reader.current();
        if (options.mode != Mode::render && isRenderOption (arg))
            throw UsageError (arg + " belongs to the render mode");
        if (options.mode != Mode::validate && isValidateOption (arg))
            throw UsageError (arg + " belongs to validation, not to this mode");

        if (arg == "--help" || arg == "-h")
            options.mode = Mode::help;
        else if (arg == "--list")
            options.mode = Mode::listChecks;
        else if (arg == "--seed")
            options.seed = (unsigned) parseInteger (reader.value(), arg, 0, 4294967295L);
        else if (arg == "--only")
        {
            const std::string list = reader.value();
            size_t start = 0;
            while (start <= list.size())
            {
                const auto comma = std::min (list.find (',', start), list.size());
                if (comma > start)
                    options.only.push_back (list.substr (start, comma - start));
                start = comma + 1;
            }
        }
        else if (arg == "--skip-editor")
            options.skipEditor = true;
        else if (arg == "--latency")
            options.latency = (int) parseInteger (reader.value(), arg, 0, maxInt);
        else if (arg == "--allowed-allocations-per-block")
            options.allowedAllocationsPerBlock = (int) parseInteger (reader.value(), arg, 0, maxInt);
        else if (arg == "--in")
            options.inputPath = reader.value();
        else if (arg == "--out")
            options.outputPath = reader.value();
        else if (arg == "--param")
            options.settings.push_back (parseSetting (reader.value()));
        else if (arg == "--block")
            options.blockSize = (int) parseInteger (reader.value(), arg, 1, 65536);
        else if (arg.size() > 1 && arg[0] == '-')
            throw UsageError ("unknown option " + arg);
        else
            positional.push_back (arg);
    }

    if (options.mode == Mode::help || options.mode == Mode::listChecks)
        return options;

    if (positional.empty())
        throw UsageError ("name a plug-in bundle (.vst3, or an LV2 bundle folder)");
    if (positional.size() > 2)
        throw UsageError ("unexpected argument '" + positional[2] + "'");
    options.bundle = positional[0];
    if (positional.size() == 2)
        options.pluginId = positional[1];

    if (options.mode == Mode::render && (options.inputPath.empty() || options.outputPath.empty()))
        throw UsageError ("render needs --in and --out");
    return options;
}

std::string usageText()
{
    return "usage: quill-validate [--seed N] [--only CHECK[,CHECK...]] [--skip-editor] [--latency N]\n"
           "                      [--allowed-allocations-per-block N] BUNDLE [PLUGIN]\n"
           "       quill-validate --list\n"
           "       quill-validate render BUNDLE [PLUGIN] --in IN.wav --out OUT.wav [--param \"Name=value\" ...]\n"
           "                      [--block N]\n"
           "       quill-validate open-once BUNDLE [PLUGIN]\n"
           "\n"
           "BUNDLE is a .vst3 bundle or an LV2 bundle folder. PLUGIN is the LV2 plug-in's URI (found in the\n"
           "bundle's manifest when it holds only one plug-in) or the name of one plug-in in a VST3 bundle.\n"
           "\n"
           "Validation runs a fixed series of checks, seeded for reproducibility, and prints one line per\n"
           "check: \"PASS name\", \"FAIL name: reason\" or \"SKIP name: reason\", with indented notes. The exit\n"
           "status is 0 when no check failed, 1 when one did, 2 for a usage error.\n"
           "  --seed N           seed of every random choice (parameter values, signals, orders)\n"
           "  --only LIST        run only the named checks (see --list); may be given more than once\n"
           "  --skip-editor      skip the checks that open the editor (they need an X display)\n"
           "  --latency N        latency in samples the plug-in must report (default 32)\n"
           "  --allowed-allocations-per-block N\n"
           "                     allocator calls per processed block put down to the format's wrapper\n"
           "                     (default: 0 for LV2; for VST3 what the framework's wrapper costs)\n"
           "\n"
           "render writes the plug-in's output as 32-bit float WAV, its reported latency removed, after\n"
           "setting parameters by name to normalised values; --block sets the block size (default 512).\n"
           "open-once loads the plug-in, processes one block and closes it (used for cold openings).\n"
           "\n"
           "Through LV2 the editor checks make and close editors without showing them in windows: the\n"
           "framework's window embedding on the host side (JUCE 7.0.5) can crash when windows close quickly.\n";
}

} // namespace Quill::Validate
