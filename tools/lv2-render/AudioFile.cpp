/*
 * Reads any file libsndfile can open into planar float channels, and writes planar audio back out
 * as 32-bit float WAVE through libsndfile. A unique_ptr closes the handle on every early return.
 * Each function returns an empty string on success and a one-line reason on failure. Header values
 * are range-checked before any buffer is sized. Samples move framesPerRead frames at a time
 * through a single interleaved scratch buffer, which is deinterleaved on read and filled on write.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>

namespace Quill
{

namespace
{
// Sizes above these are refused rather than trusted: a corrupt header must not make us allocate
// gigabytes.
constexpr int maxChannels = 64;
constexpr sf_count_t maxFrames = std::numeric_limits<int>::max();
// Frames per sf_readf_float or sf_writef_float call. The scratch buffer holds this many frames of
// every channel, so stereo needs 65536 × 2 = 131072 floats.
constexpr sf_count_t framesPerRead = 65536;

struct FileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};
using File = std::unique_ptr<SNDFILE, FileCloser>;

std::string lastError (SNDFILE* file)
{
    // With a null handle, libsndfile reports the error of the last failed sf_open, so the open
    // failure below gets its reason from this.
    return sf_strerror (file);
}
} // namespace

std::string readAudioFile (const std::string& path, AudioData& audio)
{
    std::error_code ignored;
    // Checked before sf_open so that a folder or a missing path gets a clear reason. The
    // error_code overloads keep filesystem failures from throwing.
    if (! std::filesystem::is_regular_file (path, ignored))
        return "cannot open " + path + ": " + (std::filesystem::exists (path, ignored) ? "not a file" : "no such file");

    SF_INFO info {};
    const File file (sf_open (path.c_str(), SFM_READ, &info));
    if (file == nullptr)
        return "cannot read " + path + ": not an audio file (" + lastError (nullptr) + ")";
    if (info.channels < 1 || info.channels > maxChannels)
        return path + ": unsupported channel count " + std::to_string (info.channels);
    if (info.samplerate < 1)
        return path + ": sample rate is " + std::to_string (info.samplerate);
    if (info.frames < 0 || info.frames > maxFrames)
        return path + ": unsupported length";

    // Integer files scale to -1 .. 1 (libsndfile's default); float files keep their values.
    const auto channels = (std::size_t) info.channels;
    audio.sampleRate = info.samplerate;
    // The channels start empty and grow by push_back, so the result holds exactly the frames
    // actually read, whatever the header claimed.
    audio.channels.assign (channels, {});
    std::vector<float> interleaved ((std::size_t) framesPerRead * channels);
    for (;;)
    {
        const sf_count_t got = sf_readf_float (file.get(), interleaved.data(), framesPerRead);
        // Zero marks the end of the file and a negative count marks a failure; sf_error below
        // tells these two apart.
        if (got <= 0)
            break;
        // Deinterleaves the block: sample n of channel ch sits at n × channels + ch, so the right
        // channel of stereo frame 3 is at index 7.
        for (std::size_t ch = 0; ch < channels; ++ch)
            for (sf_count_t n = 0; n < got; ++n)
                audio.channels[ch].push_back (interleaved[(std::size_t) n * channels + ch]);
    }
    if (sf_error (file.get()) != SF_ERR_NO_ERROR)
        return "cannot read " + path + ": " + lastError (file.get());
    return {};
}

std::string writeAudioFile (const std::string& path, const AudioData& audio)
{
    if (audio.getNumChannels() == 0)
        return "nothing to write to " + path;

    SF_INFO info {};
    info.samplerate = (int) audio.sampleRate;
    info.channels = audio.getNumChannels();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // The rate must survive the cast to int unchanged, so a rate of 44100.5 is refused instead of
    // being written as 44100. sf_format_check rejects channel counts the WAV float format cannot
    // hold.
    if (! sf_format_check (&info) || (double) info.samplerate != audio.sampleRate)
        return "cannot write " + path + ": unsupported format";

    File file (sf_open (path.c_str(), SFM_WRITE, &info));
    if (file == nullptr)
        return "cannot write " + path;

    const auto channels = (std::size_t) audio.getNumChannels();
    const std::size_t frames = audio.getNumFrames();
    std::vector<float> interleaved ((std::size_t) framesPerRead * channels);
    // Each pass interleaves up to framesPerRead frames; the last pass takes the remainder, so
    // 70000 frames go out as 65536 and then 4464.
    for (std::size_t start = 0; start < frames; start += (std::size_t) framesPerRead)
    {
        const std::size_t count = std::min (frames - start, (std::size_t) framesPerRead);
        for (std::size_t n = 0; n < count; ++n)
            for (std::size_t ch = 0; ch < channels; ++ch)
                interleaved[n * channels + ch] = audio.channels[ch][start + n];
        // A short write means the output failed, and the message carries libsndfile's own reason.
        if (sf_writef_float (file.get(), interleaved.data(), (sf_count_t) count) != (sf_count_t) count)
            return "cannot write " + path + ": " + lastError (file.get());
    }
    // Closing writes the header's final sizes.
    if (sf_close (file.release()) != 0)
        return "cannot write " + path;
    return {};
}

} // namespace Quill
