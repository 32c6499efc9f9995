#pragma once

#include "product/Editor.h"
#include "product/Processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MenuTest
{

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override;
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// What a menu handed to the desktop instead of a browser, a viewer or a message box.
struct DesktopLog
{
    struct Message
    {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };

    std::vector<juce::String> webPages;
    std::vector<juce::File> documents;
    std::vector<Message> messages;

    void watch (Quill::Menu& menu);
};

// Processors and editors whose settings, documents and data folders live in a temporary home.
struct MenuFixture : ::testing::Test
{
    void SetUp() override;
    void TearDown() override;

    Quill::FerrovoxProcessor& makeProcessor();
    // An editor on a new processor; its desktop calls go to `log`.
    Quill::FerrovoxEditor& makeEditor();
    void closeEditor (Quill::FerrovoxEditor& e);
    void runMessageLoop (int milliseconds);
    // Runs the message loop until `condition` holds or `milliseconds` have passed; returns the condition.
    bool runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds = 3000);

    juce::File settingsFile() const;
    void writeSettings (const std::string& bytes) const;

    std::vector<std::unique_ptr<Quill::FerrovoxProcessor>> processors;
    std::vector<std::unique_ptr<Quill::FerrovoxEditor>> editors;
    DesktopLog log;
    juce::File home;
};

std::string readBytes (const juce::File& file);
bool writeBytes (const juce::File& file, const std::string& bytes);

// The file a default editor writes: three properties in the framework's multi-line layout.
std::string settingsJson (const char* knobMode, const char* sensitivity, const char* size);

// Names in a folder, hidden files included: a failed write must leave no temporary file behind.
std::vector<std::string> folderEntries (const juce::File& folder);

} // namespace MenuTest
