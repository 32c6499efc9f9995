/*
 * Turns the argument list into a RenderOptions value, checking each option as it is read and
 * throwing UsageError with a one-line message at the first mistake. parseCommandLine registers
 * every flag and option with the reader, reads the arguments, and returns early for help or
 * version so that nothing else is checked then. Otherwise readValues fills the flags, file names,
 * numbers and the ordered list of settings, and checkPositionals then picks batch, single-file or
 * no-audio mode from the positional arguments. That last step relies on outputDirectory,
 * sidechainPath, saveStatePath and listParameters being filled first. usageText holds the help
 * text.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <climits>

namespace Quill::Render
{

namespace
{
// Each name here is registered as a flag that takes no value; "-h,--help" is handed over as one
// entry and is queried below as "--help".
const char* const flagNames[] { "-h,--help", "--version", "--quiet", "--no-latency-compensation", "--list-parameters" };
// Each name here is registered as an option that takes a value.
const char* const optionNames[] { "--sidechain", "--state", "--save-state", "--program", "--set", "--set-normalised",
                                  "--precision", "--channels", "--block", "--bits", "--output-dir", "--jobs" };

// Narrows the reader's result to int; the bounds every caller in this file passes lie within int.
int wholeNumber (const std::string& option, const std::string& text, int low, int high)
{
    return (int) CommandLine::wholeNumber (option, text, low, high);
}

// Splits at the first '=', so the value may itself hold '=': "Mix=a=b" gives name "Mix" and value
// "a=b". No '=' at all, a leading '=' (empty name) and "Mix=" (empty value) are all rejected.
// Whether the value is normalised follows from the option's name, so one parser serves both --set
// and --set-normalised.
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

// Gives "" when the option is absent and rejects an option given with an empty value, so an empty
// result always means the option was not given.
std::string fileName (const CommandLine::Reader& reader, const std::string& option)
{
    const auto value = reader.single (option).value_or ("");
    if (reader.has (option) && value.empty())
        throw UsageError (option + " expects a file name");
    return value;
}

// Only the exact lowercase words are accepted; "Double" is an error.
Precision precision (const std::string& text)
{
    if (text == "double")
        return Precision::doublePrecision;
    if (text == "float")
        return Precision::singlePrecision;
    throw UsageError ("--precision expects 'double' or 'float', not '" + text + "'");
}

// The range check comes first with its own message; within 16 to 32 only the three sizes pass, so
// 20 clears the range and fails on the next line.
int bits (const std::string& text)
{
    const int b = wholeNumber ("--bits", text, 16, 32);
    if (b != 16 && b != 24 && b != 32)
        throw UsageError ("--bits expects 16, 24 or 32, not '" + text + "'");
    return b;
}

// Each value option is read only when present, so the defaults in RenderOptions stand otherwise.
// Settings come from inOrder, so their command-line order, which is the order they are applied in,
// survives even when --set and --set-normalised are interleaved.
void readValues (const CommandLine::Reader& reader, RenderOptions& options)
{
    options.quiet = reader.has ("--quiet");
    // Latency compensation is on unless switched off.
    options.compensateLatency = ! reader.has ("--no-latency-compensation");
    options.listParameters = reader.has ("--list-parameters");

    options.sidechainPath = fileName (reader, "--sidechain");
    options.statePath = fileName (reader, "--state");
    options.saveStatePath = fileName (reader, "--save-state");
    options.outputDirectory = fileName (reader, "--output-dir");

    // The range is the processor's; checked once it exists.
    if (const auto program = reader.single ("--program"))
        options.program = wholeNumber ("--program", *program, INT_MIN, INT_MAX);
    if (const auto text = reader.single ("--precision"))
        options.precision = precision (*text);
    if (const auto text = reader.single ("--channels"))
        options.outputChannels = wholeNumber ("--channels", *text, 1, 2);
    if (const auto text = reader.single ("--block"))
        options.blockSize = wholeNumber ("--block", *text, 1, maxBlockSize);
    if (const auto text = reader.single ("--bits"))
        options.bits = bits (*text);
    if (const auto text = reader.single ("--jobs"))
        options.jobs = wholeNumber ("--jobs", *text, 1, maxJobs);

    for (const auto& [name, value] : reader.inOrder())
        if (name == "--set" || name == "--set-normalised")
            options.settings.push_back (parseSetting (name, value));
}

// With --output-dir every positional is an INPUT and at least one is needed. Without it there must
// be exactly two positionals (INPUT OUTPUT) or none. One positional is reported as a missing
// OUTPUT, and three or more point to --output-dir. With none, there must still be work:
// --sidechain alone is refused, and --save-state or --list-parameters has to be given.
void checkPositionals (RenderOptions& options, const std::vector<std::string>& positionals)
{
    // Worked out once because both the batch case and the two-file case refuse an empty path.
    const bool anyEmpty = std::any_of (positionals.begin(), positionals.end(), [] (const auto& p) { return p.empty(); });

    if (options.rendersBatch())
    {
        if (positionals.empty())
            throw UsageError ("--output-dir needs INPUT files");
        if (anyEmpty)
            throw UsageError ("INPUT must not be empty");
        options.batchInputs = positionals;
        return;
    }

    if (positionals.size() > 2)
        throw UsageError ("unexpected argument '" + positionals[2] + "' (several INPUT files need --output-dir)");
    if (positionals.size() == 1)
        throw UsageError ("missing OUTPUT file after '" + positionals[0] + "'");

    if (positionals.size() == 2)
    {
        if (anyEmpty)
            throw UsageError ("INPUT and OUTPUT must not be empty");
        options.inputPath = positionals[0];
        options.outputPath = positionals[1];
        return;
    }

    // Reached only with no positionals and no --output-dir: a state-only or list-only run.
    if (! options.sidechainPath.empty())
        throw UsageError ("--sidechain needs INPUT and OUTPUT files");
    if (options.saveStatePath.empty() && ! options.listParameters)
        throw UsageError ("missing INPUT and OUTPUT files");
}
} // namespace

// Help and version return before any value is read, so "--help --bits 7" prints the help and never
// range-checks 7.
RenderOptions parseCommandLine (const std::vector<std::string>& arguments)
{
    CommandLine::Reader reader;
    for (const auto* name : flagNames)
        reader.flag (name);
    for (const auto* name : optionNames)
        reader.option (name);
    reader.read (arguments);

    RenderOptions options;
    options.showHelp = reader.has ("--help");
    options.showVersion = reader.has ("--version");
    if (options.showHelp || options.showVersion)
        return options;

    readValues (reader, options);
    checkPositionals (options, reader.positionals());
    return options;
}

// The ranges stated for --block and --jobs must stay in step with maxBlockSize and maxJobs.
std::string usageText()
{
    return R"(Usage: ferrovox-render [OPTIONS] INPUT OUTPUT
       ferrovox-render [OPTIONS] --output-dir DIR INPUT...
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

Several files:
  --output-dir DIR          render every INPUT into DIR, each named after its INPUT
                            with the extension .wav (take.flac gives DIR/take.wav);
                            the settings apply to every file
  --jobs N                  render N files at once, 1 to 64 (default: one per core)

Other:
  --quiet                   no progress display
  --list-parameters         list control IDs, their ranges and the factory programs
  --version                 print the version
  -h, --help                print this help

Exit status: 0 on success, 1 when a file cannot be read or written (with
--output-dir: when any file failed; the others are still rendered, and every
failed file is named), 2 for a mistake in the command line (unknown option or
control, value out of range, OUTPUT that would overwrite INPUT).
)";
}

} // namespace Quill::Render
