// The built ferrovox-render, run as a user runs it: in a scratch folder, without a display.
#include "TestAudio.h"
#include "product/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using RenderTest::Audio;
using RenderTest::FileKind;
using RenderTest::makeSignal;
using RenderTest::readAudio;
using RenderTest::readBytes;
using RenderTest::runRenderer;
using RenderTest::RunResult;
using RenderTest::writeAudio;

// Processing delay of the renderer in samples. The uncompensated test expects exactly this many
// leading zeros, and the format test skips its level check for inputs no longer than this.
constexpr int latency = 32;

// Each test gets its own scratch folder. Relative names in arguments work because runRenderer is
// handed that folder, and every helper writes and reads there.
class RenderCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/ferrovox-render-cli-XXXXXX";
        // ASSERT in SetUp stops the test before anything is written to an unset folder path.
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = pattern;
    }

    // Removes the whole tree, including outputs and anything a failed render left behind, so no
    // test sees another's files.
    void TearDown() override { fs::remove_all (folder); }

    // Writes the buffer under this name in the scratch folder, as 32-bit float WAV unless another
    // kind is given, and returns the full path for reading it back.
    fs::path input (const std::string& name, const juce::AudioBuffer<float>& audio, double rate,
                    FileKind kind = FileKind::wavFloat)
    {
        writeAudio (folder / name, audio, rate, kind);
        return folder / name;
    }

    // The standard stereo input: one second at 44.1 kHz plus an odd tail, 32-bit float.
    fs::path stereoInput (const std::string& name = "in.wav")
    {
        // 44100 + 77 = 44177 frames is not a multiple of any block size used here, so the last
        // block of a render is always partial.
        return input (name, makeSignal (2, 44100 + 77, 44100.0), 44100.0);
    }

    // Captures exit status, crash flag and both output streams without asserting anything, for
    // tests that expect failure or inspect stderr.
    RunResult render (const std::vector<std::string>& arguments) const { return runRenderer (arguments, folder); }

    // Renders and expects success; returns the output.
    Audio renderOk (std::vector<std::string> arguments, const std::string& output = "out.wav") const
    {
        // Without --quiet, long inputs would put progress lines on stderr. EXPECT rather than
        // ASSERT lets the test go on to read whatever output exists.
        arguments.push_back ("--quiet");
        const auto result = render (arguments);
        EXPECT_FALSE (result.crashed);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (folder / output);
    }

    // Names in the top level of the scratch folder only; comparing snapshots proves nothing was
    // added, removed or left behind.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator (folder))
            names.insert (e.path().filename().string());
        return names;
    }

    fs::path folder;
};

// Largest absolute sample difference over the channels and samples both buffers share, computed in
// double. A shape mismatch is reported but does not stop the scan, and empty buffers give 0.
double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumChannels(), b.getNumChannels());
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    double worst = 0.0;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i)));
    return worst;
}

// Bitwise equality, stricter than comparing floats: 0.0 and -0.0 count as different. Buffers of
// different shape are never identical, while two empty buffers with equal channel counts are.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Errors: one line on stderr, the documented status, no crash, nothing written.

struct ErrorCase
{
    // Shown by PrintTo and used as the generated test name.
    const char* label;
    std::vector<std::string> arguments;
    // Expected status. It is 1 where a named file cannot be read or written, and 2 for
    // command-line and setting errors, including an OUTPUT that resolves to an input.
    int exitCode;
    // Substring that must appear in the single stderr line.
    const char* messagePart;
};

// Lets gtest print the label for a failing parameter instead of a byte dump of the struct.
void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.label; }

class RenderCliErrors : public RenderCli, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (RenderCliErrors, OneLineAndNoOutput)
{
    // The setup builds every fixture any row names, so rows can refer to mono.wav, sc48.wav,
    // text.wav, link.wav or sub freely.
    const auto& c = GetParam();
    stereoInput();
    input ("mono.wav", makeSignal (1, 4000, 44100.0), 44100.0);
    input ("sc48.wav", makeSignal (2, 4000, 48000.0), 48000.0);
    input ("three.wav", makeSignal (3, 4000, 44100.0), 44100.0);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // render starts.
    std::ofstream (folder / "text.wav") << "This is a text file, not audio.\n";
    std::ofstream (folder / "empty.wav");
    std::ofstream (folder / "garbage.state") << "not a state";
    std::ofstream (folder / "existing.wav") << "keep me";
    // The target is relative, so the link resolves to in.wav inside the scratch folder.
    fs::create_symlink ("in.wav", folder / "link.wav");
    fs::create_directory (folder / "sub");

