#pragma once

#include "product/Editor.h"
#include "product/Processor.h"

#include <gtest/gtest.h>

#include <memory>

namespace EditorTest
{

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override;
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// A processor and its front panel, with the settings file kept inside a temporary home.
struct EditorFixture : ::testing::Test
{
    void SetUp() override;
    void TearDown() override;

    Quill::FerrovoxEditor& makeEditor();
    juce::RangedAudioParameter& parameter (const char* id) const;
    void setParameter (const char* id, float normalised);
    void runMessageLoop (int milliseconds);
    juce::Image snapshot() const;

    template <typename Control>
    Control* control (const char* id) const
    {
        return dynamic_cast<Control*> (findById (id));
    }
    juce::Component* findById (const juce::String& id) const;

    std::unique_ptr<Quill::FerrovoxProcessor> processor;
    std::unique_ptr<Quill::FerrovoxEditor> editor;
    juce::File home;
};

// Output folder for pictures that a person looks at: <build>/test-output.
juce::File outputFolder();
bool savePng (const juce::Image& image, const juce::File& file);

} // namespace EditorTest
