// Latency, silence, bypass and what comes out for hard signals.

#include "Audio.h"
#include "Checks.h"

namespace Quill::Validate::Checks
{

namespace
{
// One preparation's sample rate and block size.
struct Setting
{
    double rate;
    int block;
};

// Settings for the latency check: every rate at a usual block size, the usual rate at odd ones.
const Setting latencySettings[] = {
    { 22050.0, 512 },
    { 44100.0, 512 },
    { 48000.0, 512 },
    { 88200.0, 512 },
    { 96000.0, 512 },
    { 176400.0, 512 },
    { 192000.0, 512 },
    { 384000.0, 512 },
    { 48000.0, 1 },
    { 48000.0, 64 },
    { 48000.0, 8192 },
};

// Settings for the signal check: a short duration at each, the highest rate with big blocks.
const Setting signalSettings[] = { { 44100.0, 512 }, { 96000.0, 64 }, { 384000.0, 4096 } };
// Divides evenly by each signal block size: 24 blocks of 512, 192 of 64, 3 of 4096.
constexpr int samplesPerSignal = 12288;

// The order here fixes the index of each signal's entry in the peaks array of runAllSignals.
constexpr Signal signals[] = { Signal::silence, Signal::noise, Signal::impulses, Signal::fullScaleSine };

// Processes one signal for a while with parameters automated block by block on this thread, as
// a host's automation does, and fails at the first bad output sample.
// Returns the output's peak.
template <typename Sample>
double runSignal (juce::AudioPluginInstance& plugin, Signal signal, const Setting& setting, std::mt19937& rng,
                  const std::vector<juce::AudioProcessorParameter*>& parameters, const std::string& precision)
{
    double peak = 0.0;
    // Starts from random values without notifying the host, as automation on the audio thread
    // would set them.
    randomiseParameters (parameters, rng, false);
    juce::AudioBuffer<Sample> buffer (bufferChannels (plugin), setting.block);
    // With no parameters the range is 0 to 0 and never drawn from, because the inner loop's guard
    // stops first.
    std::uniform_int_distribution<size_t> pick (0, parameters.empty() ? 0 : parameters.size() - 1);
    // Advances by whole blocks and stops once position reaches samplesPerSignal; block counts from
    // 0, so the moves per block run 1, 2, 3, 1, 2, 3, and so on.
    for (juce::int64 position = 0, block = 0; position < samplesPerSignal; position += setting.block, ++block)
    {
        // One to three parameters move before each block.
        for (int k = 0; k <= (int) (block % 3) && ! parameters.empty(); ++k)
            parameters[pick (rng)]->setValue (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
        // Passing the absolute position keeps each signal continuous across blocks.
        fillInput (plugin, buffer, signal, position, setting.rate, rng);
        process (plugin, buffer);
        if (const auto bad = findBadOutput (plugin, buffer, true))
            throw CheckFailure (*bad + " (" + signalName (signal) + ", " + precision + ", "
                                + describeSettings (setting.rate, setting.block) + ", block " + std::to_string (block)
                                + ", random parameters)");
        // The peak is taken only from blocks that passed the scan, so it is always finite.
        peak = juce::jmax (peak, outputPeak (plugin, buffer));
    }
    return peak;
}

template <typename Sample>
void runAllSignals (CheckContext& context, bool doublePrecision)
{
    const std::string precision = doublePrecision ? "double precision" : "single precision";
    // One peak per signal, the largest over every setting.
    double peaks[std::size (signals)] = {};
    for (const auto& setting : signalSettings)
    {
        // A fresh instance per setting, so no setting inherits the previous one's preparation or
        // parameter values.
        auto plugin = context.create();
        prepare (*plugin, setting.rate, setting.block, doublePrecision);
        const auto parameters = automatableParameters (*plugin);
        for (size_t i = 0; i < std::size (signals); ++i)
            peaks[i] = juce::jmax (peaks[i], runSignal<Sample> (*plugin, signals[i], setting, context.rng, parameters, precision));
    }
    std::string text = precision + ", output peaks:";
    for (size_t i = 0; i < std::size (signals); ++i)
        text += std::string (i == 0 ? " " : ", ") + signalName (signals[i]) + " " + juce::String (peaks[i], 3).toStdString();
    context.note (text);
}

// Where the first non-zero sample of a record is, or -1.
template <typename Sample>
int firstNonZero (const std::vector<Sample>& record)
{
    for (size_t i = 0; i < record.size(); ++i)
        if (record[i] != Sample (0))
            return (int) i;
    return -1;
}

template <typename Sample>
void checkBypassDelay (CheckContext& context, bool doublePrecision)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Six blocks of 512 give a 3072-sample record; the impulse at 10 precedes the noise from 1000,
    // so it is the first non-zero output for any latency up to 3061 samples.
    constexpr int blocks = 6;
    constexpr int impulseAt = 10;
    constexpr int noiseFrom = 1000;
    const std::string precision = doublePrecision ? "double precision" : "single precision";

    auto plugin = context.create();
    prepare (*plugin, rate, block, doublePrecision);
    // Set once prepared: the framework's LV2 host forgets a bypass set before.
    setBypassed (*plugin, true);

    // Per main input channel: an impulse, silence, then noise; what comes out of the output
    // channel of the same position.
    const auto inputs = mainInputChannels (*plugin);
    const auto outputs = outputChannels (*plugin);
    // Inputs and outputs are paired by position in their lists; extra channels on either side are
    // not checked.
    const size_t channels = juce::jmin (inputs.size(), outputs.size());
    std::vector<std::vector<Sample>> in (channels), out (channels);
    juce::AudioBuffer<Sample> buffer (bufferChannels (*plugin), block);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    int reported = -1;
    for (int b = 0; b < blocks; ++b)
    {
        // Silence clears the whole buffer, side-chains included; start and rate do not matter for
        // it.
        fillInput (*plugin, buffer, Signal::silence, 0, rate, context.rng);
        for (size_t c = 0; c < channels; ++c)
            for (int n = 0; n < block; ++n)
            {
                const int t = b * block + n;
                // t counts across all blocks, so the impulse lands only in block 0 and noise
                // starts partway into block 1.
                const Sample v = t == impulseAt ? Sample (0.5) : (t >= noiseFrom ? (Sample) noise (context.rng) : Sample (0));
                buffer.setSample (inputs[c], n, v);
                in[c].push_back (v);
            }
        process (*plugin, buffer);
        for (size_t c = 0; c < channels; ++c)
            out[c].insert (out[c].end(), buffer.getReadPointer (outputs[c]), buffer.getReadPointer (outputs[c]) + block);
        if (b == 0)
            reported = waitForLatency (*plugin, context.options.latency);
    }

    for (size_t c = 0; c < channels; ++c)
    {
        // An impulse at output sample 138 gives 128; an impulse that never comes out gives -1 - 10
        // = -11, shown as "?".
        const int measured = firstNonZero (out[c]) - impulseAt;
        require (measured == reported, "bypassed, output channel " + std::to_string (outputs[c]) + " ("
                                           + precision + ") delays by "
                                           + (measured < 0 ? std::string ("? (the impulse never came out)")
                                                           : std::to_string (measured))
                                           + " samples, but the plug-in reports a latency of " + std::to_string (reported));
        for (size_t t = 0; t < out[c].size(); ++t)
        {
            // The expectation is the recorded input shifted by the reported latency with zeros
            // before it, compared exactly, so a bypass must pass samples through unchanged.
            const Sample expected = t >= (size_t) reported ? in[c][t - (size_t) reported] : Sample (0);
            require (out[c][t] == expected, "bypassed, output channel " + std::to_string (outputs[c]) + " (" + precision
                                                + ") is not the input delayed by " + std::to_string (reported)
                                                + " samples: sample " + std::to_string (t) + " is "
                                                + juce::String ((double) out[c][t], 9).toStdString() + ", expected "
                                                + juce::String ((double) expected, 9).toStdString());
        }
    }
}
} // namespace

void latency (CheckContext& context)
{
    auto plugin = context.create();
    for (const auto& setting : latencySettings)
    {
        // One instance is reused for every setting; releasing before each prepare makes each
        // preparation start from a released plug-in.
        plugin->releaseResources();
        prepare (*plugin, setting.rate, setting.block);
        // Settling before waiting gives a format that learns latency only while processing a block
        // to report it.
        settleLatency (*plugin, setting.block);
        const int reported = waitForLatency (*plugin, context.options.latency);
        require (reported == context.options.latency, "reports " + std::to_string (reported) + " samples at "
                                                          + describeSettings (setting.rate, setting.block) + ", expected "
                                                          + std::to_string (context.options.latency));
    }
    context.note ("reports " + std::to_string (context.options.latency) + " samples at "
                  + std::to_string (std::size (latencySettings)) + " settings");
}

void silenceAtDefaults (CheckContext& context)
{
    for (const Setting setting : { Setting { 48000.0, 512 }, Setting { 192000.0, 64 } })
    {
        auto plugin = context.create();
        prepare (*plugin, setting.rate, setting.block);
        juce::AudioBuffer<float> buffer (bufferChannels (*plugin), setting.block);
        // A quarter second rounded down to whole blocks: 48000 / 4 / 512 gives 23 blocks, 192000 /
        // 4 / 64 gives 750.
        const int blocks = (int) (setting.rate / 4) / setting.block;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            process (*plugin, buffer);
            const double peak = outputPeak (*plugin, buffer);
            // Any non-zero peak fails; the number is printed with 9 significant digits in
            // scientific form so tiny values stay readable.
            require (peak == 0.0, "silence in gives output peaking at " + juce::String (peak, 9, true).toStdString()
                                      + " in block " + std::to_string (b) + " (" + describeSettings (setting.rate, setting.block)
                                      + ", parameters at their defaults)");
        }
    }
}

void bypassDelay (CheckContext& context)
{
    {
        auto plugin = context.create();
        if (! hasBypass (*plugin))
            throw CheckFailure ("the " + std::string (context.host.getFormatName()) + " offers the host no bypass switch");
    }
    checkBypassDelay<float> (context, false);
    // A throwaway instance is made only to ask whether double precision is supported.
    if (context.create()->supportsDoublePrecisionProcessing())
        checkBypassDelay<double> (context, true);
}

void processSignals (CheckContext& context)
{
    runAllSignals<float> (context, false);
    // As in bypassDelay, a throwaway instance decides whether the double-precision pass runs.
    if (context.create()->supportsDoublePrecisionProcessing())
        runAllSignals<double> (context, true);
}

} // namespace Quill::Validate::Checks
