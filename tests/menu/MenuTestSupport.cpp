/*
 * Provides the shared setup for the menu tests: a process-wide framework initialiser with a
 * lenient X error handler, a log that takes the place of the menu's desktop hooks, and a fixture
 * that points HOME and the XDG folders at a fresh temporary directory. The fixture owns every
 * processor and editor it makes; TearDown destroys the editors first, then the processors, then
 * runs the message loop briefly so that work left behind by the destroyed windows runs before the
 * temporary home is deleted.
 */
#include "MenuTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>

namespace MenuTest
{

namespace
{
// Ignores every error; the two pointers stand in for the display and the error event that Xlib
// passes.
int ignoreXError (void*, void*) { return 0; }

// A plug-in leaves X error handling to its host; without a window manager on the virtual display,
// the framework asks for window-manager atoms that don't exist, and Xlib's default handler would
// end the process. Hosts install a forgiving handler; so do we.
void installForgivingXErrorHandler()
{
    // Looked up at run time with dlopen, so the test binary does not link Xlib itself; if the
    // library or the symbol is missing, no handler is installed.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
} // namespace

void JuceEnvironment::SetUp()
{
    // The handler goes in before the GUI initialiser is created, so it is already in place for X
    // calls the framework makes from then on.
    installForgivingXErrorHandler();
    initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void DesktopLog::watch (Quill::Menu& menu)
{
    // toString (true) keeps any URL parameters in the recorded string.
    menu.openWebPage = [this] (const juce::URL& url) { webPages.push_back (url.toString (true)); };
    menu.openDocument = [this] (const juce::File& file) { documents.push_back (file); };
    menu.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) {
        messages.push_back ({ icon, title, message });
    };
}

void MenuFixture::SetUp()
{
    // Settings, documents and manuals are looked up in the user's folders; never touch the real ones.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ferrovox-menu-home", "");
    ASSERT_TRUE (home.createDirectory());
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    // System data folders resolve to one folder inside the temporary home, which the tests use as
    // the packaged install location.
    setenv ("XDG_DATA_DIRS", home.getChildFile ("system-share").getFullPathName().toRawUTF8(), 1);
    // Reset so that pixel bounds checked by the tests don't depend on a scale left by an earlier
    // test.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

void MenuFixture::TearDown()
{
    // Editors go before processors, because each editor was made from a processor the fixture
    // owns.
    editors.clear();
    processors.clear();
    // Lets work queued by the destroyed windows run before the scale reset and the deletion of the
    // home folder.
    runMessageLoop (20);
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    home.deleteRecursively();
}

Quill::FerrovoxProcessor& MenuFixture::makeProcessor()
{
    processors.push_back (std::make_unique<Quill::FerrovoxProcessor>());
    return *processors.back();
}

Quill::FerrovoxEditor& MenuFixture::makeEditor()
{
    auto& processor = makeProcessor();
    // The dynamic_cast gives the product editor type, whose menu is hooked to the log next.
    editors.emplace_back (dynamic_cast<Quill::FerrovoxEditor*> (processor.createEditor()));
    log.watch (editors.back()->getMenu());
    return *editors.back();
}

// Resets the matching slot instead of erasing it, so references to the other editors stay valid; a
// null slot matches no desktop component in the tests' window checks.
void MenuFixture::closeEditor (Quill::FerrovoxEditor& e)
{
    for (auto& owned : editors)
        if (owned.get() == &e)
            owned.reset();
}

void MenuFixture::runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The condition is checked before each 10 ms slice, so one that already holds returns true without
// running the loop; false comes back only once the millisecond counter has passed the deadline.
bool MenuFixture::runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runMessageLoop (10);
    }
    return true;
}

juce::File MenuFixture::settingsFile() const
{
    return home.getChildFile (".config/Quillmore/settings.json");
}

// A failed ASSERT ends only this helper; the calling test carries on.
void MenuFixture::writeSettings (const std::string& bytes) const
{
    settingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (settingsFile(), bytes));
}

} // namespace MenuTest