    // Both snapshots are taken after all fixtures exist, so any entry that is new, missing or
    // altered afterwards was the renderer's doing.
    const auto before = entries();
    const auto inputBytes = readBytes (folder / "in.wav");

    const auto result = render (c.arguments);

    EXPECT_FALSE (result.crashed);
    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    // rfind with position 0 is a prefix test: the line must start with the program name and a
    // colon.
    EXPECT_EQ (result.err.rfind ("ferrovox-render: ", 0), 0u) << result.err;
    // Exactly one newline means one complete line and nothing more.
    EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE (result.err.find (c.messagePart), std::string::npos) << result.err;
    EXPECT_TRUE (result.out.empty()) << result.out;

    // This covers stray temporary files as well as an unwanted OUTPUT.
    EXPECT_EQ (entries(), before) << "a file was left behind";
    EXPECT_TRUE (fs::is_empty (folder / "sub"));
    EXPECT_EQ (readBytes (folder / "in.wav"), inputBytes);
    // A failing render must not truncate or replace an OUTPUT that already existed, as the
    // KeepsExistingOutput row checks.
    EXPECT_EQ (readBytes (folder / "existing.wav"), "keep me");
    // The link itself must survive and must not be replaced by a regular file.
    EXPECT_TRUE (fs::is_symlink (folder / "link.wav"));
}

