/*
 * A self-contained RIFF WAVE reader and writer. parseWav walks the chunks of a file held in
 * memory, takes the format from parseFormat, and decodes every sample of the first data chunk with
 * decodeSample into planar floats; readWav only loads a file's bytes and hands them to parseWav.
 * encodeWav builds a complete 32-bit float file in memory, and writeWav first checks that the data
 * fits the 32-bit RIFF size fields. All multi-byte fields are read and written byte by byte in
 * little-endian order, so the host's byte order never matters.
 */
#include "Wav.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace Quill
{

namespace
{
// Format codes as stored in the first field of the fmt chunk. An extensible file carries its real
// code at the start of its sub-format instead.
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// Sizes above this are refused rather than trusted: a corrupt header must not make us allocate
// gigabytes.
constexpr std::size_t maxChannels = 64;

// Little-endian, with byte 0 the least significant: the bytes 01 02 00 00 read as 0x0201, which is
// 513.
std::uint32_t readU32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t readU16 (const std::uint8_t* p)
{
    return (std::uint16_t) (p[0] | (p[1] << 8));
}

void putU32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}

void putU16 (std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back ((std::uint8_t) v);
    out.push_back ((std::uint8_t) (v >> 8));
}

void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) tag[i]);
}

struct Format
{
    std::uint16_t encoding = 0;
    int channels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    int blockAlign = 0;
};

// Field offsets in the fmt body: 0 is the code, 2 the channels, 4 the rate, 12 the block alignment
// and 14 the bits per sample. The byte rate at offset 8 is not used.
std::string parseFormat (const std::uint8_t* p, std::uint32_t size, Format& format)
{
    if (size < 16)
        return "fmt chunk too short";

    format.encoding = readU16 (p);
    format.channels = readU16 (p + 2);
    format.sampleRate = (double) readU32 (p + 4);
    format.blockAlign = readU16 (p + 12);
    format.bitsPerSample = readU16 (p + 14);

    if (format.encoding == formatExtensible)
    {
        if (size < 40)
            return "extensible fmt chunk too short";
        // The sub-format GUID starts with the plain format code.
        format.encoding = readU16 (p + 24);
    }

    // Channel count and rate are checked before any allocation, so a corrupt header fails here.
    if (format.channels == 0 || (std::size_t) format.channels > maxChannels)
        return "unsupported channel count " + std::to_string (format.channels);
    if (! (format.sampleRate > 0.0))
        return "sample rate is 0";

    const bool pcm = format.encoding == formatPcm
                     && (format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24 || format.bitsPerSample == 32);
    const bool ieee = format.encoding == formatFloat && (format.bitsPerSample == 32 || format.bitsPerSample == 64);
    if (! pcm && ! ieee)
        return "unsupported sample format (code " + std::to_string (format.encoding) + ", "
               + std::to_string (format.bitsPerSample) + " bits)";

    // The block alignment must equal the bytes in one frame; for stereo 24-bit that is 2 × 3 = 6.
    // Because channels and bits are both nonzero by now, this also guarantees that the division by
    // the frame size in parseWav is safe.
    if (format.blockAlign != format.channels * (format.bitsPerSample / 8))
        return "inconsistent block alignment";

    return {};
}

float decodeSample (const std::uint8_t* p, const Format& format)
{
    if (format.encoding == formatFloat)
    {
        if (format.bitsPerSample == 32)
        {
            const std::uint32_t bits = readU32 (p);
            float f;
            std::memcpy (&f, &bits, sizeof f);
            return f;
        }
        // A 64-bit float is assembled from two little-endian halves and then narrowed to float.
        const std::uint64_t bits = (std::uint64_t) readU32 (p) | ((std::uint64_t) readU32 (p + 4) << 32);
        double d;
        std::memcpy (&d, &bits, sizeof d);
        return (float) d;
    }

    switch (format.bitsPerSample)
    {
        // 8-bit PCM is unsigned and centred on 128, so 0 maps to -1, 128 to 0 and 255 to
        // 0.9921875.
        case 8:  return ((float) p[0] - 128.0f) / 128.0f;
        case 16: return (float) (std::int16_t) readU16 (p) / 32768.0f;
        case 24:
        {
            // The three bytes go into the top of a 32-bit int, and the shift down by 8 carries the
            // sign. The bytes 00 00 80 become -8388608, which maps to -1.0.
            std::int32_t v = (std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 24);
            return (float) (v >> 8) / 8388608.0f;
        }
        // The division is done in double, where int32 / 2^31 is exact, so the only rounding
        // happens once, at the cast to float.
        default: return (float) ((double) (std::int32_t) readU32 (p) / 2147483648.0);
    }
}
} // namespace

