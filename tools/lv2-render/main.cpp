// lv2-render: runs an audio file through an LV2 effect plug-in, offline.

#include "AudioFile.h"
#include "CommandLine.h"
#include "Lv2Renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Printed to stdout for -h or --help; usage errors are reported separately through
// reportUsageError.
constexpr const char* usage =
    "Usage: lv2-render [--list-params] [--set SYMBOL=VALUE ...] [--block N] [--compensate]\n"
    "                  PLUGIN_URI [INPUT OUTPUT.wav]\n"
    "\n"
    "Runs INPUT (WAV, AIFF, FLAC or any other file libsndfile reads) through the LV2 plug-in\n"
    "PLUGIN_URI (searched on LV2_PATH) and writes OUTPUT.wav as 32-bit float WAV at the input's\n"
    "rate and length.\n"
    "  --list-params   print the plug-in's controls (ports and parameters) and its latency\n"
    "  --set S=V       set the control with symbol (or name) S to the number V, or to the\n"
    "                  choice labelled V; repeatable\n"
    "  --block N       samples per run call (default 512)\n"
    "  --compensate    remove the plug-in's reported latency from the start of the output\n"
    "  -h, --help      print this help\n"
    "A mono input feeds every audio input of the plug-in; otherwise the channel counts must match.\n"
    "Side-chain and optional inputs receive silence. The latency is printed on stderr.\n";

constexpr int exitFailure = 1;

// settings keeps the --set pairs in command-line order, and run applies them in that order.
// positional holds the plug-in URI, then the input and output paths.
struct Options
{
    bool help = false;
    bool listParams = false;
    bool compensate = false;
    int blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> positional;
};

// Prints the message on stderr and returns the exit code, so callers can write return fail (...).
int fail (const std::string& message, int code = exitFailure)
{
    std::fprintf (stderr, "lv2-render: %s\n", message.c_str());
    return code;
}

// This is the same upper bound that Lv2Host::instantiate enforces, so a larger --block is refused
// while the arguments are parsed.
constexpr long long maxBlockSize = 1 << 20;

Options parseArguments (const std::vector<std::string>& arguments)
{
    Quill::CommandLine::Reader reader;
    reader.flag ("-h,--help").flag ("--list-params").flag ("--compensate").option ("--block").option ("--set");
    reader.read (arguments);

    Options options;
    options.help = reader.has ("--help");
    // With help set, the positional-count rules below are skipped, so --help works without a
    // plug-in URI.
    if (options.help)
        return options;
    options.listParams = reader.has ("--list-params");
    options.compensate = reader.has ("--compensate");
    if (const auto block = reader.single ("--block"))
        options.blockSize = (int) Quill::CommandLine::wholeNumber ("--block", *block, 1, maxBlockSize);
    for (const auto& setting : reader.values ("--set"))
    {
        // Each --set value is split into a control key and a value text, and a setting with no
        // separator is a usage error.
        const auto split = Quill::CommandLine::nameAndValue (setting, Quill::CommandLine::Split::atLastEquals);
        if (! split)
            throw Quill::CommandLine::UsageError ("--set needs SYMBOL=VALUE, got '" + setting + "'");
        options.settings.push_back (*split);
    }
    options.positional = reader.positionals();

    const auto count = options.positional.size();
    // Three positionals mean a render. A lone URI is allowed only with --list-params. Anything
    // else is a usage error that says what was expected.
    if (count == 3 || (count == 1 && options.listParams))
        return options;
    throw Quill::CommandLine::UsageError (count == 0 ? "no plug-in URI given" : "expected PLUGIN_URI INPUT OUTPUT.wav");
}

// Caught before rendering rather than after it.
std::string checkOutputFolder (const std::string& path)
{
    std::error_code error;
    const auto file = std::filesystem::path (path);
    // An existing folder at the output path can never be replaced by the written file.
    if (std::filesystem::is_directory (file, error))
        return "cannot write " + path + ": it is a folder";
    // A bare file name has no parent path, so it is checked against the current folder.
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path (".");
    if (! std::filesystem::is_directory (folder, error))
        return "cannot write " + path + ": no folder " + folder.string();
    return {};
}

