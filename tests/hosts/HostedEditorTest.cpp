// The VST3's and the CLAP's editors as a DAW opens and closes them: through the hosting layer, on
// a real X display, while another thread keeps processing audio and automating every parameter.
// FERROVOX_EDITOR_CYCLES sets how many times the editor opens (fewer under valgrind), and
// FERROVOX_AUDIO_PAUSE_US paces the audio thread like a real device would: under valgrind,
// which runs one thread at a time, an unpaced loop starves the message thread.

#include "HostTestSupport.h"
#include "XWindowTree.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace Quill::HostTest;

namespace
{
int editorCycles()
{
    if (const char* text = std::getenv ("FERROVOX_EDITOR_CYCLES"))
        return juce::jmax (1, std::atoi (text));
    return 200;
}

int audioPauseMicroseconds()
{
    if (const char* text = std::getenv ("FERROVOX_AUDIO_PAUSE_US"))
        return juce::jmax (0, std::atoi (text));
    return 0;
}

// The host side's own windows: each open editor is one, and none may outlive its editor.
int hostWindows() { return juce::Desktop::getInstance().getNumComponents(); }

// What the panel looks like to the host once it is open.
struct ShownEditor
{
    int width = 0;
    int height = 0;
    bool onDesktop = false;
    int windowsInside = 0; // the plug-in's own, embedded in the host's window
};

// The panel's size, as the plug-in reports it to the host.
constexpr int panelWidth = 1280;
constexpr int panelHeight = 379;

// Opens the editor the way a host does, optionally in a real window, lets the message loop run
// for a while, and closes it again.
ShownEditor openAndClose (juce::AudioPluginInstance& plugin, bool inWindow, int loopMilliseconds)
{
    ShownEditor shown;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
    {
        ADD_FAILURE() << "the plug-in gave no editor";
        return shown;
    }
    EXPECT_EQ (plugin.getActiveEditor(), editor.get());

    if (inWindow)
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        shown.onDesktop = editor->isOnDesktop() && editor->getPeer() != nullptr;
    }
    pumpMessages (loopMilliseconds);
    shown.width = editor->getWidth();
    shown.height = editor->getHeight();
    if (auto* peer = editor->getPeer())
        shown.windowsInside = windowsInside ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    editor.reset();
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
    return shown;
}

// Processes noise block after block, every block moving one parameter as host automation does,
// until told to stop; remembers whether any output sample was not a finite number.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p)
        : plugin (p), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    juce::int64 blocks() const { return processed.load(); }
    juce::int64 badBlocks() const { return notFinite.load(); }

private:
    void run()
    {
        auto buffer = makeBuffer<float> (plugin, blockSize);
        const auto& parameters = plugin.getParameters();
        juce::Random random (7);
        juce::MidiBuffer midi;
        const int pause = audioPauseMicroseconds();

        for (juce::int64 block = 0; ! stopping; ++block)
        {
            if (! parameters.isEmpty())
                parameters[(int) (block % parameters.size())]->setValue (random.nextFloat());

            fillNoise (buffer, 2, block);
            // The side-chain input carries its own signal.
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, buffer, ch - 2, 0, blockSize);
            plugin.processBlock (buffer, midi);

            if (! allFinite (buffer))
                ++notFinite;
            ++processed;

            if (pause > 0)
                std::this_thread::sleep_for (std::chrono::microseconds (pause));
        }
    }

    static bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                if (! std::isfinite (buffer.getSample (ch, n)))
                    return false;
        return true;
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stopping { false };
    std::atomic<juce::int64> processed { 0 }, notFinite { 0 };
    std::thread thread;
};

// The plug-in still does its work: it saves its state and processes a block of finite audio.
void expectPluginAnswers (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
    const auto xml = juce::parseXML (savedPluginXml (plugin));
    ASSERT_NE (xml, nullptr) << "no plug-in state inside the host's";
    EXPECT_GT (xml->getNumChildElements(), 0);

    auto buffer = makeBuffer<float> (plugin, blockSize);
    fillNoise (buffer, 2, 99);
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto range = buffer.findMinMax (ch, 0, blockSize);
        ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }
    EXPECT_GT (peak, 0.0f);
}
} // namespace

// ---------------------------------------------------------------------------------------------

class HostedEditor : public ::testing::TestWithParam<Format>
{
};

TEST_P (HostedEditor, OpensInAWindowBeforeAnyPreparation)
{
    const auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    const int windowsBefore = hostWindows();

    const auto shown = openAndClose (*plugin, true, 300);
    EXPECT_TRUE (shown.onDesktop);
    EXPECT_EQ (shown.width, panelWidth);
    EXPECT_EQ (shown.height, panelHeight);
    // The host's embedding window and the plug-in's own window inside it.
    EXPECT_GE (shown.windowsInside, 2);
    EXPECT_EQ (hostWindows(), windowsBefore);

    plugin->prepareToPlay (sampleRate, blockSize);
    pumpMessages();
    expectPluginAnswers (*plugin);
}

TEST_P (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    const auto plugin = loadPlugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const int cycles = editorCycles();
    const int windowsBefore = hostWindows();

    // The first one opens before the plug-in is prepared, the rest while audio runs.
    openAndClose (*plugin, true, 50);
    plugin->prepareToPlay (sampleRate, blockSize);
    pumpMessages();

    int cyclesWithAudio = 0;
    int cyclesInWindow = 0;
    {
        AudioThread audio (*plugin);
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            // Every other one becomes a real window, attached and painted; the rest are only made.
            const bool inWindow = cycle % 2 == 0;
            const auto blocksBefore = audio.blocks();
            const auto shown = openAndClose (*plugin, inWindow, inWindow ? 30 : 5);
            EXPECT_EQ (shown.width, panelWidth) << "cycle " << cycle;
            EXPECT_EQ (shown.height, panelHeight) << "cycle " << cycle;
            if (inWindow && shown.onDesktop && shown.windowsInside >= 2)
                ++cyclesInWindow;
            if (audio.blocks() > blocksBefore)
                ++cyclesWithAudio;
            ASSERT_EQ (hostWindows(), windowsBefore) << "cycle " << cycle;
            if (::testing::Test::HasFailure())
                break;
        }
        audio.stop();
        EXPECT_EQ (audio.badBlocks(), 0) << "of " << audio.blocks() << " blocks";
        std::cout << cycles << " editors opened and closed during " << audio.blocks() << " blocks of audio\n";
    }

    EXPECT_EQ (cyclesInWindow, (cycles + 1) / 2);
    // The two threads really overlapped.
    EXPECT_GE (cyclesWithAudio, cycles / 2);

    pumpMessages (100);
    expectPluginAnswers (*plugin);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::clap),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
