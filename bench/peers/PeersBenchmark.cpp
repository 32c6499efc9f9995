// Our LV2 beside the LV2 compressors and limiters Debian ships, loaded through lilv the way a
// host loads them and fed the same stereo 48 kHz programme in 512-sample blocks, each set so that
// it compresses (and, where it can, oversamples at its highest factor). Prints a markdown table:
// real-time factor (seconds of audio per second of CPU) and nanoseconds per sample and channel.
//
//     peers_benchmark [--seconds N] [--repeat N] [--csv FILE]
//
// The peers come from tools/bench/setup_peers.sh; one that is not installed gets a row saying so.

#include "PeerHost.h"
#include "bench/RunOptions.h"
#include "shared/dsp/DenormalMode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double warmUpSeconds = 1.0;
// The programme alternates loud and quiet passages this long.
constexpr double passageSeconds = 0.25;

struct Peer
{
    const char* name;
    const char* package;
    const char* uri;
    std::vector<std::pair<const char*, double>> settings;
    const char* settingsText; // the same, for the table
    // A mono plug-in runs as two instances, one per channel, as hosts run it on a stereo track.
    bool mono = false;
};

const std::vector<Peer>& peers()
{
    // One peer in three lines: who, its settings, what they mean.
    // clang-format off
    static const std::vector<Peer> list {
        { "Ferrovox", "this build", "https://www.quillmore.com/plugins/ferrovox",
          { { "Thresh", 0.2 } },
          "Thresh 0.2; 4x oversampling (fixed at 48 kHz)" },
        { "LSP Compressor Stereo", "lsp-plugins-lv2", "http://lsp-plug.in/plugins/lv2/compressor_stereo",
          { { "al", 0.0631 }, { "cr", 8 } },
          "threshold -24 dB, ratio 8; no oversampling" },
        { "LSP Limiter Stereo", "lsp-plugins-lv2", "http://lsp-plug.in/plugins/lv2/limiter_stereo",
          { { "th", 0.1 }, { "ovs", 20 } },
          "threshold -20 dB; oversampling Full x8 (3L)" },
        { "Calf Compressor", "calf-plugins", "http://calf.sourceforge.net/plugins/Compressor",
          { { "threshold", 0.0631 }, { "ratio", 8 } },
          "threshold -24 dB, ratio 8; no oversampling" },
        { "Calf Limiter", "calf-plugins", "http://calf.sourceforge.net/plugins/Limiter",
          { { "limit", 0.1 }, { "oversampling", 4 } },
          "limit -20 dB; oversampling 4x" },
        { "x42 dpl (Digital Peak Limiter)", "x42-plugins", "http://gareus.org/oss/lv2/dpl#stereo",
          { { "threshold", -10 }, { "gain", 10 }, { "truepeak", 1 } },
          "input +10 dB, threshold -10 dB; true peak (oversampled)" },
        { "ZamComp (ZamCompX2, its stereo build)", "zam-plugins", "urn:zamaudio:ZamCompX2",
          { { "thr", -24 }, { "rat", 8 } },
          "threshold -24 dB, ratio 8; no oversampling" },
        { "ZamTube", "zam-plugins", "urn:zamaudio:ZamTube",
          { { "tubedrive", 8 } },
          "tube drive 8; no oversampling; mono, two instances", true },
    };
    // clang-format on
    return list;
}

using Audio = std::vector<std::vector<float>>;

// Two tones and a little noise, loud and quiet by turns: the engine benchmark's programme, cut to
// whole blocks.
Audio makeProgramme (double seconds)
{
    const auto frames = (std::size_t) (seconds * sampleRate) / blockSize * blockSize;
    Audio audio (2, std::vector<float> (frames));
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> noise (-0.05, 0.05);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / sampleRate;
        const double envelope = std::fmod (t, 2.0 * passageSeconds) < passageSeconds ? 0.7 : 0.1;
        audio[0][i] = (float) (envelope * std::sin (2.0 * M_PI * 110.0 * t) + noise (rng));
        audio[1][i] = (float) (envelope * std::sin (2.0 * M_PI * 165.0 * t) + noise (rng));
    }
    return audio;
}

// How much closer the loud and the quiet passages came: their level difference in, minus the
// difference out, in dB. Above zero the plug-in compressed. A plug-in's latency (at most a few
// milliseconds here) blurs the passages' edges a little.
double contrastReduction (const Audio& in, const Audio& out)
{
    const auto contrast = [] (const Audio& a) {
        double loud = 0.0, quiet = 0.0;
        for (const auto& channel : a)
            for (std::size_t i = 0; i < channel.size(); ++i)
            {
                const double v = (double) channel[i] * channel[i];
                (std::fmod ((double) i / sampleRate, 2.0 * passageSeconds) < passageSeconds ? loud : quiet) += v;
            }
        return 10.0 * std::log10 ((loud + 1.0e-30) / (quiet + 1.0e-30));
    };
    return contrast (in) - contrast (out);
}

Audio head (const Audio& audio, double seconds)
{
    Audio part = audio;
    for (auto& channel : part)
        channel.resize (std::min (channel.size(), (std::size_t) (seconds * sampleRate) / blockSize * blockSize));
    return part;
}

