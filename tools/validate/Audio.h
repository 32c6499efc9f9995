#pragma once

// Driving a hosted plug-in's audio side: preparation, buffers laid out as the plug-in's buses,
// test signals, parameter automation and the scan of what comes out.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Quill::Validate
{

enum class Signal
{
    silence,
    noise,
    impulses,
    fullScaleSine
};

const char* signalName (Signal signal);

// Prepares, then lets the message loop run: a hosted VST3 learns a latency set during
// preparation only from its message loop.
void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool doublePrecision = false);

// Processes one silent block of the prepared size: a hosted LV2 learns its latency from the
// port the plug-in writes while it runs.
void settleLatency (juce::AudioPluginInstance& plugin, int blockSize);

// The latency the host side knows, once it is the expected one or the message loop has run for
// a while: on a busy machine the news may take more than one pass of the loop.
int waitForLatency (juce::AudioPluginInstance& plugin, int expected);

int bufferChannels (const juce::AudioProcessor& processor);

// Buffer positions of the main input's channels, of the other inputs' channels, and of every
// output channel.
std::vector<int> mainInputChannels (const juce::AudioProcessor& processor);
std::vector<int> otherInputChannels (const juce::AudioProcessor& processor);
std::vector<int> outputChannels (const juce::AudioProcessor& processor);

// Writes a signal into the main input channels from absolute sample `start` on, quieter noise
// into the other inputs (side-chains), and clears the rest.
template <typename Sample>
void fillInput (const juce::AudioProcessor& processor, juce::AudioBuffer<Sample>& buffer, Signal signal,
                juce::int64 start, double sampleRate, std::mt19937& rng);

template <typename Sample>
void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& buffer);

// The host's bypass switch: the plug-in's bypass parameter as the format offers it.
bool hasBypass (juce::AudioPluginInstance& plugin);
void setBypassed (juce::AudioPluginInstance& plugin, bool bypassed);

// The parameters a host automates: everything but the bypass switch and read-only meters.
std::vector<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& plugin);

// Sets each of the given parameters to a random normalised value, as automation does on the
// audio thread (setValue) or as the message thread does (setValueNotifyingHost).
void randomiseParameters (const std::vector<juce::AudioProcessorParameter*>& parameters, std::mt19937& rng,
                          bool notifyHost);

// The first output sample that is not a finite number, or (when asked) is subnormal, as a
// readable place; nothing when every output sample is fine.
template <typename Sample>
std::optional<std::string> findBadOutput (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer,
                                          bool subnormalsToo);

// Peak magnitude over the output channels.
template <typename Sample>
double outputPeak (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer);

// Appends the output channels of a block, channel by channel, to a flat record.
template <typename Sample>
void appendOutput (const juce::AudioProcessor& processor, const juce::AudioBuffer<Sample>& buffer, std::vector<Sample>& record);

// Where two records first differ bit for bit (NaN against the same NaN is no difference), or -1.
template <typename Sample>
long firstDifference (const std::vector<Sample>& a, const std::vector<Sample>& b);

std::string describeSettings (double sampleRate, int blockSize);

} // namespace Quill::Validate