std::string parseWav (const std::vector<std::uint8_t>& bytes, AudioData& audio)
{
    const std::size_t total = bytes.size();
    if (total < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return "not a RIFF WAVE file";

    Format format;
    bool haveFormat = false;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;

    // Walk the chunks, trusting no size beyond the bytes actually present.
    std::size_t pos = 12;
    // The walk stops once fewer than the 8 bytes of a chunk header remain.
    while (pos + 8 <= total)
    {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::size_t declared = readU32 (chunk + 4);
        const std::size_t available = total - pos - 8;
        // The usable size is clipped to the bytes present. At pos 12 in a 100-byte file, a chunk
        // declaring 200 bytes gets 80.
        const std::size_t size = declared < available ? declared : available;

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            // A later fmt chunk is parsed over an earlier one, while only the first data chunk is
            // kept.
            if (const auto error = parseFormat (chunk + 8, (std::uint32_t) size, format); ! error.empty())
                return error;
            haveFormat = true;
        }
        else if (std::memcmp (chunk, "data", 4) == 0 && data == nullptr)
        {
            data = chunk + 8;
            dataSize = size;
        }

        // A chunk that reaches or passes the end of the bytes is the last one read.
        if (declared >= available)
            break;
        // Chunks are padded to even length, so a chunk declaring 17 bytes advances pos by 8 + 17 +
        // 1 = 26.
        pos += 8 + declared + (declared & 1);
    }

    if (! haveFormat)
        return "no fmt chunk";
    if (data == nullptr)
        return "no data chunk";

    const std::size_t frameBytes = (std::size_t) format.blockAlign;
    // A trailing partial frame is dropped: 1001 bytes of stereo 16-bit audio (4 bytes per frame)
    // give 250 frames.
    const std::size_t frames = dataSize / frameBytes;
    const std::size_t sampleBytes = (std::size_t) format.bitsPerSample / 8;

    audio.sampleRate = format.sampleRate;
    audio.channels.assign ((std::size_t) format.channels, std::vector<float> (frames));
    for (std::size_t n = 0; n < frames; ++n)
        for (std::size_t ch = 0; ch < (std::size_t) format.channels; ++ch)
            audio.channels[ch][n] = decodeSample (data + n * frameBytes + ch * sampleBytes, format);

    return {};
}

std::string readWav (const std::string& path, AudioData& audio)
{
    std::error_code ignored;
    if (! std::filesystem::is_regular_file (path, ignored))
        return "cannot open " + path + ": " + (std::filesystem::exists (path, ignored) ? "not a file" : "no such file");

    std::ifstream in (path, std::ios::binary);
    if (! in)
        return "cannot open " + path;

    // The whole file is read into memory. bad() reports only real read failures, not reaching end
    // of file.
    std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return "cannot read " + path;

    if (const auto error = parseWav (bytes, audio); ! error.empty())
        return path + ": " + error;
    return {};
}

std::vector<std::uint8_t> encodeWav (const AudioData& audio)
{
    const auto channels = (std::uint32_t) audio.getNumChannels();
    const auto frames = (std::uint64_t) audio.getNumFrames();
    const std::uint64_t dataBytes = frames * channels * 4u;
    // fmt of 18 bytes, fact of 4, then data.
    const std::uint64_t riffSize = 4 + (8 + 18) + (8 + 4) + (8 + dataBytes);

    std::vector<std::uint8_t> out;
    out.reserve ((std::size_t) (riffSize + 8));
    putTag (out, "RIFF");
    putU32 (out, (std::uint32_t) riffSize);
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    putU32 (out, 18);
    putU16 (out, formatFloat);
    putU16 (out, (std::uint16_t) channels);
    putU32 (out, (std::uint32_t) std::lround (audio.sampleRate));
    // The byte rate is rate × channels × 4; 48000 Hz stereo gives 384000.
    putU32 (out, (std::uint32_t) std::lround (audio.sampleRate) * channels * 4u);
    putU16 (out, (std::uint16_t) (channels * 4u));
    putU16 (out, 32);
    // cbSize is 0, meaning no extension bytes; this field is why the fmt body is 18 bytes rather
    // than 16.
    putU16 (out, 0);

    // Non-PCM WAVE files carry a fact chunk holding the frame count.
    putTag (out, "fact");
    putU32 (out, 4);
    putU32 (out, (std::uint32_t) frames);

    putTag (out, "data");
    putU32 (out, (std::uint32_t) dataBytes);
    for (std::size_t n = 0; n < frames; ++n)
    {
        for (const auto& channel : audio.channels)
        {
            std::uint32_t bits;
            // Each float's bit pattern is copied and written little-endian, so every value reaches
            // the file unchanged.
            std::memcpy (&bits, &channel[n], sizeof bits);
            putU32 (out, bits);
        }
    }
    return out;
}

std::string writeWav (const std::string& path, const AudioData& audio)
{
    if (audio.getNumChannels() == 0)
        return "nothing to write to " + path;
    const std::uint64_t dataBytes = (std::uint64_t) audio.getNumFrames() * (std::uint64_t) audio.getNumChannels() * 4u;
    // The 64 bytes of headroom cover the 50 bytes that riffSize adds to dataBytes, so neither
    // 32-bit size field wraps around.
    if (dataBytes > std::numeric_limits<std::uint32_t>::max() - 64u)
        return path + ": too long for a WAVE file";

    const auto bytes = encodeWav (audio);
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return "cannot write " + path;
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    out.close();
    // Closing flushes the buffered bytes, so write errors that only appear at the flush are caught
    // by this check.
    if (! out)
        return "cannot write " + path;
    return {};
}

} // namespace Quill
