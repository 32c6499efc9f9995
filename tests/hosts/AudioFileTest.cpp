// lv2-render's audio files: read through libsndfile, written as 32-bit float WAVE.

#include "AudioFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A file of its own for each use, removed with the test program's other files.
class ScratchFile
{
public:
    // Each instance names its own file from the process id and a counter, so two test programs
    // running at once and several files within one test never share a path; for example
    // "audio-file-test-<pid>-0.wav", then "-1" for the next file. The extension is kept as given,
    // such as ".flac" for the container cases.
    explicit ScratchFile (const std::string& extension = ".wav")
        : path (fs::temp_directory_path() / ("audio-file-test-" + std::to_string (::getpid()) + "-" + std::to_string (next++) + extension))
    {
    }
    // fs::remove returns false without throwing when the file was never written, so an unused
    // scratch file is harmless.
    ~ScratchFile() { fs::remove (path); }

    std::string name() const { return path.string(); }

    std::string write (const Bytes& bytes) const
    {
        // The temporary stream is closed at the end of this statement, so the bytes are flushed to
        // disk before the returned name reaches the reader.
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        return name();
    }

    Bytes read() const
    {
        std::ifstream in (path, std::ios::binary);
        // The extra parentheses around the first iterator keep this a vector construction rather
        // than a function declaration.
        return Bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }

private:
    // Shared by every instance and only ever incremented.
    static inline int next = 0;
    fs::path path;
};

// The file exists only during this call; readAudioFile returns an error text, and the tests treat
// an empty one as success.
std::string readBytes (const Bytes& bytes, Quill::AudioData& audio)
{
    const ScratchFile file;
    return Quill::readAudioFile (file.write (bytes), audio);
}

// Little-endian, lowest byte first: 48000 (0xBB80) appends 0x80 0xBB 0x00 0x00.
void put32 (Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) (v >> (8 * i)));
}

void put16 (Bytes& b, std::uint16_t v)
{
    b.push_back ((std::uint8_t) v);
    b.push_back ((std::uint8_t) (v >> 8));
}

void putTag (Bytes& b, const char* tag)
{
    // Copies exactly four characters, never a terminator.
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) tag[i]);
}

// Field order matches the brace initialisers in the cases, e.g. { 1, 1, 8000, 8 } for code,
// channels, rate and bits; the defaults are mono 16-bit PCM at 48000.
struct FormatFields
{
    std::uint16_t code = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    bool extensible = false;
};

Bytes fmtChunk (const FormatFields& f)
{
    Bytes b;
    putTag (b, "fmt ");
    // 16 bytes plain; 40 when extensible, that is those 16 plus the 2-byte extension size plus 22
    // extension bytes.
    put32 (b, f.extensible ? 40 : 16);
    put16 (b, f.extensible ? 0xFFFE : f.code);
    put16 (b, f.channels);
    put32 (b, f.rate);
    // Frame size in bytes: mono 16-bit gives 2 and a byte rate of 96000 at 48000; the 4-bit Adpcm
    // case rounds down to 0.
    const auto align = (std::uint16_t) (f.channels * f.bits / 8);
    put32 (b, f.rate * align);
    put16 (b, align);
    put16 (b, f.bits);
    if (f.extensible)
    {
        // The 22 bytes that follow are valid bits (2), a zero channel mask (4) and the 16-byte
        // sub-format, whose first two bytes are the real format code.
        put16 (b, 22);
        put16 (b, f.bits);
        put32 (b, 0);
        put16 (b, f.code);
        // The rest of the sub-format GUID.
        const std::uint8_t tail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        b.insert (b.end(), tail, tail + 14);
    }
    return b;
}

// `declared` may differ from the bytes actually appended, which is how a truncated chunk is built;
// no pad byte is added for an odd size.
Bytes dataChunk (const Bytes& samples, std::uint32_t declared)
{
    Bytes b;
    putTag (b, "data");
    put32 (b, declared);
    b.insert (b.end(), samples.begin(), samples.end());
    return b;
}

