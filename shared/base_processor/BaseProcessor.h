#pragma once

#include "ControlTable.h"
#include "shared/dsp/BaseDsp.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace Quill
{

struct Program
{
    static constexpr int maxValues = 64;

    int index = 0;
    juce::String name;
    std::array<float, maxValues> values {};
    int numValues = 0;
};

// Everything a processor of the family does that does not depend on the product: buses handed
// in, parameters created by index and forwarded to the engine once per block, host meters,
// factory programs, saved state.
class BaseProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxParameters = 64;
    static constexpr int maxHostMeters = 64;
    static constexpr int maxPrograms = 32;

    // The product's name is what the host shows: the product knows it, the family does not.
    BaseProcessor (const BusesProperties& buses, const juce::String& nameOfProduct);
    ~BaseProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int program) override;
    // A program chosen by the host's own preset browser (CLAP's preset-load): never swallowed,
    // unlike the program change a host may send before the first block.
    void loadProgram (int program);
    const juce::String getProgramName (int program) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The XML of a saved state's binary envelope, or null when the bytes are no envelope or its
    // text is not well-formed UTF-8 XML.
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    virtual void createParameters() = 0;
    virtual void parameterChanged (int index, float value);
    virtual void createPresets() {}
    virtual void setParameterValue (int index, float normalisedValue);

    // Runs the creation steps that need the finished product object: parameters, the state
    // tree's type, the factory programs. The product's constructor calls it last.
    void initialise();

    // The parameters created by index, which the engine receives; the framework's own count
    // includes the host meters too.
    int getNumIndexedParameters() const noexcept { return numParameters; }
    const juce::String& getParameterId (int index) const { return parameterIds[(size_t) index]; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const noexcept { return valueTreeState; }

    int getNumHostMeters() const noexcept { return numHostMeters; }
    const juce::String& getHostMeterId (int index) const { return hostMeterIds[(size_t) index]; }

    const Program& getProgram (int index) const { return programs[(size_t) index]; }

    // The engine's meters are read from the message thread while the audio thread runs it.
    const BaseDsp& dsp() const noexcept { return *engine; }

    // What the last preparation was given. Each value is read on its own: settings read while
    // the host prepares again may mix old and new.
    struct AudioSettings
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        int numInputChannels = 0;
        int numOutputChannels = 0;
    };
    AudioSettings getAudioSettings() const noexcept;

protected:
    using ValueToText = std::function<juce::String (float, int)>;
    using TextToValue = std::function<float (const juce::String&)>;

    // Every float parameter spans 0 to 1; its texts give it units. The second form shows a
    // linear range from `min` to `max` with `decimals` decimals and `suffix`.
    void createFloatParameter (int index, const juce::String& name, float defaultValue,
                               ValueToText valueToText, TextToValue textToValue, bool isMeta);
    void createFloatParameter (int index, const juce::String& name, float min, float max, float defaultValue,
                               const juce::String& suffix, bool isMeta, int decimals = 2);
    void createChoicesParameter (int index, const juce::String& name, const juce::StringArray& choices, int defaultIndex);

    // One parameter per row of a product's control table, at the row's index, in table order.
    template <typename Control, std::size_t N>
    void createControls (const std::array<ControlRow<Control>, N>& table)
    {
        static_assert (N <= (std::size_t) maxParameters);
        for (const auto& row : table)
            createControl (indexOf (row.control), row);
    }
    void createControl (int index, const ControlDescription& control);

    // Each program row of a product as a factory program: every control's default, then the
    // row's own settings.
    template <typename Control, std::size_t N, std::size_t MaxSettings, std::size_t P>
    void addPrograms (const std::array<ControlRow<Control>, N>& table, const std::array<ProgramRow<Control, MaxSettings>, P>& rows)
    {
        static_assert (N <= (std::size_t) Program::maxValues && P <= (std::size_t) maxPrograms);
        for (const auto& row : rows)
        {
            const auto values = programValues (table, row);
            addProgram (row.name, values.data(), (int) values.size());
        }
    }
    void addHostMeter (std::unique_ptr<juce::RangedAudioParameter> meter);
    void addProgram (const juce::String& name, const float* values, int numValues);
    void setDsp (std::unique_ptr<BaseDsp> newEngine) noexcept { engine = std::move (newEngine); }

    void updateParameters() noexcept;

    // Layout rule shared by the generic and the product checks: main buses present, at most stereo.
    static bool hasUsableMainBuses (const BusesLayout& layout);

    // Channels the engine processes come from the main input only; a side-chain is never audio.
    int getEngineInputChannels() const;

private:
    // The one way in for the tests, which check the flags and values this class keeps to itself.
    friend struct BaseProcessorProbe;

    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer) noexcept;
    template <typename Sample>
    void processBypassed (juce::AudioBuffer<Sample>& buffer) noexcept;
    void addFloatParameter (int index, const juce::String& name, float defaultValue,
                            const juce::AudioParameterFloatAttributes& attributes);
    void registerParameter (int index, const juce::String& name, float defaultValue);
    static void dropRepeatedProperties (juce::ValueTree& tree);
    void sanitiseStateValues (juce::ValueTree& tree) const;
    void addMissingParameters (juce::ValueTree& tree);
    void writeCurrentValues (juce::ValueTree& tree);
    float currentOrDefaultValue (juce::RangedAudioParameter& parameter);

    const juce::String productName;
    std::atomic<bool> ignoreNextProgramChange { true };
    std::atomic<bool> forceParameterUpdate { false };
    std::array<juce::String, maxHostMeters> hostMeterIds;
    int numHostMeters = 0;
    std::array<std::atomic<float>*, maxParameters> parameterValues {};
    std::array<float, maxParameters> lastParameterValues {};
    int numParameters = 0;
    std::array<Program, maxPrograms> programs;
    int numPrograms = 0;
    std::atomic<int> currentProgram { 0 };
    std::unique_ptr<BaseDsp> engine;
    juce::AudioProcessorValueTreeState valueTreeState;
    std::array<juce::String, maxParameters> parameterIds;
    std::atomic<double> lastSampleRate { 0.0 };
    std::atomic<int> lastBlockSize { 0 };
    std::atomic<int> lastNumInputChannels { 0 };
    std::atomic<int> lastNumOutputChannels { 0 };

    std::array<juce::RangedAudioParameter*, maxHostMeters> hostMeterParameters {};
    // Until the engine has run prepared once it holds its construction defaults, which the
    // parameters' defaults match: the first preparation needs no full re-send.
    bool engineWasPrepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseProcessor)
};

} // namespace Quill
