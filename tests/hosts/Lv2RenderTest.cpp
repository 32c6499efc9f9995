// The LV2 bundle run by separate host programs: our lv2-render and Debian's lv2info.

#include "AudioFile.h"
#include "tests/golden/GoldenFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The plug-in's reported delay. The tests expect an impulse at sample 10 to appear at 42, and look
// for "latency 32" in the program's output.
constexpr int latency = 32;
// Written into every input file as its rate; the sine's phase and its one-second length are
// computed from it.
constexpr double sampleRate = 48000.0;
// The URI both programs are given to find the plug-in.
const std::string pluginUri = FERROVOX_LV2_URI;

// What run() gathers from one run of a program: its exit status and its two output streams.
struct Result
{
    int exitCode = -1; // -1 when the program did not exit normally
    // Set from an exit code above 128; 0 otherwise.
    int signal = 0;
    std::string out, err;
};

// Wraps the text in single quotes for the shell and turns each inner quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s' and every argument reaches the program as one
// unexpanded word.
std::string quote (const std::string& s)
{
    std::string q = "'";
    for (const char c : s)
        q += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return q + "'";
}

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string slurp (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder per test for its files, removed afterwards.
class Lv2Render : public ::testing::Test
{
protected:
    // The variables are set in this process, so the programs started through std::system inherit
    // them.
    void SetUp() override
    {
        // Only the bundle just built: no installed copy of the plug-in can answer instead.
        ::setenv ("LV2_PATH", fs::path (FERROVOX_LV2_BUNDLE).parent_path().c_str(), 1);
        // The plug-in's framework opens the X display it is given or else :0, which may be some
        // other program's short-lived virtual display: a display that cannot exist keeps it headless.
        ::setenv ("DISPLAY", ":65000", 1);
        // A parameterised test's name holds a slash, as in ImpulseComesOutLate/MixAtZero; it
        // becomes a dash so the folder stays one directory level.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace (name.begin(), name.end(), '/', '-');
        // The process id and test name keep concurrent runs and different tests in separate
        // folders.
        folder = fs::temp_directory_path() / ("lv2-render-test-" + std::to_string (::getpid()) + "-" + name);
        // Clears anything left from an earlier run, so that the checks on out.wav see only this
        // test's files.
        fs::remove_all (folder);
        fs::create_directories (folder);
    }

    void TearDown() override { fs::remove_all (folder); }

    // Runs the program through the shell with quoted arguments. Its output streams go to files in
    // the folder, and its input comes from /dev/null so it can never wait on a terminal.
    Result run (const std::string& program, const std::vector<std::string>& args) const
    {
        std::string command = quote (program);
        for (const auto& a : args)
            command += " " + quote (a);
        const auto outFile = folder / "stdout.txt";
        const auto errFile = folder / "stderr.txt";
        command += " >" + quote (outFile.string()) + " 2>" + quote (errFile.string()) + " </dev/null";

        Result r;
        // std::system gives -1 when no shell could run, and WIFEXITED is false when the shell
        // itself was killed; in both cases exitCode stays -1.
        const int status = std::system (command.c_str());
        if (status != -1 && WIFEXITED (status))
            r.exitCode = WEXITSTATUS (status);
        // The shell reports a program killed by a signal as 128 + the signal.
        if (r.exitCode > 128)
            r.signal = r.exitCode - 128;
        // Read back after the program ends; the next run truncates both files, so only the latest
        // run's text is seen.
        r.out = slurp (outFile);
        r.err = slurp (errFile);
        return r;
    }

    // Writes the input to in.wav and appends URI, input and output after the options, which the
    // program expects last. The output is read only on a zero exit, so a failed run leaves it
    // untouched.
    Result render (const std::vector<std::string>& options, const Quill::AudioData& input, Quill::AudioData& output) const
    {
        const auto in = (folder / "in.wav").string();
        const auto out = (folder / "out.wav").string();
        EXPECT_EQ (Quill::writeAudioFile (in, input), "");
        auto args = options;
        args.insert (args.end(), { pluginUri, in, out });
        auto r = run (LV2_RENDER_PROGRAM, args);
        if (r.exitCode == 0)
            EXPECT_EQ (Quill::readAudioFile (out, output), "");
        return r;
    }

    fs::path folder;
};

// Zeros at the test's sample rate; zero frames gives the right number of empty channels.
Quill::AudioData silence (int channels, int frames)
{
    Quill::AudioData a;
    a.sampleRate = sampleRate;
    a.channels.assign ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
    return a;
}

// The same sine on both channels, with peak amplitude 10^(dB/20), so -20 dB gives 0.1.
Quill::AudioData sine (double decibels, double frequency, int frames)
{
    auto a = silence (2, frames);
    const double amplitude = std::pow (10.0, decibels / 20.0);
    for (int n = 0; n < frames; ++n)
        a.channels[0][(size_t) n] = a.channels[1][(size_t) n] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * n / sampleRate));
    return a;
}

