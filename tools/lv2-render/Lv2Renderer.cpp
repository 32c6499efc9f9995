/*
 * Renders a whole input buffer through an already instantiated Lv2Host, one block at a time. It
 * first checks that the file's channel layout and sample rate suit the plug-in. For each block it
 * copies input, or zeros past the end, into the main input buffers, runs the plug-in, and copies
 * the main output buffers into the result, shifted by the reported latency when compensation is
 * on. runSilentBlock runs one zeroed block so that output ports such as latency get a value
 * without any input.
 */
#include "Lv2Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Quill
{

namespace
{
// A latency beyond this is a garbage port value, not something worth rendering silence for.
constexpr double maxLatencySeconds = 60.0;

// A mono file is accepted for any number of plug-in inputs, and any other channel count must match
// exactly. The rate tolerance is relative: at 48000 Hz it allows a difference of 4.8e-5 Hz.
std::string checkInputLayout (const Lv2Host& host, const AudioData& input)
{
    const int fileChannels = input.getNumChannels();
    const int pluginInputs = (int) host.getMainInputs().size();
    if (pluginInputs == 0)
        return "the plug-in has no audio input";
    if (host.getMainOutputs().empty())
        return "the plug-in has no audio output";
    if (fileChannels == 0)
        return "the input has no audio channels";
    if (fileChannels != pluginInputs && fileChannels != 1)
        return "the input has " + std::to_string (fileChannels) + " channels but the plug-in takes "
               + std::to_string (pluginInputs) + " (or a mono file)";
    const double sampleRate = host.getSampleRate();
    if (std::abs (input.sampleRate - sampleRate) > 1.0e-9 * sampleRate)
        return "the input's sample rate differs from the one the plug-in was started with";
    return {};
}

void fillInputs (Lv2Host& host, const AudioData& input, std::size_t start)
{
    const std::size_t frames = input.getNumFrames();
    const auto& inputs = host.getMainInputs();
    const auto blockSize = (std::size_t) host.getBlockSize();
    for (std::size_t k = 0; k < inputs.size(); ++k)
    {
        // A one-channel file feeds every main input. Otherwise channel k feeds input k, which
        // checkInputLayout has already made valid.
        const auto& source = input.channels[input.channels.size() == 1 ? 0 : k];
        float* destination = host.getAudioBuffer (inputs[k]);
        for (std::size_t n = 0; n < blockSize; ++n)
            destination[n] = start + n < frames ? source[start + n] : 0.0f;
    }
}
} // namespace

std::string Lv2Renderer::render (const AudioData& input, AudioData& output, bool compensate)
{
    Lv2Host& host = *this;
    if (! host.isRunning())
        return "the plug-in is not running";
    if (auto error = checkInputLayout (host, input); ! error.empty())
        return error;

    const auto& outputs = host.getMainOutputs();
    const auto blockSize = (std::size_t) host.getBlockSize();
    const std::size_t frames = input.getNumFrames();
    output.sampleRate = input.sampleRate;
    output.channels.assign (outputs.size(), std::vector<float> (frames, 0.0f));

    std::size_t skip = 0;
    bool first = true;
    // At least one block, even for an empty file, so the latency is known.
    for (std::size_t fed = 0; first || fed < frames + skip; fed += blockSize)
    {
        fillInputs (host, input, fed);
        if (auto error = host.runBlock(); ! error.empty())
            return error;

        // The latency is read only after the first block has run, because a plug-in publishes it
        // only once it runs; skip stays fixed afterwards. Without compensation, skip stays 0.
        if (first && compensate)
        {
            const int latency = host.getLatency();
            // A negative value means the latency port held a non-finite value. The upper bound is
            // 60 seconds at the host rate, which is 2 880 000 samples at 48 kHz.
            if (latency < 0 || latency > maxLatencySeconds * host.getSampleRate())
                return "the plug-in reports an implausible latency";
            skip = (std::size_t) latency;
        }
        first = false;

        for (std::size_t k = 0; k < outputs.size(); ++k)
        {
            const float* source = host.getAudioBuffer (outputs[k]);
            for (std::size_t n = 0; n < blockSize; ++n)
            {
                const std::size_t at = fed + n;
                // Samples before skip are latency padding and are dropped. Samples beyond frames
                // fall past the output's length, so the output always matches the input's length.
                if (at >= skip && at - skip < frames)
                    output.channels[k][at - skip] = source[n];
            }
        }
    }
    return {};
}

std::string Lv2Renderer::runSilentBlock()
{
    if (! isRunning())
        return "the plug-in is not running";
    // Only the main inputs are zeroed here. Side-chain and optional audio buffers hold whatever
    // connectPorts filled them with, which is zeros, because this class never writes them.
    for (const auto port : getMainInputs())
        std::fill_n (getAudioBuffer (port), getBlockSize(), 0.0f);
    return runBlock();
}

} // namespace Quill