// The same-file rows reach in.wav through "./", "sub/..", and a symbolic link in either direction.
// The renderer therefore has to compare the files the paths resolve to, not how they are spelled.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderCliErrors,
    ::testing::Values (
        ErrorCase { "MissingInput", { "missing.wav", "out.wav" }, 1, "INPUT 'missing.wav' does not exist" },
        ErrorCase { "TextNamedWav", { "text.wav", "out.wav" }, 1, "is not a readable WAV, AIFF or FLAC file" },
        ErrorCase { "EmptyFile", { "empty.wav", "out.wav" }, 1, "is not a readable" },
        ErrorCase { "DirectoryInput", { "sub", "out.wav" }, 1, "is a directory" },
        ErrorCase { "ThreeChannels", { "three.wav", "out.wav" }, 1, "has 3 channels" },
        ErrorCase { "KeepsExistingOutput", { "text.wav", "existing.wav" }, 1, "is not a readable" },
        ErrorCase { "MissingFolder", { "in.wav", "nowhere/out.wav" }, 1, "cannot create a file in 'nowhere'" },
        ErrorCase { "OutputIsADirectory", { "in.wav", "sub" }, 1, "is a directory" },
        ErrorCase { "SidechainRate", { "--sidechain", "sc48.wav", "in.wav", "out.wav" }, 1, "48000 Hz but INPUT at 44100 Hz" },
        ErrorCase { "SidechainMissing", { "--sidechain", "nope.wav", "in.wav", "out.wav" }, 1, "does not exist" },
        ErrorCase { "SidechainText", { "--sidechain", "text.wav", "in.wav", "out.wav" }, 1, "is not a readable" },
        ErrorCase { "StateGarbage", { "--state", "garbage.state", "in.wav", "out.wav" }, 1, "is not a saved Ferrovox state" },
        ErrorCase { "StateMissing", { "--state", "none.state", "in.wav", "out.wav" }, 1, "does not exist" },
        ErrorCase { "UnknownParameter", { "--set", "Ratio=4", "in.wav", "out.wav" }, 2, "unknown control 'Ratio'" },
        ErrorCase { "OutOfRange", { "--set", "Thresh=-60", "in.wav", "out.wav" }, 2, "outside the range -48.0 dB to 0.00 dB" },
        ErrorCase { "OutOfRangeFrequency", { "--set", "SC High=20k", "in.wav", "out.wav" }, 2, "outside the range" },
        ErrorCase { "Unparsable", { "--set", "Attack=fast", "in.wav", "out.wav" }, 2, "cannot read 'fast'" },
        ErrorCase { "UnknownChoice", { "--set", "Mode=Brick", "in.wav", "out.wav" }, 2, "is not one of Comp, Lim" },
        ErrorCase { "NormalisedOutOfRange", { "--set-normalised", "Mix=2", "in.wav", "out.wav" }, 2, "outside 0 to 1" },
        ErrorCase { "NormalisedNotFinite", { "--set-normalised", "Mix=nan", "in.wav", "out.wav" }, 2, "is not a number" },
        ErrorCase { "ProgramRange", { "--program", "9", "in.wav", "out.wav" }, 2, "from 0 to 8" },
        ErrorCase { "UnknownOption", { "--ratio", "4", "in.wav", "out.wav" }, 2, "unknown option '--ratio'" },
        ErrorCase { "MissingOutput", { "in.wav" }, 2, "missing OUTPUT" },
        ErrorCase { "OutputIsInput", { "in.wav", "in.wav" }, 2, "is the same file as INPUT" },
        ErrorCase { "OutputIsInputDotSlash", { "in.wav", "./in.wav" }, 2, "is the same file as INPUT" },
        ErrorCase { "OutputIsInputViaFolder", { "in.wav", "sub/../in.wav" }, 2, "is the same file as INPUT" },
        ErrorCase { "OutputIsSymlinkToInput", { "in.wav", "link.wav" }, 2, "is the same file as INPUT" },
        ErrorCase { "InputViaSymlink", { "link.wav", "in.wav" }, 2, "is the same file as INPUT" },
        ErrorCase { "OutputIsSidechain", { "--sidechain", "mono.wav", "in.wav", "mono.wav" }, 2, "--sidechain file" },
        ErrorCase { "SavedStateOverInput", { "--save-state", "./mono.wav", "mono.wav", "out.wav" }, 2, "--save-state file './mono.wav' is the same file as INPUT" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

// ---------------------------------------------------------------------------------------------
// Successful renders

struct FormatCase
{
    const char* label;
    const char* name;
    int channels;
    double rate;
    // Frames per channel; 0 gives a file with no samples.
    int length;
    FileKind kind;
};

void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.label; }

class RenderCliFormats : public RenderCli, public ::testing::WithParamInterface<FormatCase>
{
};

// Whatever the input's container or sample format, the default output is a 32-bit float WAV. It
// keeps the input's rate, channel count and length.
TEST_P (RenderCliFormats, KeepLengthRateAndChannels)
{
    const auto& c = GetParam();
    input (c.name, makeSignal (c.channels, c.length, c.rate), c.rate, c.kind);
    const auto out = renderOk ({ c.name, "out.wav" });

    EXPECT_EQ (out.format, "WAV file");
    EXPECT_TRUE (out.floatingPoint);
    EXPECT_EQ (out.bitsPerSample, 32);
    EXPECT_EQ (out.sampleRate, c.rate);
    EXPECT_EQ (out.samples.getNumChannels(), c.channels);
    EXPECT_EQ (out.samples.getNumSamples(), c.length);
    // The 20-frame and empty rows are no longer than the latency, so only their shape is checked.
    if (c.length > latency)
    {
        // getMagnitude over all channels gives the peak; a peak above 0.01 shows the output is not
        // silence.
        EXPECT_GT (out.samples.getMagnitude (0, c.length), 0.01f);
    }
}

// FlacNamedOtherwise and AiffNamedWav show the reader goes by file contents, not by extension.
INSTANTIATE_TEST_SUITE_P (Table, RenderCliFormats,
                          ::testing::Values (FormatCase { "StereoFloatWav", "in.wav", 2, 44100.0, 44100 + 77, FileKind::wavFloat },
                                             FormatCase { "MonoPcmWav", "in.wav", 1, 48000.0, 12345, FileKind::wav16 },
                                             FormatCase { "StereoAiff", "in.aiff", 2, 96000.0, 5000, FileKind::aiff24 },
                                             FormatCase { "MonoFlac", "in.flac", 1, 22050.0, 9999, FileKind::flac24 },
                                             FormatCase { "FlacNamedOtherwise", "take-3.audio", 2, 44100.0, 3000, FileKind::flac24 },
                                             FormatCase { "AiffNamedWav", "in.wav", 1, 32000.0, 3000, FileKind::aiff24 },
                                             FormatCase { "ShorterThanLatency", "in.wav", 2, 44100.0, 20, FileKind::wavFloat },
                                             FormatCase { "Empty", "in.wav", 2, 44100.0, 0, FileKind::wavFloat }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

struct MixCase
{
    // Value passed to --precision: "float" or "double".
    const char* precision;
    // Value passed to --block, in samples.
    int block;
};

void PrintTo (const MixCase& c, std::ostream* os) { *os << c.precision << " block " << c.block; }

class RenderCliDryMix : public RenderCli, public ::testing::WithParamInterface<MixCase>
{
};

// With the mix fully dry the processor outputs its input delayed by the latency; compensated,
// that is the input itself, sample for sample, whatever the block size.
TEST_P (RenderCliDryMix, GivesTheInputBack)
{
    const auto& c = GetParam();
    const auto in = readAudio (stereoInput());
    const auto out = renderOk ({ "--set", "Mix=0", "--precision", c.precision, "--block", std::to_string (c.block),
                                 "in.wav", "out.wav" });

    // Single precision must give the input back bit for bit; the double-precision path is held to
    // a 1e-12 tolerance instead.
    if (std::string (c.precision) == "float")
        EXPECT_TRUE (identical (out.samples, in.samples));
    else
        EXPECT_LE (maxDifference (out.samples, in.samples), 1e-12);
}

// Blocks of 31, 32 and 33 sit on either side of the 32-sample latency, and 1 is the smallest size.
// 65536 exceeds the 44177-frame input, so that render is a single block.
INSTANTIATE_TEST_SUITE_P (Table, RenderCliDryMix,
                          ::testing::Values (MixCase { "float", 512 }, MixCase { "double", 512 }, MixCase { "float", 1 },
                                             MixCase { "double", 31 }, MixCase { "float", 32 }, MixCase { "double", 33 },
                                             MixCase { "float", 65536 }),
                          [] (const auto& testInfo) {
                              return std::string (testInfo.param.precision) + "Block" + std::to_string (testInfo.param.block);
                          });

TEST_F (RenderCli, WithoutCompensationTheOutputIsLateBy32Samples)
{
    const auto in = readAudio (stereoInput());
    const auto out = renderOk ({ "--set", "Mix=0", "--no-latency-compensation", "in.wav", "out.wav" });
    const int length = in.samples.getNumSamples();
    // Length is kept, so the delayed signal is cut at the input's length and the last 32 input
    // frames never appear.
    ASSERT_EQ (out.samples.getNumSamples(), length);

    for (int ch = 0; ch < 2; ++ch)
    {
        // The first 32 frames of each channel must be exactly zero.
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (out.samples.getSample (ch, i), 0.0f);
        // After that, out[i] == in[i - 32]: out[32] holds in[0], and out[44176] holds in[44144].
        // ASSERT stops at the first mismatch instead of flooding the log.
        for (int i = latency; i < length; ++i)
            ASSERT_EQ (out.samples.getSample (ch, i), in.samples.getSample (ch, i - latency)) << ch << " " << i;
    }
}

TEST_F (RenderCli, PowerOffIsAlsoTheInput)
{
    const auto in = readAudio (stereoInput());
    // With power off at float precision, the output must equal the input bit for bit, like a fully
    // dry mix.
    EXPECT_TRUE (identical (renderOk ({ "--set", "Power=Off", "--precision", "float", "in.wav", "out.wav" }).samples,
                            in.samples));
}

TEST_F (RenderCli, TheDefaultSettingsColourTheSound)
{
    const auto in = readAudio (stereoInput());
    // With nothing set, some sample must differ from the input by more than 1e-3, so the defaults
    // really process the sound.
    EXPECT_GT (maxDifference (renderOk ({ "in.wav", "out.wav" }).samples, in.samples), 1e-3);
}

// Program 3, "Tough Limit": the program must not be swallowed as a host's first program change
// would be, and must give exactly what its stored values give.
TEST_F (RenderCli, ProgramThreeIsApplied)
{
    stereoInput();
    // Each render names its own output and passes it to renderOk, so renderOk reads back the right
    // file.
    const auto byDefault = renderOk ({ "in.wav", "default.wav" }, "default.wav");
    const auto byProgram = renderOk ({ "--program", "3", "in.wav", "program.wav" }, "program.wav");
    // Program 3 must change the result clearly; otherwise the program was ignored.
    EXPECT_GT (maxDifference (byDefault.samples, byProgram.samples), 0.01);

    // Rebuilds program 3 by hand: one --set-normalised per control, carrying the program's stored
    // normalised value.
    const auto values = Quill::programValues (Quill::factoryPrograms[3]);
    std::vector<std::string> arguments;
    for (const auto& info : Quill::controlTable)
    {
        // Nine significant digits give every float back exactly.
        char value[32];
        std::snprintf (value, sizeof (value), "%.9g", (double) values[(size_t) Quill::indexOf (info.control)]);
        arguments.insert (arguments.end(), { "--set-normalised", std::string (info.id) + "=" + value });
    }
    arguments.insert (arguments.end(), { "in.wav", "values.wav" });
    // The hand-built settings must reproduce the --program render bit for bit.
    EXPECT_TRUE (identical (renderOk (arguments, "values.wav").samples, byProgram.samples));
}

TEST_F (RenderCli, SetsComeAfterTheProgram)
{
    const auto in = readAudio (stereoInput());
    // If the program were applied after the sets, it would restore its own Mix value and the
    // output would no longer equal the input.
    EXPECT_TRUE (identical (renderOk ({ "--program", "2", "--set", "Mix=0", "--precision", "float", "in.wav", "out.wav" }).samples,
                            in.samples));
}

TEST_F (RenderCli, SavedStateIsThePluginsFormatAndRestoresTheSettings)
{
    stereoInput();
    // With no INPUT or OUTPUT, only the state file is written.
    const auto saved = render ({ "--program", "3", "--set", "Mix=50", "--save-state", "tough.state" });
    ASSERT_EQ (saved.exitCode, 0) << saved.err;

    const auto bytes = readBytes (folder / "tough.state");
    // There must be more than the 8-byte header plus the final NUL.
    ASSERT_GT (bytes.size(), 9u);
    // The four-byte tag at the start.
    EXPECT_EQ (bytes.substr (0, 4), "VC2!");
    uint32_t length = 0;
    // The length field is read in host byte order. length == size - 9 stands for 4 tag bytes, 4
    // length bytes, the payload and 1 closing NUL: a 109-byte file holds a 100-byte payload.
    std::memcpy (&length, bytes.data() + 4, 4);
    EXPECT_EQ (length, bytes.size() - 9);
    EXPECT_EQ (bytes.back(), '\0');
    // Mix=50 is stored normalised as 0.5. Mode and Release are checked at 1.0 as saved after
    // program 3.
    EXPECT_NE (bytes.find ("<PARAM id=\"Mix\" value=\"0.5\"/>"), std::string::npos);
    EXPECT_NE (bytes.find ("<PARAM id=\"Mode\" value=\"1.0\"/>"), std::string::npos);
    EXPECT_NE (bytes.find ("<PARAM id=\"Release\" value=\"1.0\"/>"), std::string::npos);

    const auto direct = renderOk ({ "--program", "3", "--set", "Mix=50", "in.wav", "direct.wav" }, "direct.wav");
    const auto restored = renderOk ({ "--state", "tough.state", "in.wav", "restored.wav" }, "restored.wav");
    // Restoring the state must reproduce the render made directly from the same options, bit for
    // bit.
    EXPECT_TRUE (identical (direct.samples, restored.samples));

    // The program comes after the state, and the sets after both.
    const auto overridden = renderOk ({ "--state", "tough.state", "--program", "0", "in.wav", "o.wav" }, "o.wav");
    const auto byDefault = renderOk ({ "in.wav", "default.wav" }, "default.wav");
    // Program 0 applied after the state gives exactly the default render. The program therefore
    // replaced everything the state held, Mix included.
    EXPECT_TRUE (identical (overridden.samples, byDefault.samples));
}

TEST_F (RenderCli, SavesTheStateAlongsideARender)
{
    stereoInput();
    renderOk ({ "--set", "Thresh=-20", "--save-state", "s.state", "in.wav", "out.wav" });
    // Thresh=-20 on the -48 dB to 0 dB range maps linearly to (-20 + 48) / 48 = 0.58333…, the
    // prefix searched for.
    EXPECT_NE (readBytes (folder / "s.state").find ("<PARAM id=\"Thresh\" value=\"0.5833333"), std::string::npos);
    // The exact set shows that no temporary file survives a successful render.
    EXPECT_EQ (entries(), (std::set<std::string> { "in.wav", "out.wav", "s.state" }));
}

TEST_F (RenderCli, TwentyFourBitOutput)
{
    const auto source = makeSignal (2, 3000, 44100.0);
    input ("in.aiff", source, 44100.0, FileKind::aiff24);
    // The reference is what reading back the 24-bit AIFF gives, not the float source, so the
    // input's own quantisation is not counted.
    const auto in = readAudio (folder / "in.aiff");
    const auto out = renderOk ({ "--bits", "24", "--set", "Mix=0", "in.aiff", "out.wav" });
    // --bits 24 gives integer samples rather than float.
    EXPECT_FALSE (out.floatingPoint);
    EXPECT_EQ (out.bitsPerSample, 24);
    // The framework writes full scale as 2^23 - 1 but reads it as 2^23: one step at most.
    EXPECT_LE (maxDifference (out.samples, in.samples), 1.0 / 8388608.0);
}

TEST_F (RenderCli, MonoToStereoRepeatsTheProcessedChannel)
{
    input ("mono.wav", makeSignal (1, 8000, 44100.0), 44100.0);
    // Reference: the same mono file rendered to mono.
    const auto mono = renderOk ({ "--set", "Thresh=-30", "mono.wav", "mono-out.wav" }, "mono-out.wav");
    const auto stereo = renderOk ({ "--set", "Thresh=-30", "--channels", "2", "mono.wav", "out.wav" });
    ASSERT_EQ (stereo.samples.getNumChannels(), 2);
    // Each of the two output channels must match the mono render's single channel byte for byte,
    // over 8000 floats.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (stereo.samples.getReadPointer (ch), mono.samples.getReadPointer (0), sizeof (float) * 8000), 0);
}

TEST_F (RenderCli, StereoToMonoKeepsTheLeftChannelAsAHostWould)
{
    const auto source = makeSignal (2, 8000, 44100.0);
    input ("stereo.wav", source, 44100.0);
    // A mono file holding only the source's left channel.
    juce::AudioBuffer<float> left (1, 8000);
    left.copyFrom (0, 0, source, 0, 0, 8000);
    input ("left.wav", left, 44100.0);

    const auto folded = renderOk ({ "--channels", "1", "--set", "Thresh=-30", "stereo.wav", "out.wav" });
    const auto alone = renderOk ({ "--set", "Thresh=-30", "left.wav", "left-out.wav" }, "left-out.wav");
    EXPECT_EQ (folded.samples.getNumChannels(), 1);
    // Folding stereo to mono must equal processing the left channel alone, bit for bit.
    EXPECT_TRUE (identical (folded.samples, alone.samples));
}

struct SidechainCase
{
    const char* label;
    int mainChannels;
    int sidechainChannels;
    // Frames in the side-chain file; the main input always has 10000.
    int sidechainLength;
    // Passed to --channels as text.
    const char* outputChannels;
};

void PrintTo (const SidechainCase& c, std::ostream* os) { *os << c.label; }

class RenderCliSidechain : public RenderCli, public ::testing::WithParamInterface<SidechainCase>
{
};

// The engine's detector listens to its own tube stage, never to the side-chain input: fed any
// side-chain, longer or shorter than the main input, the output stays what it is without one.
TEST_P (RenderCliSidechain, IsAcceptedAndNotHeard)
{
    const auto& c = GetParam();
    input ("main.wav", makeSignal (c.mainChannels, 10000, 44100.0), 44100.0);
    input ("sc.wav", makeSignal (c.sidechainChannels, c.sidechainLength, 44100.0, 7), 44100.0);

    const auto plain = renderOk ({ "--channels", c.outputChannels, "--set", "Thresh=-30", "main.wav", "plain.wav" }, "plain.wav");
    const auto fed = renderOk ({ "--channels", c.outputChannels, "--set", "Thresh=-30", "--sidechain", "sc.wav",
                                 "main.wav", "out.wav" });
    // Output length follows the main input, never the side-chain.
    ASSERT_EQ (fed.samples.getNumSamples(), 10000);
    ASSERT_EQ (fed.samples.getNumChannels(), plain.samples.getNumChannels());

    // With a mono main input and stereo output, the side-chain's first channel shares the
    // buffer's channel 1 with the second output; what the processor puts there is its own
    // business, so only the processed main channel is compared.
    const int compared = c.mainChannels == 1 ? 1 : fed.samples.getNumChannels();
    for (int ch = 0; ch < compared; ++ch)
        EXPECT_EQ (std::memcmp (fed.samples.getReadPointer (ch), plain.samples.getReadPointer (ch), sizeof (float) * 10000), 0)
            << "channel " << ch;
}

// The rows cover a side-chain three times longer than the main input, a shorter mono one, and a
// mono main with a mono side-chain rendered to stereo. The last row has a mono main with a short
// stereo side-chain rendered to one channel.
INSTANTIATE_TEST_SUITE_P (Table, RenderCliSidechain,
                          ::testing::Values (SidechainCase { "StereoLonger", 2, 2, 30000, "2" },
                                             SidechainCase { "StereoShorterMono", 2, 1, 3000, "2" },
                                             SidechainCase { "MonoMainToStereo", 1, 1, 10000, "2" },
                                             SidechainCase { "MonoMainStereoSidechain", 1, 2, 500, "1" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (RenderCli, ProgressOnlyForLongInputsAndNotWhenQuiet)
{
    // At 22050 Hz these are 6 s and 4 s, or 132300 and 88200 frames. Progress is expected for the
    // first but not the second, so the threshold lies between them.
    input ("long.wav", makeSignal (1, 22050 * 6, 22050.0), 22050.0);
    input ("short.wav", makeSignal (1, 22050 * 4, 22050.0), 22050.0);

    const auto loud = render ({ "long.wav", "a.wav" });
    EXPECT_EQ (loud.exitCode, 0);
    // A progress display must reach 100%.
    EXPECT_NE (loud.err.find ("100%"), std::string::npos) << loud.err;

    const auto quiet = render ({ "--quiet", "long.wav", "b.wav" });
    EXPECT_EQ (quiet.exitCode, 0);
    // --quiet leaves stderr completely empty on success.
    EXPECT_EQ (quiet.err, "");

    const auto brief = render ({ "short.wav", "c.wav" });
    EXPECT_EQ (brief.exitCode, 0);
    // The short input shows no progress and no other stderr output.
    EXPECT_EQ (brief.err, "");
}

// Interrupted halfway, the renderer removes its unfinished file and leaves no output.
TEST_F (RenderCli, InterruptionLeavesNothingBehind)
{
    // 60 s of stereo rendered with a block size of 1 keeps the renderer busy long enough to
    // interrupt it. startRenderer returns a pid without waiting.
    input ("in.wav", makeSignal (2, 44100 * 60, 44100.0), 44100.0);
    const int pid = RenderTest::startRenderer ({ "--block", "1", "in.wav", "out.wav" }, folder);
    ASSERT_GT (pid, 0);

    bool writing = false;
    // Polls up to 1000 times, 10 ms apart (about 10 s in all), for the temporary file named
    // ".out.wav.partial-…" to pass 100000 bytes, so the signal lands while the file is being
    // written.
    for (int attempt = 0; attempt < 1000 && ! writing; ++attempt)
    {
        for (const auto& e : fs::directory_iterator (folder))
            if (e.path().filename().string().rfind (".out.wav.partial-", 0) == 0 && fs::file_size (e.path()) > 100000)
                writing = true;
        if (! writing)
            ::usleep (10000);
    }
    ::kill (pid, SIGINT);
    // waitpid reaps the child, so status holds how it ended and no zombie remains.
    int status = 0;
    ::waitpid (pid, &status, 0);

    // If the poll timed out, the signal may have arrived before writing began, so that case is
    // reported on its own.
    EXPECT_TRUE (writing) << "the render never got under way";
    // The process must end by SIGINT itself, not by a normal exit.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT);
    // Only the input remains: no partial file and no out.wav.
    EXPECT_EQ (entries(), (std::set<std::string> { "in.wav" }));
}

// ---------------------------------------------------------------------------------------------
// Several files at once

// Each output of a parallel batch is what rendering its file alone gives, with the settings
// applied to every file, and named after its input.
TEST_F (RenderCli, BatchGivesWhatEachFileAloneGives)
{
    // Four inputs with different channel counts, rates and formats; the last makeSignal argument
    // differs for each file.
    input ("a.wav", makeSignal (2, 30000, 44100.0, 1), 44100.0);
    input ("b.flac", makeSignal (1, 20000, 48000.0, 2), 48000.0, FileKind::flac24);
    input ("c.aiff", makeSignal (2, 25000, 96000.0, 3), 96000.0, FileKind::aiff24);
    input ("d.wav", makeSignal (1, 9000, 22050.0, 4), 22050.0, FileKind::wav16);
    // The same settings are reused for each single-file reference render, so the comparison is
    // like for like.
    const std::vector<std::string> settings { "--program", "3", "--set", "Thresh=-30", "--precision", "float" };

    auto arguments = settings;
    // Two jobs render in parallel into "rendered", a folder that does not exist beforehand.
    arguments.insert (arguments.end(), { "--jobs", "2", "--output-dir", "rendered", "a.wav", "b.flac", "c.aiff", "d.wav" });
    const auto batch = render (arguments);
    ASSERT_EQ (batch.exitCode, 0) << batch.err;
    // stderr carries a "done" line per file plus a summary with the count.
    EXPECT_NE (batch.err.find ("4 files rendered into 'rendered'"), std::string::npos) << batch.err;
    for (const char* name : { "a.wav", "b.flac", "c.aiff", "d.wav" })
        EXPECT_NE (batch.err.find (std::string ("ferrovox-render: ") + name + ": done\n"), std::string::npos) << batch.err;

    // Each output takes its input's stem with a .wav extension, so b.flac becomes b.wav and c.aiff
    // becomes c.wav.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>> {
             { "a.wav", "a.wav" }, { "b.flac", "b.wav" }, { "c.aiff", "c.wav" }, { "d.wav", "d.wav" } })
    {
        auto alone = settings;
        alone.insert (alone.end(), { in, "alone.wav" });
        // Each reference render overwrites alone.wav, which is compared straight afterwards.
        renderOk (alone, "alone.wav");
        // Comparing whole files, headers included, shows that parallel batch rendering changes
        // nothing.
        EXPECT_EQ (readBytes (folder / "rendered" / out), readBytes (folder / "alone.wav")) << in;
    }
    // Exactly four entries: no temporaries remain in the output folder.
    EXPECT_EQ (std::distance (fs::directory_iterator (folder / "rendered"), fs::directory_iterator()), 4);
}

TEST_F (RenderCli, BatchNamesEveryFailedFileAndFinishesTheOthers)
{
    stereoInput ("good1.wav");
    stereoInput ("good2.wav");
    std::ofstream (folder / "text.wav") << "This is a text file, not audio.\n";

    // The failing files come first and third, so the test shows a failure does not stop the files
    // after it.
    const auto result = render ({ "--quiet", "--output-dir", "out", "text.wav", "good1.wav", "missing.wav", "good2.wav" });
    EXPECT_FALSE (result.crashed);
    // Status is 1 when any file failed, even though two succeeded.
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_NE (result.err.find ("ferrovox-render: text.wav: INPUT 'text.wav' is not a readable"), std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("ferrovox-render: missing.wav: INPUT 'missing.wav' does not exist"), std::string::npos) << result.err;
    // Failed names are listed in command-line order.
    EXPECT_NE (result.err.find ("2 of 4 files failed: text.wav, missing.wav"), std::string::npos) << result.err;

    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator (folder / "out"))
        written.insert (e.path().filename().string());
    EXPECT_EQ (written, (std::set<std::string> { "good1.wav", "good2.wav" }));
    // good2.wav comes after missing.wav on the command line and is still rendered in full, 44177
    // frames.
    EXPECT_EQ (readAudio (folder / "out" / "good2.wav").samples.getNumSamples(), 44100 + 77);
}

struct BatchRefusal
{
    const char* label;
    std::vector<std::string> arguments;
    const char* messagePart;
};

void PrintTo (const BatchRefusal& c, std::ostream* os) { *os << c.label; }

class RenderCliBatchRefusals : public RenderCli, public ::testing::WithParamInterface<BatchRefusal>
{
};

// Refused before anything is rendered: status 2, one line, no output folder.
TEST_P (RenderCliBatchRefusals, BeforeRendering)
{
    // a.wav and sub/a.flac share the stem "a", which the SameOutputName row relies on.
    const auto& c = GetParam();
    stereoInput ("a.wav");
    fs::create_directory (folder / "sub");
    stereoInput ("sub/a.flac");

    const auto result = render (c.arguments);
    EXPECT_EQ (result.exitCode, 2) << result.err;
    EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE (result.err.find (c.messagePart), std::string::npos) << result.err;
    // A refusal comes before the output folder is created.
    EXPECT_FALSE (fs::exists (folder / "out"));
}

// SameOutputName maps a.wav and sub/a.flac both to out/a.wav. OutputOverInput uses "." as the
// folder, so a.wav would be written onto itself.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderCliBatchRefusals,
    ::testing::Values (
        BatchRefusal { "SameOutputName", { "--output-dir", "out", "a.wav", "sub/a.flac" }, "would both be written to 'out/a.wav'" },
        BatchRefusal { "OutputOverInput", { "--output-dir", ".", "a.wav" }, "is the same file as INPUT 'a.wav'" },
        BatchRefusal { "UnknownControl", { "--set", "Ratio=4", "--output-dir", "out", "a.wav" }, "unknown control 'Ratio'" },
        BatchRefusal { "NoInputs", { "--output-dir", "out" }, "--output-dir needs INPUT files" },
        BatchRefusal { "NoJobs", { "--jobs", "0", "--output-dir", "out", "a.wav" }, "--jobs expects a whole number from 1 to 64" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.label); });

TEST_F (RenderCli, ReplacesAnExistingOutput)
{
    stereoInput();
    // A three-byte placeholder that the render must replace entirely.
    std::ofstream (folder / "out.wav") << "old";
    const auto out = renderOk ({ "in.wav", "out.wav" });
    EXPECT_EQ (out.samples.getNumSamples(), 44100 + 77);
    // Replacing the file leaves no temporary alongside it.
    EXPECT_EQ (entries(), (std::set<std::string> { "in.wav", "out.wav" }));
}

TEST_F (RenderCli, HelpAndListing)
{
    // Help goes to stdout, not stderr, and exits with status 0.
    const auto help = render ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_EQ (help.out.rfind ("Usage: ferrovox-render", 0), 0u);

    const auto listing = render ({ "--list-parameters" });
    EXPECT_EQ (listing.exitCode, 0);
    // The listing shows each control with its range and the numbered programs.
    EXPECT_NE (listing.out.find ("Attack     10.0 ms to 100.0 ms"), std::string::npos) << listing.out;
    EXPECT_NE (listing.out.find ("3  Tough Limit"), std::string::npos) << listing.out;
}

} // namespace
