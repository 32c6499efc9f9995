/*
 * Turns the argument list into Options. An optional leading mode word is taken first. The
 * remaining arguments are read by a CommandLine::Reader, and any option that belongs to another
 * mode is refused. Each value is then parsed within its range, and finally the bundle and the
 * optional plug-in ID are taken from the positional arguments. Help and listing return right after
 * the mode check, so their other values are never parsed. Bad input throws UsageError.
 */
#include "Options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Quill::Validate
{

namespace
{
ParameterSetting parseSetting (const std::string& text)
{
    // Splits at the last '=', so a name may itself contain '='. For example, "A=B=0.5" gives the
    // name "A=B" and the value "0.5".
    const auto split = CommandLine::nameAndValue (text, CommandLine::Split::atLastEquals);
    if (! split)
        throw UsageError ("--param needs \"Name=value\", got '" + text + "'");
    const auto& [name, valueText] = *split;
    char* end = nullptr;
    const float value = std::strtof (valueText.c_str(), &end);
    // strtof must consume the whole text, so "0.5x" is refused. isfinite refuses "nan" and "inf",
    // and the range check refuses anything outside 0 to 1.
    if (*end != '\0' || ! std::isfinite (value) || value < 0.0f || value > 1.0f)
        throw UsageError ("--param " + name + " needs a normalised value from 0 to 1, got '" + valueText + "'");
    return { name, value };
}

// These tables both register the options with the reader and let checkMode refuse them by name in
// the wrong mode.
const char* const renderOptions[] { "--in", "--out", "--param", "--block", "--precision" };
const char* const validateOptions[] { "--seed", "--only", "--latency", "--allowed-allocations-per-block" };
const char* const validateFlags[] { "--skip-editor" };

// Options of another mode are refused by name rather than silently ignored.
void checkMode (const CommandLine::Reader& reader, Mode mode)
{
    // Help and listing count as modes here too, so for example "--help --seed 3" is refused rather
    // than ignored.
    if (mode != Mode::render)
        for (const auto* name : renderOptions)
            if (reader.has (name))
                throw UsageError (std::string (name) + " belongs to the render mode");
    if (mode != Mode::validate)
    {
        for (const auto* name : validateOptions)
            if (reader.has (name))
                throw UsageError (std::string (name) + " belongs to validation, not to this mode");
        for (const auto* name : validateFlags)
            if (reader.has (name))
                throw UsageError (std::string (name) + " belongs to validation, not to this mode");
    }
}

// Returns the fallback when the option is absent; otherwise the value must lie between lowest and
// the largest int.
int wholeNumber (const CommandLine::Reader& reader, const std::string& option, int fallback, int lowest)
{
    const auto text = reader.single (option);
    return text ? (int) CommandLine::wholeNumber (option, *text, lowest, std::numeric_limits<int>::max()) : fallback;
}
} // namespace

Options parseCommandLine (const std::vector<std::string>& arguments)
{
    Options options;
    // A copy, so that the mode word can be removed before the reader sees the arguments.
    auto rest = arguments;
    // The mode word is recognised only as the very first argument; anywhere else it is taken as a
    // positional.
    if (! rest.empty() && (rest[0] == "render" || rest[0] == "open-once"))
    {
        options.mode = rest[0] == "render" ? Mode::render : Mode::openOnce;
        rest.erase (rest.begin());
    }

    CommandLine::Reader reader;
    reader.flag ("-h,--help").flag ("--list");
    for (const auto* name : validateFlags)
        reader.flag (name);
    for (const auto* name : validateOptions)
        reader.option (name);
    for (const auto* name : renderOptions)
        reader.option (name);
    reader.read (rest);

    // --help wins over --list, and both override a leading mode word.
    if (reader.has ("--help"))
        options.mode = Mode::help;
    else if (reader.has ("--list"))
        options.mode = Mode::listChecks;
    checkMode (reader, options.mode);
    if (options.mode == Mode::help || options.mode == Mode::listChecks)
        return options;

    // Lets --seed span the whole unsigned range, from 0 to its maximum.
    constexpr long long maxSeed = std::numeric_limits<unsigned>::max();
    if (const auto seed = reader.single ("--seed"))
        options.seed = (unsigned) CommandLine::wholeNumber ("--seed", *seed, 0, maxSeed);
    for (const auto& list : reader.values ("--only"))
    {
        std::size_t start = 0;
        // Splits on commas and skips empty pieces, so "a,,b," yields "a" and "b". When find
        // returns npos, min clamps it to the end, and start then passes the size, which ends the
        // loop.
        while (start <= list.size())
        {
            const auto comma = std::min (list.find (',', start), list.size());
            if (comma > start)
                options.only.push_back (list.substr (start, comma - start));
            start = comma + 1;
        }
    }
    options.skipEditor = reader.has ("--skip-editor");
    options.latency = wholeNumber (reader, "--latency", options.latency, 0);
    // Set only when given, so otherwise the optional stays empty and the per-format default
    // described in the usage text applies.
    if (reader.has ("--allowed-allocations-per-block"))
        options.allowedAllocationsPerBlock = wholeNumber (reader, "--allowed-allocations-per-block", 0, 0);
    options.inputPath = reader.single ("--in").value_or ("");
    options.outputPath = reader.single ("--out").value_or ("");
    for (const auto& setting : reader.values ("--param"))
        options.settings.push_back (parseSetting (setting));
    // Limited to 1 up to maxBlockSize, which is 65536.
    if (const auto block = reader.single ("--block"))
        options.blockSize = (int) CommandLine::wholeNumber ("--block", *block, 1, maxBlockSize);
    if (const auto precision = reader.single ("--precision"))
    {
        if (*precision != "float" && *precision != "double")
            throw UsageError ("--precision is float or double, got '" + *precision + "'");
        options.doublePrecision = *precision == "double";
    }

    const auto& positional = reader.positionals();
    if (positional.empty())
        throw UsageError ("name a plug-in bundle (.vst3, .clap, or an LV2 bundle folder)");
    // Accepts one or two positionals: the bundle, then an optional plug-in ID. A third is reported
    // by its text.
    if (positional.size() > 2)
        throw UsageError ("unexpected argument '" + positional[2] + "'");
    options.bundle = positional[0];
    if (positional.size() == 2)
        options.pluginId = positional[1];

    // Checked last, so a missing bundle is reported before missing --in or --out.
    if (options.mode == Mode::render && (options.inputPath.empty() || options.outputPath.empty()))
        throw UsageError ("render needs --in and --out");
    return options;
}

std::string usageText()
{
    // The exit statuses and defaults listed here describe behaviour decided elsewhere, so they
    // must be kept in step with Main.cpp and Options.h.
    return "Usage: quill-validate [--seed N] [--only CHECK[,CHECK...]] [--skip-editor] [--latency N]\n"
           "                      [--allowed-allocations-per-block N] BUNDLE [PLUGIN]\n"
           "       quill-validate --list\n"
           "       quill-validate render BUNDLE [PLUGIN] --in IN.wav --out OUT.wav [--param \"Name=value\" ...]\n"
           "                      [--block N] [--precision float|double]\n"
           "       quill-validate open-once BUNDLE [PLUGIN]\n"
           "\n"
           "BUNDLE is a .vst3 bundle, a .clap file or an LV2 bundle folder. PLUGIN is the LV2 plug-in's URI\n"
           "(found in the bundle's manifest when it holds only one plug-in), the CLAP's ID, or the name of one\n"
           "plug-in in a VST3 bundle; it is needed only when the bundle holds several.\n"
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
           "                     (default: 0 for LV2 and CLAP; for VST3 what the framework's wrapper costs)\n"
           "\n"
           "render writes the plug-in's output as 32-bit float WAV, its reported latency removed, after\n"
           "setting parameters by name to normalised values; --block sets the block size (default 512),\n"
           "--precision the samples the plug-in processes (default float; double where the format offers it).\n"
           "open-once loads the plug-in, processes one block and closes it (used for cold openings).\n"
           "\n"
           "Through LV2 the editor checks make and close editors without showing them in windows: the\n"
           "framework's window embedding on the host side (JUCE 7.0.5) can crash when windows close quickly.\n";
}

} // namespace Quill::Validate
