// A tiny plug-in to prove quill-validate right: a gain behind a 32-sample delay, with a polarity
// switch, two programs and a saved state. QUILL_TEST_PLUGIN_FAULT, read when an instance is made,
// gives it one fault, so that one build serves every case:
//   none       healthy
//   latency    reports 16 samples, delays by 32
//   nan        full-scale input gives NaN
//   subnormal  quiet input comes out as subnormal numbers
//   allocate   allocates in every processed block
//   state      a restored state forgets the polarity
//   bypass     bypassed, passes the input on without its delay
//   program    the second program has no name
//   text       the gain reads "nan" as NaN
//   crash      crashes on 7-sample blocks

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace Quill::ValidatorTest
{

enum class Fault
{
    none,
    latency,
    nan,
    subnormal,
    allocate,
    state,
    bypass,
    program,
    text,
    crash
};

// Compares the QUILL_TEST_PLUGIN_FAULT text exactly, case included, against the table; any other
// value gives Fault::none.
Fault faultFromEnvironment()
{
    const juce::String name (std::getenv ("QUILL_TEST_PLUGIN_FAULT"));
    const std::pair<const char*, Fault> faults[] = {
        { "latency", Fault::latency },
        { "nan", Fault::nan },
        { "subnormal", Fault::subnormal },
        { "allocate", Fault::allocate },
        { "state", Fault::state },
        { "bypass", Fault::bypass },
        { "program", Fault::program },
        { "text", Fault::text },
        { "crash", Fault::crash },
    };
    for (const auto& [text, fault] : faults)
        if (name == text)
            return fault;
    return Fault::none;
}

class TestPlugin : public juce::AudioProcessor
{
public:
    // Length of each delay line, so output trails input by exactly this many samples; with the
    // latency fault only half of it is reported.
    static constexpr int latency = 32;

    // The initialisers rely on declaration order: fault is set before parameters is built from it,
    // and the raw value pointers are taken once parameters exists.
    TestPlugin()
        : AudioProcessor (makeBuses()),
          fault (faultFromEnvironment()),
          parameters (*this, nullptr, "TEST", makeParameters (fault)),
          gain (parameters.getRawParameterValue ("gain")),
          polarity (parameters.getRawParameterValue ("polarity"))
    {
    }

    const juce::String getName() const override { return "Quill Test Plugin"; }

    void prepareToPlay (double, int) override
    {
        // The lines are refilled with silence and the position reset, so output starts with 32
        // zero samples. run indexes these lines and needs this call first.
        for (auto& line : delay)
            line.assign (latency, 0.0);
        position = 0;
        setLatencySamples (fault == Fault::latency ? latency / 2 : latency);
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { run (buffer, false); }
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { run (buffer, false); }

    // Outside the bypass fault, bypass goes through the same delay with a factor of 1, so bypassed
    // audio keeps the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (fault == Fault::bypass)
            AudioProcessor::processBlockBypassed (buffer, midi);
        else
            run (buffer, true);
    }

    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
    {
        if (fault == Fault::bypass)
            AudioProcessor::processBlockBypassed (buffer, midi);
        else
            run (buffer, true);
    }

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }

    int getNumPrograms() override { return (int) std::size (programs); }
    int getCurrentProgram() override { return currentProgram; }

    // Out-of-range indexes are clamped, e.g. 5 selects program 1. Values are set as normalised
    // parameters with host notification: gain 0.25 on the -24 to 24 dB range is -12 dB, and
    // polarity 1.0 is Inverted.
    void setCurrentProgram (int index) override
    {
        currentProgram = juce::jlimit (0, getNumPrograms() - 1, index);
        const auto& program = programs[(size_t) currentProgram];
        setNormalised ("gain", program.gain);
        setNormalised ("polarity", program.polarity);
    }

    // With the program fault, index 1 gets an empty name; other indexes are clamped as in
    // setCurrentProgram.
    const juce::String getProgramName (int index) override
    {
        if (fault == Fault::program && index == 1)
            return {};
        return programs[(size_t) juce::jlimit (0, getNumPrograms() - 1, index)].name;
    }

    void changeProgramName (int, const juce::String&) override {}

    // The parameter tree is saved as XML inside the framework's binary wrapper.
    void getStateInformation (juce::MemoryBlock& data) override
    {
        if (const auto xml = parameters.copyState().createXml())
            copyXmlToBinary (*xml, data);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data that is not such XML, or whose root tag is not the tree's type TEST, leaves the
        // state unchanged.
        const auto xml = getXmlFromBinary (data, size);
        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
            return;
        auto state = juce::ValueTree::fromXml (*xml);
        // With the state fault, the polarity entry is removed from the tree before it replaces the
        // live state.
        if (fault == Fault::state)
            state.removeChild (state.getChildWithProperty ("id", "polarity"), nullptr);
        parameters.replaceState (state);
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto mainIn = layout.getMainInputChannelSet();
        const auto mainOut = layout.getMainOutputChannelSet();
        // Main input and output must be the same enabled set of at most two channels; a second
        // input bus, if present, may have at most two channels.
        return ! mainIn.isDisabled() && mainIn == mainOut && mainIn.size() <= 2
               && (layout.inputBuses.size() < 2 || layout.inputBuses[1].size() <= 2);
    }

private:
    struct Program
    {
        const char* name;
        float gain;     // normalised
        float polarity; // normalised
    };
    static constexpr Program programs[] = { { "Unity", 0.5f, 0.0f }, { "Quiet Inverted", 0.25f, 1.0f } };

    static BusesProperties makeBuses()
    {
        auto buses = BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
        // The framework's LV2 wrapper fails on side-chain ports a host leaves unconnected.
        if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_LV2)
            buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);
        return buses;
    }

    // Gain is a linear -24 to 24 dB range with default 0 dB, shown with two decimals.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameters (Fault fault)
    {
        const auto decibels = [] (float value, int) { return juce::String (value, 2) + " dB"; };
        const auto readDecibels = [fault] (const juce::String& text) {
            const float value = text.getFloatValue();
            // || binds before ?:, so the parsed value is kept when the text fault is on or the
            // value is finite; otherwise a non-finite reading becomes 0 dB.
            return fault == Fault::text || std::isfinite (value) ? value : 0.0f;
        };
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID ("gain", 1), "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (decibels).withValueFromStringFunction (readDecibels)));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("polarity", 1), "Polarity",
                                                                  juce::StringArray { "Normal", "Inverted" }, 0));
        return layout;
    }

    // An id with no parameter is ignored.
    void setNormalised (const char* id, float normalised)
    {
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (normalised);
    }

    template <typename Sample>
    void run (juce::AudioBuffer<Sample>& buffer, bool bypassed)
    {
        const int numSamples = buffer.getNumSamples();
        // The crash fault raises SIGSEGV only for blocks exactly 7 samples long.
        if (fault == Fault::crash && numSamples == 7)
            std::raise (SIGSEGV);
        // With the allocate fault the vector gets numSamples elements each block; otherwise it has
        // none.
        std::vector<Sample> scratch (fault == Fault::allocate ? (size_t) numSamples : 0);

        // Gain in dB becomes a linear factor, negated when the polarity choice is above 0.5
        // (Inverted). For example, -12 dB Inverted gives about -0.251. When bypassed the factor is
        // 1 and both parameters are ignored.
        const double factor = bypassed ? 1.0
                                       : juce::Decibels::decibelsToGain ((double) gain->load()) * (polarity->load() > 0.5f ? -1.0 : 1.0);
        // At most two channels pass through the delay lines, and only as many as both main buses
        // have.
        const int channels = juce::jmin (getMainBusNumInputChannels(), getMainBusNumOutputChannels(), (int) delay.size());
        int at = position;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto& line = delay[(size_t) ch];
            Sample* samples = buffer.getWritePointer (ch);
            // Each channel starts from the same saved position so the two lines stay in step, and
            // the position after the last channel is stored. E.g. position 30 with a 5-sample
            // block ends at (30 + 5) % 32 = 3.
            at = position;
            for (int n = 0; n < numSamples; ++n)
            {
                const double in = (double) samples[n];
                // The sample read out is the one written 32 samples earlier, taken before its slot
                // is overwritten.
                double out = line[(size_t) at] * factor;
                line[(size_t) at] = in;
                at = (at + 1) % latency;
                // Faults act only when not bypassed: full-scale input (magnitude at least 0.999)
                // makes that sample's output NaN.
                if (! bypassed && fault == Fault::nan && std::abs (in) >= 0.999)
                    out = std::numeric_limits<double>::quiet_NaN();
                // Non-zero output quieter than 1e-3 is scaled by 1e-37, e.g. 5e-4 becomes 5e-41,
                // below the smallest normal float.
                if (! bypassed && fault == Fault::subnormal && out != 0.0 && std::abs (out) < 1.0e-3)
                    out *= 1.0e-37;
                samples[n] = (Sample) out;
            }
        }
        position = at;
        // Output channels beyond those processed are silenced, all of them when no channel was
        // processed.
        for (int ch = channels; ch < getTotalNumOutputChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);
    }

    const Fault fault;
    juce::AudioProcessorValueTreeState parameters;
    // Point at the parameter tree's live values, read atomically in each block.
    std::atomic<float>* const gain;
    std::atomic<float>* const polarity;
    // One ring buffer per channel, sized to latency by prepareToPlay.
    std::array<std::vector<double>, 2> delay;
    // The read and write index shared by both lines, kept between blocks.
    int position = 0;
    int currentProgram = 0;
};

} // namespace Quill::ValidatorTest

// Entry point the framework's plug-in wrappers call for each new instance; every instance reads
// the fault setting anew in its constructor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quill::ValidatorTest::TestPlugin();
}