void printControls (const Quill::Lv2Renderer& renderer)
{
    // Each control is printed on one line: its kind, symbol, default, its range if it has one, its
    // current value and its name, with its scale points indented on the lines below.
    for (const auto& c : renderer.getControls())
    {
        std::printf ("%s %s default=%g", c.kind == Quill::Lv2Control::Kind::port ? "port" : "parameter",
                     c.symbol.c_str(), c.defaultValue);
        if (c.hasRange)
            std::printf (" min=%g max=%g", c.minimum, c.maximum);
        std::printf (" value=%g \"%s\"\n", c.value, c.name.c_str());
        for (const auto& point : c.scalePoints)
            std::printf ("    %g \"%s\"\n", point.first, point.second.c_str());
    }
    // The value comes from the latency port after the last block has run.
    if (renderer.hasLatencyPort())
        std::printf ("latency %d\n", renderer.getLatency());
    else
        std::printf ("latency none\n");
    std::fflush (stdout);
}

// lilv crashes on a relative folder in LV2_PATH; every entry is made absolute before it looks.
void makeLv2PathAbsolute()
{
    const char* value = std::getenv ("LV2_PATH");
    if (value == nullptr)
        return;

    std::string absolute;
    std::string entry;
    const std::string path (value);
    for (std::size_t start = 0; start <= path.size();)
    {
        // find gives npos for the last entry, which is clamped to the string's size. The start <=
        // size bound lets a trailing entry be processed.
        const auto end = std::min (path.find (':', start), path.size());
        entry = path.substr (start, end - start);
        // Entries starting with '~' are kept unchanged. If absolute fails it returns an empty
        // path, and the entry is then kept as written.
        if (! entry.empty() && entry.front() != '~')
        {
            std::error_code ignored;
            const auto full = std::filesystem::absolute (entry, ignored);
            if (! full.empty())
                entry = full.string();
        }
        // Empty entries are dropped, so "a::b" becomes two absolute entries joined by a single
        // colon.
        if (! entry.empty())
            absolute += (absolute.empty() ? "" : ":") + entry;
        start = end + 1;
    }
    // setenv is POSIX; the 1 replaces the existing value.
    setenv ("LV2_PATH", absolute.c_str(), 1);
}

int run (int argc, char** argv)
{
    // This must run before load, because load is where lilv reads LV2_PATH.
    makeLv2PathAbsolute();

    Options options;
    try
    {
        options = parseArguments (std::vector<std::string> (argv + 1, argv + argc));
    }
    catch (const Quill::CommandLine::UsageError& e)
    {
        return Quill::CommandLine::reportUsageError (std::cerr, "lv2-render", e.what());
    }
    if (options.help)
    {
        std::fputs (usage, stdout);
        return 0;
    }

    const bool renders = options.positional.size() == 3;
    Quill::AudioData input;
    if (renders)
    {
        // The input is read and the output folder checked before the plug-in is loaded, so bad
        // paths fail fast. Reading first also provides the input's rate for instantiate.
        if (const auto error = Quill::readAudioFile (options.positional[1], input); ! error.empty())
            return fail (error);
        if (const auto error = checkOutputFolder (options.positional[2]); ! error.empty())
            return fail (error);
    }

    Quill::Lv2Renderer renderer;
    if (const auto error = renderer.load (options.positional[0]); ! error.empty())
        return fail (error);
    // Settings are applied before instantiate, so port controls hold their values from the first
    // block, and changed parameters go out in the first block's control sequence. If a control is
    // named twice, the later setting wins.
    for (const auto& [key, value] : options.settings)
        if (const auto error = renderer.setControl (key, value); ! error.empty())
            return fail (error);

    // 48000 Hz is used only when listing without an input, since nothing is rendered at that rate.
    const double sampleRate = renders ? input.sampleRate : 48000.0;
    if (const auto error = renderer.instantiate (sampleRate, options.blockSize); ! error.empty())
        return fail (error);

    // A plug-in publishes its latency only once it has run: a silent block when nothing renders.
    if (! renders)
    {
        if (const auto error = renderer.runSilentBlock(); ! error.empty())
            return fail (error);
        printControls (renderer);
        return 0;
    }

    Quill::AudioData output;
    if (const auto error = renderer.render (input, output, options.compensate); ! error.empty())
        return fail (error);

    // Reported after rendering, from the latency port's value after the last block.
    if (renderer.hasLatencyPort())
        std::fprintf (stderr, "lv2-render: latency %d samples%s\n", renderer.getLatency(),
                      options.compensate ? " (removed)" : "");

    if (const auto error = Quill::writeAudioFile (options.positional[2], output); ! error.empty())
        return fail (error);
    // With a render, the listing comes after it, so it shows the values in effect during the run.
    if (options.listParams)
        printControls (renderer);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const std::exception& e)
    {
        // An exception escaping run ends the program with a message and exit code 1 instead of
        // terminating it.
        return fail (e.what());
    }
    catch (...)
    {
        return fail ("unexpected failure");
    }
}
