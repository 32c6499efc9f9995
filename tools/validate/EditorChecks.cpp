// The editor in real windows: before preparation, while audio runs, while states arrive from
// another thread.

#include "AudioThread.h"
#include "Checks.h"
#include "WindowManagerAtoms.h"

namespace Quill::Validate::Checks
{

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int editorCycles = 16;
constexpr int statesSet = 24;

// Through LV2 the framework's window embedding (7.0.5, on the host's side) answers a
// ConfigureNotify of the plug-in's window with a message that points at itself; an embedding
// destroyed before that message arrives takes the host down, whatever the plug-in does. Through
// LV2 the editors are therefore made and closed but not put in windows.
bool windowsAreSafe (const CheckContext& context)
{
    return context.host.getFormat() != Format::lv2;
}

void requireEditorSupport (CheckContext& context, juce::AudioPluginInstance& plugin)
{
    if (context.options.skipEditor)
        throw CheckSkipped ("--skip-editor");
    if (! createWindowManagerAtoms() || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        throw CheckFailure ("no X display to open the editor on (DISPLAY=" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", "").toStdString()
                            + "); run on a display, under Xvfb, or pass --skip-editor");
    if (! plugin.hasEditor())
        throw CheckSkipped ("the plug-in has no editor");
    if (! windowsAreSafe (context))
        context.note ("editors made and closed but not shown in windows (see --help)");
}

int hostWindows() { return juce::Desktop::getInstance().getNumComponents(); }

// Opens the editor as a host does, in a window or only created, lets the message loop run, and
// closes it again.
void openAndClose (juce::AudioPluginInstance& plugin, bool inWindow, int loopMilliseconds, const std::string& when)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    require (editor != nullptr, "no editor was made " + when);
    require (plugin.getActiveEditor() == editor.get(), "the plug-in does not know its open editor " + when);
    if (inWindow)
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        require (editor->getPeer() != nullptr, "the editor got no window " + when);
    }
    pumpMessages (loopMilliseconds);
    require (editor->getWidth() > 0 && editor->getHeight() > 0,
             "the editor is " + std::to_string (editor->getWidth()) + " x " + std::to_string (editor->getHeight()) + " " + when);
    editor.reset();
    pumpMessages (1);
    require (plugin.getActiveEditor() == nullptr, "the plug-in still reports an editor after it closed " + when);
}

void requireStillWorks (juce::AudioPluginInstance& plugin, std::mt19937& rng)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    require (state.getSize() > 0, "afterwards the plug-in saves an empty state");
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), block);
    fillInput (plugin, buffer, Signal::noise, 0, rate, rng);
    process (plugin, buffer);
    if (const auto bad = findBadOutput (plugin, buffer, true))
        throw CheckFailure (*bad + " afterwards");
}

AudioThread::Settings automatedNoise (unsigned seed)
{
    AudioThread::Settings settings;
    settings.blockSize = block;
    settings.automate = true;
    settings.paced = true;
    settings.seed = seed;
    return settings;
}
} // namespace

void editorBeforePrepare (CheckContext& context)
{
    auto plugin = context.create();
    requireEditorSupport (context, *plugin);
    const int windows = hostWindows();
    openAndClose (*plugin, windowsAreSafe (context), 300, "before any preparation");
    require (hostWindows() == windows, "a window outlived the editor");
    prepare (*plugin, rate, block);
    requireStillWorks (*plugin, context.rng);
}

void editorWhileProcessing (CheckContext& context)
{
    auto plugin = context.create();
    requireEditorSupport (context, *plugin);
    prepare (*plugin, rate, block);
    const int windows = hostWindows();
    int cyclesWithAudio = 0;
    {
        AudioThread audio (*plugin, automatedNoise (context.options.seed));
        for (int cycle = 0; cycle < editorCycles; ++cycle)
        {
            const auto before = audio.blocks();
            // Every other one becomes a real window; the rest are only made and destroyed.
            const bool inWindow = cycle % 2 == 0 && windowsAreSafe (context);
            openAndClose (*plugin, inWindow, inWindow ? 40 : 5, "in cycle " + std::to_string (cycle));
            require (hostWindows() == windows, "a window outlived the editor in cycle " + std::to_string (cycle));
            cyclesWithAudio += audio.blocks() > before ? 1 : 0;
        }
        audio.stop();
        const auto problem = audio.firstProblem();
        require (problem.empty(), problem);
        context.note (std::to_string (editorCycles) + " editors during " + std::to_string (audio.blocks()) + " blocks");
    }
    require (cyclesWithAudio >= editorCycles / 2, "audio ran during only " + std::to_string (cyclesWithAudio) + " of "
                                                      + std::to_string (editorCycles) + " editor cycles");
    requireStillWorks (*plugin, context.rng);
}

void editorStateFromThread (CheckContext& context)
{
    auto plugin = context.create();
    requireEditorSupport (context, *plugin);
    prepare (*plugin, rate, block);

    // States to restore: the plug-in's own, saved after random settings.
    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 4; ++i)
    {
        randomiseParameters (automatableParameters (*plugin), context.rng, true);
        settleLatency (*plugin, block);
        plugin->getStateInformation (states.emplace_back());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    require (editor != nullptr, "no editor was made");
    if (windowsAreSafe (context))
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    pumpMessages (50);

    std::atomic<int> restored { 0 };
    {
        AudioThread audio (*plugin, automatedNoise (context.options.seed));
        // A host restoring from a loader thread holds the message thread's lock meanwhile, as
        // the framework's own VST3 host does.
        std::thread loader ([&] {
            for (int i = 0; i < statesSet; ++i)
            {
                const juce::MessageManagerLock lock;
                const auto& state = states[(size_t) i % states.size()];
                plugin->setStateInformation (state.getData(), (int) state.getSize());
                ++restored;
            }
        });
        // The loader needs the message loop to grant it the lock.
        while (restored < statesSet)
            pumpMessages (5);
        loader.join();
        pumpMessages (50);
        audio.stop();
        const auto problem = audio.firstProblem();
        require (problem.empty(), problem);
    }
    editor.reset();
    pumpMessages (5);
    requireStillWorks (*plugin, context.rng);
    context.note (std::to_string (statesSet) + " states set from another thread with the editor open and audio running");
}

} // namespace Quill::Validate::Checks
