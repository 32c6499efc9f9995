/*
 * Unit tests for the command-line parser alone: each case hands parseCommandLine a list of
 * argument strings and checks the RenderOptions it returns, or the UsageError it throws, without
 * touching any file. The tests cover the defaults, the field each option fills, the "--name value"
 * and "--name=value" forms, the order of settings, batch mode and the "--" separator. The
 * rejection table requires every error message to be one line containing a stated part.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{
using Quill::Render::parseCommandLine;
using Quill::Render::Precision;
using Quill::Render::RenderOptions;
using Quill::Render::UsageError;

TEST (RenderOptions, DefaultsForAPlainRender)
{
    // With only the two positional paths, every other field keeps its default.
    const auto o = parseCommandLine ({ "in.wav", "out.wav" });
    EXPECT_EQ (o.inputPath, "in.wav");
    EXPECT_EQ (o.outputPath, "out.wav");
    EXPECT_EQ (o.precision, Precision::doublePrecision);
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_EQ (o.bits, 32);
    // 0 when --channels is not given.
    EXPECT_EQ (o.outputChannels, 0);
    EXPECT_TRUE (o.compensateLatency);
    EXPECT_FALSE (o.quiet);
    EXPECT_FALSE (o.program.has_value());
    EXPECT_TRUE (o.settings.empty());
}

TEST (RenderOptions, EveryOptionReachesItsField)
{
    // Mixes the "--name value" and "--name=value" forms, giving each option exactly once.
    const auto o = parseCommandLine ({ "--sidechain", "sc.wav", "--state=s.bin", "--save-state", "t.bin", "--program", "3",
                                       "--precision", "float", "--channels=2", "--block", "64", "--bits", "24",
                                       "--quiet", "--no-latency-compensation", "in.wav", "out.wav" });
    EXPECT_EQ (o.sidechainPath, "sc.wav");
    EXPECT_EQ (o.statePath, "s.bin");
    EXPECT_EQ (o.saveStatePath, "t.bin");
    EXPECT_EQ (o.program.value_or (-1), 3);
    EXPECT_EQ (o.precision, Precision::singlePrecision);
    EXPECT_EQ (o.outputChannels, 2);
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_EQ (o.bits, 24);
    EXPECT_TRUE (o.quiet);
    EXPECT_FALSE (o.compensateLatency);
}

TEST (RenderOptions, SettingsKeepCommandLineOrderAndSplitAtTheFirstEquals)
{
    // Settings keep command-line order whichever of the three spellings is used. A name may
    // contain a space, and only the first '=' splits, so "Odd=a=b" keeps "a=b" as its value.
    const auto o = parseCommandLine ({ "--set", "SC High=2k", "--set-normalised", "Mix=0.25", "--set=Thresh=-20",
                                       "--set", "Odd=a=b", "in.wav", "out.wav" });
    ASSERT_EQ (o.settings.size(), 4u);
    EXPECT_EQ (o.settings[0].name, "SC High");
    EXPECT_EQ (o.settings[0].value, "2k");
    EXPECT_FALSE (o.settings[0].normalised);
    EXPECT_EQ (o.settings[1].name, "Mix");
    EXPECT_TRUE (o.settings[1].normalised);
    EXPECT_EQ (o.settings[2].name, "Thresh");
    EXPECT_EQ (o.settings[2].value, "-20");
    EXPECT_EQ (o.settings[3].name, "Odd");
    EXPECT_EQ (o.settings[3].value, "a=b");
}

TEST (RenderOptions, SeveralInputsGoToTheOutputFolder)
{
    // Options and paths may interleave. With --output-dir, all positionals go to batchInputs, and
    // the options report a batch rather than a single audio render.
    const auto o = parseCommandLine ({ "a.wav", "--output-dir", "out", "b.flac", "--jobs=3", "c.aiff" });
    EXPECT_EQ (o.batchInputs, (std::vector<std::string> { "a.wav", "b.flac", "c.aiff" }));
    EXPECT_EQ (o.outputDirectory, "out");
    EXPECT_EQ (o.jobs, 3);
    EXPECT_TRUE (o.rendersBatch());
    EXPECT_FALSE (o.rendersAudio());
}

TEST (RenderOptions, DoubleDashEndsOptions)
{
    // After "--", arguments that start with dashes are taken as paths.
    const auto o = parseCommandLine ({ "--", "-in.wav", "--out.wav" });
    EXPECT_EQ (o.inputPath, "-in.wav");
    EXPECT_EQ (o.outputPath, "--out.wav");
}

TEST (RenderOptions, StateOnlyAndListingNeedNoAudioFiles)
{
    // A state can be saved with no audio paths. Help wins over everything else on the line,
    // including stray arguments.
    EXPECT_EQ (parseCommandLine ({ "--program", "2", "--save-state", "s.bin" }).saveStatePath, "s.bin");
    EXPECT_TRUE (parseCommandLine ({ "--list-parameters" }).listParameters);
    EXPECT_TRUE (parseCommandLine ({ "-h" }).showHelp);
    EXPECT_TRUE (parseCommandLine ({ "--help", "whatever", "--bits", "24" }).showHelp);
}

struct BadCommandLine
{
    std::vector<std::string> arguments;
    const char* messagePart;
};

// Prints the argument list as the parameter's description in failure output.
void PrintTo (const BadCommandLine& c, std::ostream* os)
{
    for (const auto& a : c.arguments)
        *os << a << " ";
}

class RenderOptionsRejects : public ::testing::TestWithParam<BadCommandLine>
{
};

TEST_P (RenderOptionsRejects, WithAUsageError)
{
    const auto& c = GetParam();
    // A normal return fails the test, and only a UsageError is caught; any other exception fails
    // it through gtest.
    try
    {
        parseCommandLine (c.arguments);
        FAIL() << "accepted";
    }
    catch (const UsageError& e)
    {
        EXPECT_NE (std::string (e.what()).find (c.messagePart), std::string::npos) << e.what();
        // A one-line message is what lets the command-line tool print exactly one stderr line.
        EXPECT_EQ (std::string (e.what()).find ('\n'), std::string::npos) << "one line only";
    }
}

// Several rows sit just past a limit: --jobs 65, --block 0 and 65537, and "12x" as a partly
// numeric value. Others repeat --program or --state, or use --sidechain with no audio paths even
// though --save-state is given.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderOptionsRejects,
    ::testing::Values (
        BadCommandLine { {}, "missing INPUT and OUTPUT" },
        BadCommandLine { { "in.wav" }, "missing OUTPUT" },
        BadCommandLine { { "a.wav", "b.wav", "c.wav" }, "unexpected argument 'c.wav' (several INPUT files need --output-dir)" },
        BadCommandLine { { "--output-dir", "out" }, "--output-dir needs INPUT files" },
        BadCommandLine { { "--output-dir", "", "a.wav" }, "--output-dir expects a file name" },
        BadCommandLine { { "--jobs", "65", "--output-dir", "out", "a.wav" }, "--jobs expects a whole number from 1 to 64" },
        BadCommandLine { { "--frobnicate", "a.wav", "b.wav" }, "unknown option '--frobnicate'" },
        BadCommandLine { { "a.wav", "b.wav", "--block" }, "needs a value" },
        BadCommandLine { { "--block", "0", "a.wav", "b.wav" }, "--block expects a whole number from 1 to 65536" },
        BadCommandLine { { "--block", "65537", "a.wav", "b.wav" }, "--block" },
        BadCommandLine { { "--block", "12x", "a.wav", "b.wav" }, "--block" },
        BadCommandLine { { "--channels", "3", "a.wav", "b.wav" }, "--channels expects a whole number from 1 to 2" },
        BadCommandLine { { "--bits", "20", "a.wav", "b.wav" }, "--bits expects 16, 24 or 32" },
        BadCommandLine { { "--precision", "half", "a.wav", "b.wav" }, "--precision expects 'double' or 'float'" },
        BadCommandLine { { "--program", "two", "a.wav", "b.wav" }, "--program" },
        BadCommandLine { { "--program", "1", "--program", "2", "a.wav", "b.wav" }, "more than once" },
        BadCommandLine { { "--state", "a", "--state", "b", "a.wav", "b.wav" }, "more than once" },
        BadCommandLine { { "--set", "Thresh", "a.wav", "b.wav" }, "expects NAME=VALUE" },
        BadCommandLine { { "--set", "=3", "a.wav", "b.wav" }, "expects NAME=VALUE" },
        BadCommandLine { { "--set", "Thresh=", "a.wav", "b.wav" }, "value is missing" },
        BadCommandLine { { "--quiet=yes", "a.wav", "b.wav" }, "takes no value" },
        BadCommandLine { { "--sidechain", "sc.wav", "--save-state", "s.bin" }, "--sidechain needs INPUT and OUTPUT" }));

} // namespace
