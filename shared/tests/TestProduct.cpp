/*
 * Builds the test product from the table and programs declared in the header. The engine logs each
 * parameter change into the processor's shared call log, tagged Call::engine so its entries can be
 * told apart from the processor's own hook entries. It also counts processed and bypassed blocks
 * and records every host-meter query. The processor creates the engine, keeps a raw pointer to it
 * and hands ownership to the base class before calling initialise(). Its parameters are a host
 * meter followed by the table's controls. The editor places a Drive knob and a Shape lever on
 * panels whose images are grey filmstrips drawn in code.
 */
#include "TestProduct.h"

namespace TestProduct
{

RecordingEngine::RecordingEngine (CallLog& logToUse, double hostMeterValueToReport)
    : log (logToUse),
      hostMeterValue (hostMeterValueToReport)
{
    // latencySamples comes from the base class. It is set to the fixed 16 samples of
    // RecordingEngine::latency.
    latencySamples = latency;
}

void RecordingEngine::prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels)
{
    // A rate the engine cannot run leaves it unprepared, as the product engines do.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 0.0;
    blockSize = newBlockSize;
    numInputChannels = newNumInputChannels;
    numOutputChannels = newNumOutputChannels;
}

void RecordingEngine::parameterChanged (int index, float value)
{
    log.push_back ({ Call::engine, index, value });
}

double RecordingEngine::getHostMeterValue (int index) const noexcept
{
    // Every queried index is kept, though one value is reported for all of them. The list is
    // mutable because the method is const.
    hostMeterQueries.push_back (index);
    return hostMeterValue;
}

Processor::Processor (double hostMeterValue)
    : BaseProcessor (BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                         .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true),
                     "Test Product")
{
    // Reserving up front means the first 256 log entries never reallocate the vector.
    log.reserve (256);
    auto engine = std::make_unique<RecordingEngine> (log, hostMeterValue);
    // The raw pointer is taken before the move. Ownership passes to the base class through setDsp.
    recorder = engine.get();
    setDsp (std::move (engine));
    initialise();
}

Processor::~Processor()
{
    setDsp (nullptr);
}

void Processor::createParameters()
{
    // Range 0..1 with a default of 0. It is added before createControls, which is what puts it
    // ahead of the table.
    addHostMeter (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Level", 1), "Level",
                                                               juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    createControls (controlTable);
}

void Processor::createPresets()
{
    addPrograms (controlTable, factoryPrograms);
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

juce::Image makeStrip (int frameCount, int frameWidth, int frameHeight)
{
    // Frames are stacked downwards, so the height is frameCount * frameHeight, or 0 when the width
    // is 0. The final argument clears the image first.
    juce::Image strip (juce::Image::ARGB, frameWidth, frameWidth > 0 ? frameCount * frameHeight : 0, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frameCount; ++k)
    {
        // The grey steps evenly from 0 on the first frame to 255 on the last. With 101 frames,
        // frame 50 gets 255 * 50 / 100 = 127. jmax keeps a one-frame strip from dividing by zero;
        // its single frame is 0.
        const auto grey = (juce::uint8) (255 * k / juce::jmax (1, frameCount - 1));
        g.setColour (juce::Colour (grey, grey, grey));
        g.fillRect (0, k * frameHeight, frameWidth, frameHeight);
    }
    return strip;
}

Quill::ProductInfo makeProductInfo()
{
    Quill::ProductInfo info;
    info.name = "Test Product";
    info.version = "1.2.3";
    info.buildNumber = 45;
    info.background = makeStrip (1, 800, 400);
    info.aboutPicture = makeStrip (1, 800, 400);
    info.makerWebSite = juce::URL ("https://www.example.com");
    info.accountPage = juce::URL ("https://www.example.com/account");
    info.webManual = juce::URL ("https://www.example.com/manual.pdf");
    return info;
}

Editor::Editor (Processor& p)
    : BaseEditor (p, makeProductInfo())
{
    // Frames at twice knobSize, placed at the editor's knob constants, bound to Drive's parameter
    // index.
    addKnob (std::make_unique<Quill::Knob> (makeStrip (101, 2 * knobSize, 2 * knobSize),
                                            juce::Rectangle<int> { knobCentreX, knobCentreY, knobSize, knobSize }),
             Quill::indexOf (Control::drive));
    addThreeWaySwitch (std::make_unique<Quill::ThreeWaySwitch> (makeStrip (3, 88, 88), juce::Rectangle<int> { leverX, leverY, 44, 44 }),
                       Quill::indexOf (Control::shape));
    // Called after both widgets exist. The widget tests expect the knob's drag style and
    // sensitivity to follow the settings file.
    applyStoredSettings();
}

} // namespace TestProduct