// A stereo plug-in gets both channels; a mono one runs twice, one instance per channel.
class PeerRun
{
public:
    explicit PeerRun (const Peer& p) : peer (p) {}

    std::string start()
    {
        for (int i = 0; i < (peer.mono ? 2 : 1); ++i)
        {
            hosts.push_back (std::make_unique<Quill::PeerHost>());
            auto& host = *hosts.back();
            if (auto error = host.load (peer.uri, peer.mono ? 1 : 2); ! error.empty())
                return error;
            for (const auto& [key, value] : peer.settings)
                if (auto error = host.set (key, value); ! error.empty())
                    return error;
            if (auto error = host.start (sampleRate, blockSize); ! error.empty())
                return error;
        }
        return {};
    }

    // Processes in place; returns the CPU seconds of the plug-in's run calls.
    double process (Audio& audio)
    {
        if (! peer.mono)
            return hosts[0]->process (audio);
        double cpu = 0.0;
        for (std::size_t ch = 0; ch < audio.size(); ++ch)
        {
            Audio one { std::move (audio[ch]) };
            cpu += hosts[ch]->process (one);
            audio[ch] = std::move (one[0]);
        }
        return cpu;
    }

private:
    const Peer& peer;
    std::vector<std::unique_ptr<Quill::PeerHost>> hosts;
};

struct Row
{
    const Peer* peer = nullptr;
    std::string error;
    double cpuSeconds = 0.0; // the median run
    double audioSeconds = 0.0;
    double contrastReductionDb = 0.0;

    double realtimeFactor() const { return audioSeconds / cpuSeconds; }
    double nsPerSampleAndChannel() const { return 1.0e9 * cpuSeconds / (audioSeconds * sampleRate * 2.0); }
};

Row measure (const Peer& peer, const Audio& programme, int repeat)
{
    Row row;
    row.peer = &peer;
    PeerRun run (peer);
    if (row.error = run.start(); ! row.error.empty())
        return row;

    auto warmUp = head (programme, warmUpSeconds);
    run.process (warmUp);

    std::vector<double> times;
    Audio output;
    for (int i = 0; i < repeat; ++i)
    {
        output = programme;
        times.push_back (run.process (output));
    }
    std::sort (times.begin(), times.end());
    row.cpuSeconds = times[times.size() / 2];
    row.audioSeconds = (double) programme.front().size() / sampleRate;
    row.contrastReductionDb = contrastReduction (programme, output);
    return row;
}

// Our bundle first, then the system's LV2 folders; a user's ~/.lv2 may hold an older build of ours.
void findPlugins()
{
    if (std::getenv ("LV2_PATH") != nullptr)
        return;
    const std::string path = std::string (FERROVOX_LV2_BUNDLE_PARENT) + ":/usr/lib/lv2:/usr/lib/" + FERROVOX_MULTIARCH + "/lv2:/usr/local/lib/lv2";
    setenv ("LV2_PATH", path.c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = Quill::Bench::parseRunOptions (argc, argv, { 10.0, 5, {} }, "--csv", "peers_benchmark [--seconds N] [--repeat N] [--csv FILE]");
    findPlugins();
    // Denormals flushed, as hosts set it on their audio threads (MXCSR on x86, FPCR on ARM).
    const Quill::DSP::DenormalMode flushToZero (true);
    const auto programme = makeProgramme (options.seconds);

    std::vector<Row> rows;
    for (const auto& peer : peers())
    {
        std::cerr << "measuring " << peer.name << "\n";
        rows.push_back (measure (peer, programme, options.repeat));
    }

    std::cout << "| plug-in | package | settings | real-time factor | ns per sample per channel | loud/quiet contrast reduced by, dB |\n"
              << "| --- | --- | --- | --- | --- | --- |\n";
    for (const auto& row : rows)
    {
        std::cout << "| " << row.peer->name << " | " << row.peer->package << " | " << row.peer->settingsText << " | ";
        if (! row.error.empty())
            std::cout << "not run: " << row.error << " | | |\n";
        else
            std::cout << Quill::Bench::fixed (row.realtimeFactor(), 0) << " | " << Quill::Bench::fixed (row.nsPerSampleAndChannel(), 1) << " | "
                      << Quill::Bench::fixed (row.contrastReductionDb, 1) << " |\n";
    }
    std::cout << "\nStereo, 48 kHz, 512-sample blocks, 32-bit float buffers, flush-to-zero on; CPU time of the plug-in's run calls "
              << "over " << Quill::Bench::fixed ((double) programme.front().size() / sampleRate, 1) << " s of programme, the median of "
              << options.repeat << " runs after " << Quill::Bench::fixed (warmUpSeconds, 0) << " s of warm-up.\n";

    if (! options.text.empty())
    {
        std::ofstream csv (options.text);
        csv << "plugin,realtime_factor,ns_per_sample_channel\n";
        for (const auto& row : rows)
            if (row.error.empty())
                csv << '"' << row.peer->name << "\"," << row.realtimeFactor() << ',' << row.nsPerSampleAndChannel() << '\n';
    }
    return 0;
}