// Mean square of channel 0 over its second half only, in dB: for 48000 frames that is frames 24000
// to 47999. A 0.1 peak sine has mean square 0.005, which is -23.0 dB. The divisor x.size() -
// x.size() / 2 counts an odd length's half exactly.
double rmsDecibelsOfSecondHalf (const Quill::AudioData& a)
{
    const auto& x = a.channels.at (0);
    double sum = 0.0;
    for (size_t n = x.size() / 2; n < x.size(); ++n)
        sum += (double) x[n] * x[n];
    return 10.0 * std::log10 (sum / (double) (x.size() - x.size() / 2));
}

// Impulses at two positions, different on each channel; one crosses a block boundary.
struct Impulse
{
    size_t position;
    float left, right;
};
// With the 32-sample delay these come out at 42 and 732; with a delay of 0 they stay at 10 and
// 700.
const Impulse impulses[] = { { 10, 0.5f, -0.25f }, { 700, -0.75f, 0.125f } };

Quill::AudioData impulseInput (int frames)
{
    auto a = silence (2, frames);
    for (const auto& i : impulses)
    {
        a.channels[0][i.position] = i.left;
        a.channels[1][i.position] = i.right;
    }
    return a;
}

// Every sample must equal its expected float exactly: the impulse values at position plus delay,
// zero everywhere else, and the frame count must match.
void expectImpulsesDelayedBy (const Quill::AudioData& output, size_t frames, size_t delay)
{
    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumFrames(), frames);
    for (size_t n = 0; n < frames; ++n)
    {
        float expected[2] = { 0.0f, 0.0f };
        for (const auto& i : impulses)
            if (n == i.position + delay)
            {
                expected[0] = i.left;
                expected[1] = i.right;
            }
        ASSERT_EQ (output.channels[0][n], expected[0]) << "left sample " << n;
        ASSERT_EQ (output.channels[1][n], expected[1]) << "right sample " << n;
    }
}

// ---------------------------------------------------------------------------------------------

struct DelayCase
{
    // Names the test case; options are extra arguments for the program; delay is where the
    // impulses must land.
    const char* name;
    std::vector<std::string> options;
    size_t delay;
};

// Combines the per-test folder with one DelayCase per run.
class Lv2RenderDelay : public Lv2Render, public ::testing::WithParamInterface<DelayCase>
{
};

TEST_P (Lv2RenderDelay, ImpulseComesOutLate)
{
    const auto& c = GetParam();
    Quill::AudioData output;
    const auto r = render (c.options, impulseInput (2000), output);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    // The program must announce the plug-in's latency on stderr even when the run succeeds.
    EXPECT_NE (r.err.find ("latency 32 samples"), std::string::npos) << r.err;
    expectImpulsesDelayedBy (output, 2000, c.delay);
}