Bytes riff (const std::vector<Bytes>& chunks)
{
    Bytes body;
    putTag (body, "WAVE");
    for (const auto& c : chunks)
        body.insert (body.end(), c.begin(), c.end());
    Bytes b;
    putTag (b, "RIFF");
    // The RIFF size counts everything after this field, "WAVE" plus every chunk, so it equals the
    // file size minus 8.
    put32 (b, (std::uint32_t) body.size());
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

Bytes wave (const FormatFields& f, const Bytes& samples)
{
    return riff ({ fmtChunk (f), dataChunk (samples, (std::uint32_t) samples.size()) });
}

// ---------------------------------------------------------------------------------------------

struct DecodeCase
{
    const char* name;
    FormatFields format;
    Bytes samples;
    std::vector<float> expected;
};

class WavDecode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P (WavDecode, GivesTheSampleValues)
{
    const auto& c = GetParam();
    Quill::AudioData audio;
    // Every case is mono, so the single channel holds all the decoded samples.
    ASSERT_EQ (readBytes (wave (c.format, c.samples), audio), "");
    EXPECT_EQ (audio.sampleRate, (double) c.format.rate);
    ASSERT_EQ (audio.getNumChannels(), 1);
    EXPECT_EQ (audio.channels[0], c.expected);
}

Bytes floatBytes (float a, float b)
{
    Bytes out (8);
    std::memcpy (out.data(), &a, 4);
    std::memcpy (out.data() + 4, &b, 4);
    return out;
}

Bytes doubleBytes (double a)
{
    Bytes out (8);
    std::memcpy (out.data(), &a, 8);
    return out;
}

// Worked values: 8-bit is unsigned around 128, so 192 gives 0.5; 16-bit 0x8000 is -32768, giving
// -1.0; 24-bit 0xC00000 gives -0.5; 32-bit 0xE0000000 gives -0.25. Float -2.0 comes back
// unclipped, and the double is narrowed to float.
INSTANTIATE_TEST_SUITE_P (
    Formats, WavDecode,
    ::testing::Values (
        DecodeCase { "Pcm8", { 1, 1, 8000, 8 }, { 192, 64, 128 }, { 0.5f, -0.5f, 0.0f } },
        DecodeCase { "Pcm16", { 1, 1, 44100, 16 }, { 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F }, { 0.5f, -1.0f, 32767.0f / 32768.0f } },
        DecodeCase { "Pcm24", { 1, 1, 48000, 24 }, { 0x00, 0x00, 0xC0, 0x00, 0x00, 0x40 }, { -0.5f, 0.5f } },
        DecodeCase { "Pcm32", { 1, 1, 96000, 32 }, { 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xE0 }, { 0.5f, -0.25f } },
        DecodeCase { "Float32", { 3, 1, 48000, 32 }, floatBytes (0.125f, -2.0f), { 0.125f, -2.0f } },
        DecodeCase { "Float64", { 3, 1, 48000, 64 }, doubleBytes (-0.375), { -0.375f } },
        DecodeCase { "ExtensiblePcm24", { 1, 1, 48000, 24, true }, { 0x00, 0x00, 0x40 }, { 0.5f } },
        DecodeCase { "ExtensibleFloat32", { 3, 1, 48000, 32, true }, floatBytes (0.75f, 0.0f), { 0.75f, 0.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Wav, WrittenFloatFileReadsBackUnchanged)
{
    Quill::AudioData audio;
    audio.sampleRate = 44100.0;
    // Values include a denormal, a negative zero and one near the float maximum, all outside or at
    // the edges of -1 .. 1, so any scaling or clipping on write would show.
    audio.channels = { { 0.0f, 1.0e-30f, -1.5f, 0.333f }, { 1.0f, -0.0f, 3.0e38f, -1.0e-7f } };

    const ScratchFile file;
    ASSERT_EQ (Quill::writeAudioFile (file.name(), audio), "");
    Quill::AudioData back;
    ASSERT_EQ (Quill::readAudioFile (file.name(), back), "");
    const auto bytes = file.read();
    EXPECT_EQ (back.sampleRate, 44100.0);
    EXPECT_EQ (back.channels, audio.channels);

    // A plain IEEE float header: code 3, two channels, 32 bits, RIFF size = file size - 8.
    ASSERT_GE (bytes.size(), 44u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
    // Reads a little-endian 32-bit field at a byte offset; in the 44-byte header, offset 20 is the
    // format code, 22 the channel count, 24 the rate and 34 the bits per sample.
    const auto u32 = [&] (size_t at) { return (std::uint32_t) bytes[at] | (std::uint32_t) bytes[at + 1] << 8 | (std::uint32_t) bytes[at + 2] << 16 | (std::uint32_t) bytes[at + 3] << 24; };
    EXPECT_EQ (u32 (4), bytes.size() - 8);
    EXPECT_EQ (bytes[20], 3);
    EXPECT_EQ (bytes[22], 2);
    EXPECT_EQ (u32 (24), 44100u);
    EXPECT_EQ (bytes[34], 32);
}

TEST (Wav, SkipsUnknownChunksWithTheirPadByte)
{
    Bytes odd;
    putTag (odd, "LIST");
    put32 (odd, 3);
    // The chunk declares 3 bytes but occupies 4: a reader that skipped only 3 would land one byte
    // short of "fmt " and lose the format.
    odd.insert (odd.end(), { 'a', 'b', 'c', 0 });
    Quill::AudioData audio;
    ASSERT_EQ (readBytes (riff ({ odd, fmtChunk ({ 1, 1, 48000, 16 }), dataChunk ({ 0x00, 0x40 }, 2) }), audio), "");
    EXPECT_EQ (audio.channels[0], std::vector<float> { 0.5f });
}

TEST (Wav, ReadsWhatIsPresentOfATruncatedDataChunk)
{
    // Declares four frames, holds two and a half.
    Quill::AudioData audio;
    // Five bytes against a declared eight: 0x4000 gives 0.5, 0xC000 gives -0.5, and the lone odd
    // byte, less than a frame, is dropped.
    ASSERT_EQ (readBytes (riff ({ fmtChunk ({ 1, 1, 48000, 16 }), dataChunk ({ 0x00, 0x40, 0x00, 0xC0, 0x01 }, 8) }), audio), "");
    EXPECT_EQ (audio.channels[0], (std::vector<float> { 0.5f, -0.5f }));
}

struct MalformedCase
{
    const char* name;
    Bytes bytes;
};

class WavMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P (WavMalformed, IsRefusedWithAReason)
{
    const auto& c = GetParam();
    Quill::AudioData audio;
    const ScratchFile file;
    const auto error = Quill::readAudioFile (file.write (c.bytes), audio);
    // rfind from position 0 is a prefix test: the text must start with the path and this reason,
    // and stay on one line.
    EXPECT_EQ (error.rfind ("cannot read " + file.name() + ": not an audio file (", 0), 0u) << error;
    EXPECT_EQ (error.find ('\n'), std::string::npos) << error;
}

Bytes withoutFmt()
{
    return riff ({ dataChunk ({ 0, 0 }, 2) });
}

Bytes shortFmt()
{
    Bytes f;
    putTag (f, "fmt ");
    // Eight zeroed bytes, fewer than the 16 any format needs.
    put32 (f, 8);
    f.resize (f.size() + 8);
    return riff ({ f, dataChunk ({ 0, 0 }, 2) });
}

INSTANTIATE_TEST_SUITE_P (
    Files, WavMalformed,
    ::testing::Values (
        MalformedCase { "Empty", {} },
        MalformedCase { "RiffOnly", { 'R', 'I', 'F', 'F' } },
        MalformedCase { "NotWave", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ' } },
        MalformedCase { "NoFmt", withoutFmt() },
        MalformedCase { "NoData", riff ({ fmtChunk ({ 1, 1, 48000, 16 }) }) },
        MalformedCase { "ShortFmt", shortFmt() },
        MalformedCase { "NoChannels", wave ({ 1, 0, 48000, 16 }, {}) },
        MalformedCase { "ZeroRate", wave ({ 1, 1, 0, 16 }, {}) },
        MalformedCase { "Adpcm", wave ({ 2, 1, 48000, 4 }, {}) },
        MalformedCase { "Float16", wave ({ 3, 1, 48000, 16 }, {}) }),
    [] (const auto& info) { return std::string (info.param.name); });

// The containers ferrovox-render reads, as libsndfile writes them: integer samples come back
// scaled to -1 .. 1.
struct ContainerCase
{
    const char* name;
    const char* extension;
    int format;
    int bits;
};

class Containers : public ::testing::TestWithParam<ContainerCase>
{
};

TEST_P (Containers, ReadBackTheWrittenSamples)
{
    const auto& c = GetParam();
    // Full scale as an integer: 32768 for 16 bits, 8388608 for 24.
    const int full = 1 << (c.bits - 1);
    // In steps of the format: silence, half scale both ways, both ends, the smallest steps.
    const std::vector<int> steps { 0, full / 2, -full / 2, -full, full - 1, 1, -1 };

    const ScratchFile file (c.extension);
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = c.format;
    SNDFILE* out = sf_open (file.name().c_str(), SFM_WRITE, &info);
    ASSERT_NE (out, nullptr) << sf_strerror (nullptr);
    std::vector<int> leftAligned;
    for (const int step : steps)
        leftAligned.push_back ((int) ((unsigned) step << (32 - c.bits)));
    ASSERT_EQ (sf_write_int (out, leftAligned.data(), (sf_count_t) steps.size()), (sf_count_t) steps.size());
    ASSERT_EQ (sf_close (out), 0);

    Quill::AudioData audio;
    ASSERT_EQ (Quill::readAudioFile (file.name(), audio), "");
    EXPECT_EQ (audio.sampleRate, 44100.0);
    ASSERT_EQ (audio.getNumChannels(), 1);
    ASSERT_EQ (audio.getNumFrames(), steps.size());
    for (std::size_t n = 0; n < steps.size(); ++n)
        EXPECT_EQ (audio.channels[0][n], (float) ((double) steps[n] / full)) << "sample " << n;
}

INSTANTIATE_TEST_SUITE_P (
    Formats, Containers,
    ::testing::Values (
        ContainerCase { "Wav16", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
        ContainerCase { "Aiff16", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16 },
        ContainerCase { "Aiff24", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24 },
        ContainerCase { "Flac16", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
        ContainerCase { "Flac24", ".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Wav, ReportsUnreadableAndUnwritablePaths)
{
    Quill::AudioData audio;
    EXPECT_EQ (Quill::readAudioFile ("/nonexistent/in.wav", audio), "cannot open /nonexistent/in.wav: no such file");
    // "/" exists but is a directory, which gets its own reason rather than "no such file".
    EXPECT_EQ (Quill::readAudioFile ("/", audio), "cannot open /: not a file");

    audio.sampleRate = 48000.0;
    audio.channels = { { 0.0f } };
    EXPECT_EQ (Quill::writeAudioFile ("/nonexistent/out.wav", audio), "cannot write /nonexistent/out.wav");
    // Empty audio is refused with its own message, distinct from an unwritable path.
    EXPECT_EQ (Quill::writeAudioFile ("/tmp/empty.wav", Quill::AudioData {}), "nothing to write to /tmp/empty.wav");
}

} // namespace
