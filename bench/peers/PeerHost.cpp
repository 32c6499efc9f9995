/*
 * Wraps Lv2Host behind PeerHost's pointer to an implementation. load chooses which audio ports
 * carry the signal, and set and start pass through to the host. process cuts the caller's channels
 * into host-sized blocks and times only the run calls. The benchmark calls load, then set once per
 * setting, then start, then process.
 */
#include "PeerHost.h"

#include "Lv2Host.h"

#include <algorithm>
#include <ctime>

namespace Quill
{

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    // This is the calling thread's CPU time, so other threads and time spent waiting are not
    // counted.
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace

struct PeerHost::Impl
{
    std::string load (const std::string& uri, int channelCount)
    {
        // rfind (…, 0) == 0 is a prefix test: a message starting "no LV2 plug-in" is reported as
        // not installed, and any other error passes through unchanged.
        if (auto error = host.load (uri); ! error.empty())
            return error.rfind ("no LV2 plug-in", 0) == 0 ? "not installed (no <" + uri + "> on LV2_PATH)" : error;

        channels = channelCount;
        const auto& ports = host.getPorts();
        // Ports are scanned in index order, so the first `channels` non-side-chain audio inputs
        // and outputs are taken. For example, ports in L, in R, out L, out R with two channels
        // give inputs {0, 1} and outputs {2, 3}.
        for (std::uint32_t i = 0; i < (std::uint32_t) ports.size(); ++i)
        {
            const auto& p = ports[i];
            if (p.type != Lv2Port::Type::audio || p.sideChain)
                continue;
            auto& signal = p.isInput ? signalInputs : signalOutputs;
            if ((int) signal.size() < channels)
                signal.push_back (i);
        }
        // A plug-in with fewer such ports than asked is refused; for example, a mono plug-in
        // loaded for two channels.
        if ((int) signalInputs.size() < channels || (int) signalOutputs.size() < channels)
            return "has fewer than " + std::to_string (channels) + " audio inputs or outputs";
        return {};
    }

    double process (std::vector<std::vector<float>>& signal)
    {
        double cpu = 0.0;
        const auto blockSize = (std::size_t) host.getBlockSize();
        const std::size_t frames = signal.front().size();
        // Only whole blocks run. With 1000 frames and 512-sample blocks, 512 frames are processed
        // and the last 488 keep their input.
        for (std::size_t start = 0; start + blockSize <= frames; start += blockSize)
        {
            for (std::size_t ch = 0; ch < (std::size_t) channels; ++ch)
                std::copy_n (signal[ch].begin() + (long) start, blockSize, host.getAudioBuffer (signalInputs[ch]));
            // Preparing the block falls outside the timed span, so only run is counted.
            host.prepareBlock();

            const double before = threadCpuSeconds();
            host.run();
            cpu += threadCpuSeconds() - before;

            // The outputs overwrite the caller's input samples, which makes the processing in
            // place.
            for (std::size_t ch = 0; ch < (std::size_t) channels; ++ch)
                std::copy_n (host.getAudioBuffer (signalOutputs[ch]), blockSize, signal[ch].begin() + (long) start);
        }
        return cpu;
    }

    Lv2Host host;
    int channels = 0;
    std::vector<std::uint32_t> signalInputs, signalOutputs;
};

PeerHost::PeerHost() : impl (std::make_unique<Impl>()) {}
PeerHost::~PeerHost() = default;

std::string PeerHost::load (const std::string& uri, int channels) { return impl->load (uri, channels); }
std::string PeerHost::set (const std::string& key, double value) { return impl->host.setControl (key, value); }
std::string PeerHost::start (double sampleRate, int blockSize) { return impl->host.instantiate (sampleRate, blockSize); }
double PeerHost::process (std::vector<std::vector<float>>& audio) { return impl->process (audio); }

} // namespace Quill
