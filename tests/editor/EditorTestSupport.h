#pragma once

#include "product/Editor.h"
#include "product/Processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace EditorTest
{

// One framework instance for the whole run, on the virtual display the tests are started with.
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// Mouse events delivered through a window's peer, as the windowing system would deliver them:
// the framework itself finds the component under the pointer, captures drags and counts
// double-clicks. Positions are in the window's own coordinates.
class Mouse
{
public:
    explicit Mouse (juce::Component& window);

    void moveTo (juce::Point<float> position);
    void press (juce::Point<float> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier);
    void dragTo (juce::Point<float> position);
    void release();

    // Each starts well after the previous gesture, so two calls never make a double-click.
    void click (juce::Point<float> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Point<float> position);
    void drag (juce::Point<float> from, juce::Point<float> to,
               juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier, int steps = 8);

private:
    void send (juce::Point<float> position, juce::ModifierKeys mods);

    juce::Component& window;
    juce::Point<float> last;
    juce::ModifierKeys buttons;
};

// A processor and its front panel, with the settings file kept inside a temporary home.
struct EditorFixture : ::testing::Test
{
    void SetUp() override;
    void TearDown() override;

    // Must come before makeEditor: the editor reads the file while it is built.
    void writeSettingsFile (const juce::String& text) const;

    Quill::FerrovoxEditor& makeEditor();
    // Puts the editor in a window of its own, which mouse events need.
    void showOnDesktop();
    Mouse mouse() { return Mouse (*editor); }

    juce::RangedAudioParameter& parameter (const char* id) const;
    float value (const char* id) const { return parameter (id).getValue(); }
    int choice (const char* id) const;
    void setParameter (const char* id, float normalised);
    void runMessageLoop (int milliseconds);
    juce::Image snapshot() const;

    template <typename Control>
    Control* control (const char* id) const
    {
        return dynamic_cast<Control*> (findById (id));
    }
    juce::Component* findById (const juce::String& id) const;
    Quill::Knob& knob (const char* id) const;
    Quill::Toggle& toggle (const char* id) const;
    Quill::ThreeWaySwitch& vuLever() const;
    Quill::ImageMeter& needle() const;
    // Centre of a child of the editor, in editor coordinates.
    juce::Point<float> centreOf (const juce::Component& c) const;
    bool aboutIsShown() const;

    // Audio for the processor: 512-sample blocks, both main channels alike.
    void prepare (double rate = 44100.0);
    void processSilence (double seconds);
    void processSine (float peak, double frequency, double seconds);

    std::unique_ptr<Quill::FerrovoxProcessor> processor;
    std::unique_ptr<Quill::FerrovoxEditor> editor;
    juce::File home;

private:
    double sampleRate = 44100.0;
    double sinePhase = 0.0;
};

// Output folder for pictures that a person looks at: <build>/test-output.
juce::File outputFolder();
bool savePng (const juce::Image& image, const juce::File& file);

// How far two pictures of the same size are apart. A pixel is off when one of its channels
// differs by more than 16. Over the whole panel one knob a frame away is a small fraction, so
// the pictures are also compared tile by tile.
struct PictureDifference
{
    static constexpr int tileSize = 32;

    bool sameSize = false;
    double meanAbsoluteDifference = 0.0; // per channel, the worst of the four
    double fractionOff = 0.0;
    double worstTileFractionOff = 0.0;
    juce::Point<int> worstTile; // its top-left corner

    bool isSmall() const
    {
        return sameSize && meanAbsoluteDifference < 1.0 && fractionOff <= 0.005 && worstTileFractionOff <= 0.01;
    }
    juce::String describe() const;
};
PictureDifference comparePictures (const juce::Image& a, const juce::Image& b);

// Compares with tests/editor/reference/<name>.png; FERROVOX_WRITE_REFERENCES=1 records it.
void expectMatchesReference (const juce::Image& picture, const juce::String& name);

// A filmstrip frame drawn into a picture of the given size the way the controls draw it.
juce::Image renderFrame (const juce::Image& strip, int frameCount, int frame, int width, int height);
// The frame of the strip that a control's own picture matches best, with how far it is off.
struct FrameMatch
{
    int frame = -1;
    double meanAbsoluteDifference = 0.0;
};
FrameMatch closestFrame (const juce::Image& picture, const juce::Image& strip, int frameCount);
juce::Image pictureOf (juce::Component& c);

} // namespace EditorTest