// The first three expect the dry impulses delayed by the latency: a mix of 0 at the default block
// and at blocks of 100, then the plug-in disabled through its enabled port. With --compensate the
// impulses must stay at their original positions.
INSTANTIATE_TEST_SUITE_P (
    Routes, Lv2RenderDelay,
    ::testing::Values (
        // Mix at 0: the processed output is exactly the delayed dry input.
        DelayCase { "MixAtZero", { "--set", "Mix=0" }, latency },
        DelayCase { "MixAtZeroOddBlocks", { "--set", "Mix=0", "--block", "100" }, latency },
        // A disabled plug-in takes its bypass path, at any mix.
        DelayCase { "Disabled", { "--set", "enabled=0" }, latency },
        DelayCase { "MixAtZeroCompensated", { "--set", "Mix=0", "--compensate" }, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The containers ferrovox-render reads besides WAV, in 16 bits, which hold the impulses exactly.
TEST_F (Lv2Render, ReadsAiffAndFlacInputs)
{
    const auto input = impulseInput (2000);
    // Each input written with libsndfile in its container, as 16-bit PCM, then rendered to WAV at
    // a mix of 0.
    for (const auto& [extension, format] : { std::pair { ".aiff", SF_FORMAT_AIFF }, std::pair { ".flac", SF_FORMAT_FLAC } })
    {
        const auto in = (folder / (std::string ("in") + extension)).string();
        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = 2;
        info.format = format | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open (in.c_str(), SFM_WRITE, &info);
        ASSERT_NE (file, nullptr) << sf_strerror (nullptr);
        for (size_t n = 0; n < input.getNumFrames(); ++n)
        {
            // Scales to 16 bits: 0.5 becomes 16384, -0.25 becomes -8192, -0.75 becomes -24576 and
            // 0.125 becomes 4096. All are exact multiples of 1/32768, so the output can be
            // compared with the original floats.
            const auto toShort = [] (float v) { return (short) std::lround (v * 32768.0f); };
            const short frame[2] = { toShort (input.channels[0][n]), toShort (input.channels[1][n]) };
            ASSERT_EQ (sf_writef_short (file, frame, 1), 1);
        }
        ASSERT_EQ (sf_close (file), 0);

        const auto out = (folder / "out.wav").string();
        const auto r = run (LV2_RENDER_PROGRAM, { "--set", "Mix=0", pluginUri, in, out });
        ASSERT_EQ (r.exitCode, 0) << extension << ": " << r.err;
        Quill::AudioData output;
        ASSERT_EQ (Quill::readAudioFile (out, output), "");
        expectImpulsesDelayedBy (output, 2000, latency);
    }
}

// The help, from which the manual page is made, names every input container the test above reads.
TEST_F (Lv2Render, HelpNamesTheInputsItReads)
{
    const auto r = run (LV2_RENDER_PROGRAM, { "--help" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    for (const char* container : { "WAV", "AIFF", "FLAC" })
        EXPECT_NE (r.out.find (container), std::string::npos) << container << " in:\n"
                                                              << r.out;
    // The help must not describe the input as a WAV file only.
    EXPECT_EQ (r.out.find ("INPUT.wav"), std::string::npos) << r.out;
}

// At the default full mix the sample at 42 must differ from the dry impulse, and the left channel
// must hold more than the two delayed impulses' nonzero samples.
TEST_F (Lv2Render, FullMixReshapesAnImpulse)
{
    Quill::AudioData output;
    ASSERT_EQ (render ({}, impulseInput (2000), output).exitCode, 0);
    EXPECT_NE (output.channels[0][10 + latency], impulses[0].left);
    EXPECT_GT (std::count_if (output.channels[0].begin(), output.channels[0].end(), [] (float v) { return v != 0.0f; }), 2);
}

// Thresh is the same in all three runs, so only Mode differs: the label Lim and the number 1 must
// render identically, and Comp must not.
TEST_F (Lv2Render, ChoicesCanBeSetByTheirLabels)
{
    auto input = impulseInput (3000);
    Quill::AudioData byLabel, byNumber, other;
    ASSERT_EQ (render ({ "--set", "Mode=Lim", "--set", "Thresh=0.2" }, input, byLabel).exitCode, 0);
    ASSERT_EQ (render ({ "--set", "Mode=1", "--set", "Thresh=0.2" }, input, byNumber).exitCode, 0);
    ASSERT_EQ (render ({ "--set", "Mode=Comp", "--set", "Thresh=0.2" }, input, other).exitCode, 0);
    EXPECT_EQ (byLabel.channels, byNumber.channels);
    EXPECT_NE (byLabel.channels, other.channels);
}

// Zero frames must still run, report the latency, and write a two-channel file with no frames.
TEST_F (Lv2Render, EmptyInputGivesAnEmptyOutput)
{
    Quill::AudioData output;
    const auto r = render ({}, silence (2, 0), output);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_NE (r.err.find ("latency 32 samples"), std::string::npos) << r.err;
    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getNumFrames(), 0u);
}

// A one-channel input reaches both outputs: at a mix of 0 the impulse at 20 must appear on each
// channel at 52, alone.
TEST_F (Lv2Render, MonoInputFeedsBothChannels)
{
    auto input = silence (1, 500);
    input.channels[0][20] = 0.5f;
    Quill::AudioData output;
    const auto r = render ({ "--set", "Mix=0" }, input, output);
    ASSERT_EQ (r.exitCode, 0) << r.err;
    ASSERT_EQ (output.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t n = 0; n < 500; ++n)
            ASSERT_EQ (output.channels[(size_t) ch][n], n == 20 + latency ? 0.5f : 0.0f) << ch << " " << n;
}

// One second of a -20 dB, 1 kHz sine, rendered at the defaults and with Thresh at its lowest.
TEST_F (Lv2Render, ThresholdChangesTheOutputOfAQuietSine)
{
    const auto input = sine (-20.0, 1000.0, (int) sampleRate);
    Quill::AudioData atDefault, atLowest;
    ASSERT_EQ (render ({}, input, atDefault).exitCode, 0);
    ASSERT_EQ (render ({ "--set", "Thresh=0" }, input, atLowest).exitCode, 0);

    // A threshold of 0 dB leaves the sine close to its own level (RMS -23.0 dB); -48 dB
    // presses it down by well over 10 dB.
    const double levelDefault = rmsDecibelsOfSecondHalf (atDefault);
    const double levelLowest = rmsDecibelsOfSecondHalf (atLowest);
    // -20 - 10 log10 2 is about -23.01 dB, the RMS of a sine that peaks at -20 dB; it must be
    // matched within 1 dB.
    EXPECT_NEAR (levelDefault, -20.0 - 10.0 * std::log10 (2.0), 1.0);
    EXPECT_LT (levelLowest, levelDefault - 10.0);
}

TEST_F (Lv2Render, BlockSizeDoesNotChangeTheSound)
{
    Quill::AudioData input = silence (2, 6000);
    // A linear congruential generator that wraps modulo 2^32 in unsigned arithmetic. Its top 24
    // bits over 2^24, minus 0.5, give noise in [-0.5, 0.5) that is the same on every run.
    unsigned state = 12345;
    for (auto& channel : input.channels)
        for (auto& v : channel)
        {
            state = state * 1664525u + 1013904223u;
            v = (float) ((double) (state >> 8) / 16777216.0 - 0.5);
        }

    Quill::AudioData reference;
    ASSERT_EQ (render ({ "--block", "512" }, input, reference).exitCode, 0);
    // Each block size must match the 512-sample render bit for bit: 1 means 6000 single-sample
    // calls, 64 leaves a short last block since 6000 / 64 is 93.75, and 1000 divides 6000 evenly.
    for (const char* block : { "1", "64", "1000" })
    {
        Quill::AudioData other;
        ASSERT_EQ (render ({ "--block", block }, input, other).exitCode, 0);
        EXPECT_EQ (other.channels, reference.channels) << "block " << block;
    }
}

// ---------------------------------------------------------------------------------------------
// What the plug-in tells LV2 hosts about its controls.

struct ListedControl
{
    // Parsed from one --list-params line: kind is port or parameter, and the choices with their
    // numeric values come from the indented lines after it.
    std::string kind;
    double defaultValue, minimum, maximum;
    std::string name;
    std::vector<std::string> choices;
    std::vector<double> choiceValues;
};

// What the bundle declares for each parameter, from the golden parameter set: the symbol from
// the LV2's own ID, the range, default and choices from the processor's lines.
struct ExpectedControl
{
    // The symbol keys the lookup in the listed controls; the other fields are compared with what
    // the program lists.
    std::string symbol, name;
    double defaultValue = 0.0, minimum = 0.0, maximum = 0.0;
    std::vector<std::string> choices;
};

// Builds one expectation per golden entry; an entry lacking name, LV2 ID, range or default is
// reported as a failure and skipped.
std::vector<ExpectedControl> controlsOfTheGoldenFile()
{
    std::vector<ExpectedControl> expected;
    for (const auto& entry : Quill::ParameterDump::readGolden())
    {
        const auto* name = entry.find ("name");
        const auto* id = entry.find ("[lv2] id");
        const auto* range = entry.find ("range");
        const auto* normalisedDefault = entry.find ("default");
        if (name == nullptr || id == nullptr || range == nullptr || normalisedDefault == nullptr)
        {
            ADD_FAILURE() << "parameter " << entry.position << " of the golden file lacks its name, LV2 ID, range or default";
            continue;
        }
        ExpectedControl c;
        // The text after the last colon of the LV2 ID; an ID without a colon is kept whole, since
        // npos + 1 wraps to 0.
        c.symbol = id->substr (id->rfind (':') + 1);
        c.name = *name;
        // The range text reads as "min to max": the minimum from its start, the maximum after " to
        // ".
        std::istringstream (*range) >> c.minimum;
        std::istringstream (range->substr (range->find (" to ") + 4)) >> c.maximum;
        // The golden default is normalised: 0.75 over -48 to 0 gives -12.
        c.defaultValue = c.minimum + std::stod (*normalisedDefault) * (c.maximum - c.minimum);
        if (const auto* choices = entry.find ("choices"))
        {
            // Splits on " | ", so "Comp | Lim" gives Comp and Lim; the remainder after the last
            // separator is the final choice.
            std::string rest = *choices;
            for (auto bar = rest.find (" | "); bar != std::string::npos; bar = rest.find (" | "))
            {
                c.choices.push_back (rest.substr (0, bar));
                rest = rest.substr (bar + 3);
            }
            c.choices.push_back (rest);
        }
        expected.push_back (c);
    }
    return expected;
}

// Reads --list-params output line by line. A control line starts a new entry keyed by its symbol,
// and a later duplicate replaces the earlier one. A four-space-indented choice line adds to the
// last control, or is dropped before any control. A line starting "latency " is handed back, and
// all other lines are ignored.
std::map<std::string, ListedControl> parseControls (const std::string& text, std::string& latencyLine)
{
    std::map<std::string, ListedControl> controls;
    // Captures kind, symbol, default, min, max and the quoted name; the value field must be
    // present but is not kept.
    const std::regex line (R"re(^(port|parameter) (\S+) default=(\S+) min=(\S+) max=(\S+) value=\S+ "(.*)"$)re");
    const std::regex choice (R"re(^    (\S+) "(.*)"$)re");
    std::istringstream in (text);
    std::string s, last;
    while (std::getline (in, s))
    {
        std::smatch m;
        if (std::regex_match (s, m, line))
        {
            last = m[2];
            controls[last] = { m[1], std::stod (m[3]), std::stod (m[4]), std::stod (m[5]), m[6], {}, {} };
        }
        else if (std::regex_match (s, m, choice) && ! last.empty())
        {
            controls[last].choiceValues.push_back (std::stod (m[1]));
            controls[last].choices.push_back (m[2]);
        }
        else if (s.rfind ("latency ", 0) == 0)
            latencyLine = s;
    }
    return controls;
}

TEST_F (Lv2Render, ListsTheControlsWithRangesAndDefaults)
{
    const auto r = run (LV2_RENDER_PROGRAM, { "--list-params", pluginUri });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    std::string latencyLine;
    const auto controls = parseControls (r.out, latencyLine);
    // The whole latency line must read exactly "latency 32".
    EXPECT_EQ (latencyLine, "latency 32");

    const auto expected = controlsOfTheGoldenFile();
    ASSERT_FALSE (expected.empty());
    for (const auto& e : expected)
    {
        const auto it = controls.find (e.symbol);
        ASSERT_NE (it, controls.end()) << e.symbol << "\n"
                                       << r.out;
        const auto& c = it->second;
        EXPECT_EQ (c.kind, "parameter") << e.symbol;
        EXPECT_EQ (c.name, e.name);
        // Exact comparison: the program must list the same double that the golden range and
        // normalised default produce.
        EXPECT_EQ (c.defaultValue, e.defaultValue) << e.symbol;
        EXPECT_EQ (c.minimum, e.minimum) << e.symbol;
        EXPECT_EQ (c.maximum, e.maximum) << e.symbol;
        EXPECT_EQ (c.choices, e.choices) << e.symbol;
        // A choice's value is its place in the range, as the plug-in reads it.
        for (size_t k = 0; k < c.choiceValues.size(); ++k)
            EXPECT_EQ (c.choiceValues[k], e.minimum + (double) k) << e.symbol << " " << c.choices[k];
    }

    // Besides them only the wrapper's two switches: enabled (the host's bypass) and free-wheeling.
    EXPECT_EQ (controls.size(), expected.size() + 2);
    // The enabled port must be listed once, as a port, defaulting to 1, which is not bypassed.
    ASSERT_EQ (controls.count ("enabled"), 1u);
    EXPECT_EQ (controls.at ("enabled").kind, "port");
    EXPECT_EQ (controls.at ("enabled").defaultValue, 1.0);
}

// Runs lv2info on the plug-in and looks for whole, tab-indented lines of its report.
TEST_F (Lv2Render, Lv2InfoDescribesThePlugin)
{
    const auto r = run (LV2INFO_PROGRAM, { pluginUri });
    ASSERT_EQ (r.exitCode, 0) << r.err;

    const char* const lines[] = {
        "\tName:              Ferrovox",
        "\tAuthor:            Quillmore",
        "\tAuthor Homepage:   https://www.quillmore.com",
        "\tHas latency:       yes, reported by port 6",
        "\t\tSymbol:      audio_in_1",
        "\t\tSymbol:      audio_out_2",
        "\t\tSymbol:      in",
        "\t\tSymbol:      latency",
        "\t\tSymbol:      enabled",
    };
    // The trailing newline keeps a longer line that merely starts the same way from counting.
    for (const auto* l : lines)
        EXPECT_NE (r.out.find (std::string (l) + "\n"), std::string::npos) << l;

    // The nine factory programs as presets.
    for (const auto* program : { "Default", "Slight Punch", "Smack", "Tough Limit", "Sticky Glue", "Vocal Tamer",
                                 "Drum Group Tamer", "Snare Drum", "Bass Drum" })
        EXPECT_NE (r.out.find (std::string ("\t         ") + program + "\n"), std::string::npos) << program;

    // Two audio inputs and outputs, no side-chain ports.
    EXPECT_EQ (r.out.find ("audio_in_3"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Bad input: one line on stderr, a non-zero exit, never a crash.

struct FailureCase
{
    // Names the test case; exitCode and message are what the program must give back.
    const char* name;
    std::vector<std::string> args; // IN, OUT, THREE (3 channels) and TEXT stand for files in the test's folder
    // 2 for a command line that cannot be used, 1 for a file, plug-in, control or value that
    // fails.
    int exitCode;
    const char* message;
};

// Combines the per-test folder with one FailureCase per run.
class Lv2RenderFailure : public Lv2Render, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (Lv2RenderFailure, ExplainsInOneLine)
{
    const auto& c = GetParam();
    auto input = silence (2, 100);
    ASSERT_EQ (Quill::writeAudioFile ((folder / "in.wav").string(), input), "");
    ASSERT_EQ (Quill::writeAudioFile ((folder / "three.wav").string(), silence (3, 100)), "");
    // A file named like a WAV that holds only text, so reading it as audio must fail.
    std::ofstream (folder / "text.wav") << "not audio\n";

    const std::map<std::string, std::string> files { { "IN", "in.wav" }, { "OUT", "out.wav" }, { "THREE", "three.wav" }, { "TEXT", "text.wav" } };
    std::vector<std::string> args;
    // Placeholders become paths in the test's folder; any other argument passes through unchanged.
    for (const auto& a : c.args)
        args.push_back (files.count (a) != 0 ? (folder / files.at (a)).string() : a);

    const auto r = run (LV2_RENDER_PROGRAM, args);
    // A crash shows as a signal here, which must never happen.
    EXPECT_EQ (r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
    const auto firstLine = r.err.substr (0, r.err.find ('\n'));
    EXPECT_NE (firstLine.find (c.message), std::string::npos) << r.err;
    // The first line of stderr must start with the program's name and contain the case's message.
    EXPECT_EQ (firstLine.rfind ("lv2-render: ", 0), 0u) << r.err;
    // A runtime failure writes exactly one line; a usage failure may add more lines after the
    // first.
    if (c.exitCode == 1)
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // No run that fails may leave an output file behind.
    EXPECT_FALSE (fs::exists (folder / "out.wav"));
}

// The first six cases are command lines the program must refuse with exit 2. The rest reach files,
// the plug-in or its controls and must fail with exit 1.
INSTANTIATE_TEST_SUITE_P (
    BadInput, Lv2RenderFailure,
    ::testing::Values (
        FailureCase { "NoArguments", {}, 2, "no plug-in URI given" },
        FailureCase { "MissingOutput", { pluginUri, "IN" }, 2, "expected PLUGIN_URI INPUT OUTPUT.wav" },
        FailureCase { "UnknownOption", { "--gain", pluginUri, "IN", "OUT" }, 2, "unknown option '--gain'" },
        FailureCase { "SetWithoutValue", { "--set", "Mix", pluginUri, "IN", "OUT" }, 2, "--set needs SYMBOL=VALUE" },
        FailureCase { "ZeroBlock", { "--block", "0", pluginUri, "IN", "OUT" }, 2, "--block expects a whole number from 1 to 1048576" },
        FailureCase { "TextBlock", { "--block", "lots", pluginUri, "IN", "OUT" }, 2, "--block expects a whole number" },
        FailureCase { "MissingInput", { pluginUri, "/nonexistent/in.wav", "OUT" }, 1, "no such file" },
        FailureCase { "FolderAsInput", { pluginUri, "/tmp", "OUT" }, 1, "not a file" },
        FailureCase { "TextAsInput", { pluginUri, "TEXT", "OUT" }, 1, "not an audio file" },
        FailureCase { "OutputInMissingFolder", { pluginUri, "IN", "/nonexistent/out.wav" }, 1, "no folder" },
        FailureCase { "NotAUri", { "ferrovox", "IN", "OUT" }, 1, "'ferrovox' is not a URI" },
        FailureCase { "UnknownPlugin", { "urn:example:none", "IN", "OUT" }, 1, "no LV2 plug-in <urn:example:none> found" },
        FailureCase { "UnknownControl", { "--set", "Volume=1", pluginUri, "IN", "OUT" }, 1, "no control 'Volume'" },
        FailureCase { "ValueAboveRange", { "--set", "Mix=1.5", pluginUri, "IN", "OUT" }, 1, "outside 0 .. 1" },
        FailureCase { "ValueNotANumber", { "--set", "Mode=Loud", pluginUri, "IN", "OUT" }, 1, "'Loud' is not a number nor a choice of 'Mode'" },
        FailureCase { "TooManyChannels", { pluginUri, "THREE", "OUT" }, 1, "the input has 3 channels but the plug-in takes 2" }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
