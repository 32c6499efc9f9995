#pragma once

#include "product/Editor.h"
#include "product/Processor.h"
#include "shared/tests/FileSupport.h"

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

// Files as bytes and the settings file's layout: the library's own test helpers.
using QuillTest::folderEntries;
using QuillTest::readBytes;
using QuillTest::settingsJson;
using QuillTest::writeBytes;

} // namespace MenuTest
