// lv2-render's WAVE reading and writing.

#include "Wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Little-endian, lowest byte first; for example, 0x01020304 pushes 04 03 02 01.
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

// Copies exactly four characters, so the tag needs no terminator.
void putTag (Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((std::uint8_t) tag[i]);
}

// Defaults describe 16-bit mono PCM at 48 kHz. blockAlignOffset lets a test write a block
// alignment that disagrees with channels and bits.
struct FormatFields
{
    std::uint16_t code = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    bool extensible = false;
    int blockAlignOffset = 0;
};

Bytes fmtChunk (const FormatFields& f)
{
    Bytes b;
    putTag (b, "fmt ");
    // 16 bytes for the plain header; the extensible form adds a 2-byte extension size and 22
    // extension bytes, giving 40.
    put32 (b, f.extensible ? 40 : 16);
    put16 (b, f.extensible ? 0xFFFE : f.code);
    put16 (b, f.channels);
    put32 (b, f.rate);
    // Bytes per frame; for example, 2 channels of 16 bits give 4, plus any offset.
    const auto align = (std::uint16_t) (f.channels * f.bits / 8 + f.blockAlignOffset);
    // Byte rate derived from the possibly offset alignment, so a bad alignment stays consistent
    // with its byte rate.
    put32 (b, f.rate * align);
    put16 (b, align);
    put16 (b, f.bits);
    if (f.extensible)
    {
        // Extension size, then valid bits, a zero channel mask, and the real format code as the
        // start of the sub-format GUID.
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

Bytes dataChunk (const Bytes& samples, std::uint32_t declared)
{
    Bytes b;
    putTag (b, "data");
    // The declared size is separate from the bytes actually appended, so a test can declare more
    // data than it holds.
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
    // The RIFF size counts everything after the size field: the WAVE tag plus all chunks.
    put32 (b, (std::uint32_t) body.size());
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

Bytes wave (const FormatFields& f, const Bytes& samples)
{
    // Declares exactly the sample bytes present, so the chunk is well formed.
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
    // An empty string from parseWav means success; any other text is the reason for refusal.
    ASSERT_EQ (Quill::parseWav (wave (c.format, c.samples), audio), "");
    EXPECT_EQ (audio.sampleRate, (double) c.format.rate);
    ASSERT_EQ (audio.getNumChannels(), 1);
    EXPECT_EQ (audio.channels[0], c.expected);
}

// Raw bytes in the machine's own float layout, which the test takes to match the file's
// little-endian layout.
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

// Each case decodes one mono file of a supported format and compares every resulting float
// exactly.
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
    // Extreme values (tiny, huge, negative zero) check that float data passes through without
    // conversion. Note that float comparison treats -0.0 as equal to 0.0.
    audio.channels = { { 0.0f, 1.0e-30f, -1.5f, 0.333f }, { 1.0f, -0.0f, 3.0e38f, -1.0e-7f } };

    const auto bytes = Quill::encodeWav (audio);
    Quill::AudioData back;
    ASSERT_EQ (Quill::parseWav (bytes, back), "");
    EXPECT_EQ (back.sampleRate, 44100.0);
    EXPECT_EQ (back.channels, audio.channels);

    // A plain IEEE float header: code 3, two channels, 32 bits, RIFF size = file size - 8.
    ASSERT_GE (bytes.size(), 44u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "RIFF");
    const auto u32 = [&] (size_t at) { return (std::uint32_t) bytes[at] | (std::uint32_t) bytes[at + 1] << 8 | (std::uint32_t) bytes[at + 2] << 16 | (std::uint32_t) bytes[at + 3] << 24; };
    EXPECT_EQ (u32 (4), bytes.size() - 8);
    // Offsets assume the fmt chunk directly follows the 12-byte RIFF header: code at 20, channels
    // at 22, rate at 24, bits at 34.
    EXPECT_EQ (bytes[20], 3);
    EXPECT_EQ (bytes[22], 2);
    EXPECT_EQ (u32 (24), 44100u);
    EXPECT_EQ (bytes[34], 32);
}

TEST (Wav, SkipsUnknownChunksWithTheirPadByte)
{
    Bytes odd;
    putTag (odd, "LIST");
    // An odd declared size of 3 is followed by one pad byte. If the parser skipped only 3 bytes,
    // it would look for the fmt tag one byte too early.
    put32 (odd, 3);
    odd.insert (odd.end(), { 'a', 'b', 'c', 0 });
    Quill::AudioData audio;
    ASSERT_EQ (Quill::parseWav (riff ({ odd, fmtChunk ({ 1, 1, 48000, 16 }), dataChunk ({ 0x00, 0x40 }, 2) }), audio), "");
    EXPECT_EQ (audio.channels[0], std::vector<float> { 0.5f });
}

TEST (Wav, ReadsWhatIsPresentOfATruncatedDataChunk)
{
    // Declares four frames, holds two and a half.
    Quill::AudioData audio;
    // Declares 8 bytes but holds 5: two whole 16-bit frames are read, and the lone trailing byte
    // is dropped.
    ASSERT_EQ (Quill::parseWav (riff ({ fmtChunk ({ 1, 1, 48000, 16 }), dataChunk ({ 0x00, 0x40, 0x00, 0xC0, 0x01 }, 8) }), audio), "");
    EXPECT_EQ (audio.channels[0], (std::vector<float> { 0.5f, -0.5f }));
}

struct MalformedCase
{
    const char* name;
    Bytes bytes;
    const char* error;
};

class WavMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P (WavMalformed, IsRefusedWithAReason)
{
    const auto& c = GetParam();
    Quill::AudioData audio;
    EXPECT_EQ (Quill::parseWav (c.bytes, audio), c.error);
}

Bytes withoutFmt()
{
    return riff ({ dataChunk ({ 0, 0 }, 2) });
}

Bytes shortFmt()
{
    Bytes f;
    putTag (f, "fmt ");
    // A declared size of 8 with 8 zero bytes, shorter than the 16-byte minimum header.
    put32 (f, 8);
    f.resize (f.size() + 8);
    return riff ({ f, dataChunk ({ 0, 0 }, 2) });
}

INSTANTIATE_TEST_SUITE_P (
    Files, WavMalformed,
    ::testing::Values (
        MalformedCase { "Empty", {}, "not a RIFF WAVE file" },
        MalformedCase { "RiffOnly", { 'R', 'I', 'F', 'F' }, "not a RIFF WAVE file" },
        MalformedCase { "NotWave", { 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ' }, "not a RIFF WAVE file" },
        MalformedCase { "NoFmt", withoutFmt(), "no fmt chunk" },
        MalformedCase { "NoData", riff ({ fmtChunk ({ 1, 1, 48000, 16 }) }), "no data chunk" },
        MalformedCase { "ShortFmt", shortFmt(), "fmt chunk too short" },
        MalformedCase { "NoChannels", wave ({ 1, 0, 48000, 16 }, {}), "unsupported channel count 0" },
        MalformedCase { "ZeroRate", wave ({ 1, 1, 0, 16 }, {}), "sample rate is 0" },
        MalformedCase { "Adpcm", wave ({ 2, 1, 48000, 4 }, {}), "unsupported sample format (code 2, 4 bits)" },
        MalformedCase { "Pcm12", wave ({ 1, 1, 48000, 12 }, {}), "unsupported sample format (code 1, 12 bits)" },
        MalformedCase { "Float16", wave ({ 3, 1, 48000, 16 }, {}), "unsupported sample format (code 3, 16 bits)" },
        MalformedCase { "BadBlockAlign", wave ({ 1, 2, 48000, 16, false, 1 }, {}), "inconsistent block alignment" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Wav, ReportsUnreadableAndUnwritablePaths)
{
    Quill::AudioData audio;
    EXPECT_EQ (Quill::readWav ("/nonexistent/in.wav", audio), "cannot open /nonexistent/in.wav: no such file");
    EXPECT_EQ (Quill::readWav ("/", audio), "cannot open /: not a file");

    audio.sampleRate = 48000.0;
    audio.channels = { { 0.0f } };
    EXPECT_EQ (Quill::writeWav ("/nonexistent/out.wav", audio), "cannot write /nonexistent/out.wav");
    // An AudioData with no channels is refused before any file is written.
    EXPECT_EQ (Quill::writeWav ("/tmp/empty.wav", Quill::AudioData {}), "nothing to write to /tmp/empty.wav");
}

} // namespace
