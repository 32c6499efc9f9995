#include "EditorTestSupport.h"

namespace EditorTest
{

void JuceEnvironment::SetUp()
{
    initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void EditorFixture::SetUp()
{
    // Settings live in the user's application-data folder; never touch the real one.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ferrovox-home", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    processor = std::make_unique<Quill::FerrovoxProcessor>();
}

void EditorFixture::TearDown()
{
    editor.reset();
    processor.reset();
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    home.deleteRecursively();
}

Quill::FerrovoxEditor& EditorFixture::makeEditor()
{
    editor.reset (dynamic_cast<Quill::FerrovoxEditor*> (processor->createEditor()));
    return *editor;
}

juce::RangedAudioParameter& EditorFixture::parameter (const char* id) const
{
    return *processor->valueTreeState.getParameter (id);
}

void EditorFixture::setParameter (const char* id, float normalised)
{
    parameter (id).setValueNotifyingHost (normalised);
    runMessageLoop (50);
}

void EditorFixture::runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Image EditorFixture::snapshot() const
{
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

juce::Component* EditorFixture::findById (const juce::String& id) const
{
    for (auto* child : editor->getChildren())
        if (child->getComponentID() == id)
            return child;
    return nullptr;
}

juce::File outputFolder()
{
    auto folder = juce::File (FERROVOX_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

} // namespace EditorTest
