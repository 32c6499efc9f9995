#pragma once

// The smallest product of the family: two controls declared in a table, two factory programs,
// an engine that records what the processor tells it, and an editor with one knob and one
// three-way lever on a panel drawn in code. The library's tests run against it.

#include "HostSupport.h"
#include "shared/base_processor/BaseProcessor.h"
#include "shared/gui/BaseEditor.h"

#include <array>
#include <vector>

namespace TestProduct
{

enum class Control
{
    drive,
    shape
};

constexpr int numControls = 2;

namespace Units
{
// Drive: -12 dB to +12 dB, 0 dB at the centre.
inline double driveDecibels (float v) noexcept { return 24.0 * (double) v - 12.0; }
inline double driveFromDecibels (double dB) noexcept { return (dB + 12.0) / 24.0; }
} // namespace Units

using ControlInfo = Quill::ControlRow<Control>;

inline constexpr std::array<ControlInfo, numControls> controlTable { {
    Quill::ControlRows::continuous (Control::drive, "Drive", Quill::ControlKind::linear, Units::driveDecibels, Units::driveFromDecibels).byDefault (0.5f).unit (" dB").decimalsShown (2).movingAnotherControl(),
    Quill::ControlRows::choice (Control::shape, "Shape", { "Soft", "Hard", "Fold" }).byDefault (1.0f),
} };
static_assert (Quill::isInIndexOrder (controlTable));

using ProgramSetting = Quill::ProgramSettingOf<Control>;
using Program = Quill::ProgramRow<Control, numControls>;

inline constexpr std::array<Program, 2> factoryPrograms { {
    Quill::programRow<Control, numControls> ("Default"),
    Quill::programRow<Control, numControls> ("Folded", ProgramSetting { Control::drive, 0.75f }, ProgramSetting { Control::shape, 2.0f }),
} };

using QuillTest::Call;
using QuillTest::CallLog;
using QuillTest::engineCalls;

class RecordingEngine final : public Quill::BaseDsp
{
public:
    static constexpr int latency = 16;

    RecordingEngine (CallLog& logToUse, double hostMeterValueToReport);

    void prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels) override;
    void parameterChanged (int index, float value) override;
    void processFloat (int, const float* const*, float* const*) noexcept override { ++processedBlocks; }
    void processDouble (int, const double* const*, double* const*) noexcept override { ++processedBlocks; }
    void processBypassedFloat (int, const float* const*, float* const*) noexcept override { ++bypassedBlocks; }
    void processBypassedDouble (int, const double* const*, double* const*) noexcept override { ++bypassedBlocks; }
    double getMeterValue (int) const noexcept override { return meterValue; }
    double getHostMeterValue (int index) const noexcept override;

    CallLog& log;
    double hostMeterValue;
    double meterValue = 0.0;
    int processedBlocks = 0;
    int bypassedBlocks = 0;
    mutable std::vector<int> hostMeterQueries;
};

// Stereo in and out and a stereo side-chain, a host meter "Level" first, then the table.
class Processor : public Quill::BaseProcessor
{
public:
    explicit Processor (double hostMeterValue = 0.0);
    ~Processor() override;

    void createParameters() override;
    void createPresets() override;
    void parameterChanged (int index, float value) override { log.push_back ({ Call::hook, index, value }); }
    juce::AudioProcessorEditor* createEditor() override;

    RecordingEngine& engine() { return *recorder; }

    CallLog log;

private:
    RecordingEngine* recorder = nullptr;
};

// A panel of 400 x 200 editor pixels with the Drive knob and the Shape lever.
class Editor final : public Quill::BaseEditor
{
public:
    static constexpr int knobCentreX = 100, knobCentreY = 100, knobSize = 80;
    static constexpr int leverX = 250, leverY = 78;

    explicit Editor (Processor& p);
};

// Filmstrips drawn in code, each frame a different grey, at twice the editor's resolution.
juce::Image makeStrip (int frameCount, int frameWidth, int frameHeight);
Quill::ProductInfo makeProductInfo();

} // namespace TestProduct
