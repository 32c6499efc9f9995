// What an open editor costs per meter tick, without a window: the front panel in an offscreen
// host window (OffscreenWindow.h), on a processor playing the scene. Each benchmark iteration
// is one 41 ms tick of the editor's meter timer as the message thread lives it: the host's
// parameter writes of that stretch reach the controls, the timer callback runs, and what it all
// invalidated is painted. The audio of the stretch is processed with the clock stopped.
//
// The time is the message thread's CPU time per tick; "core_%" is that as a share of one core at
// the real tick rate of 1000 / 41 per second, the figure to hold below 1 %.
//
//     editor_offscreen_benchmark [Google Benchmark options] [--picture FILE]
// --picture writes the whole editor as the offscreen window paints it, for a person to look at.

#include "bench/editor/EditorScenes.h"
#include "bench/editor/OffscreenWindow.h"
#include "product/Editor.h"
#include "product/Processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace
{
using Quill::Bench::EditorScene;
using Quill::Bench::OffscreenWindow;

constexpr double sampleRate = Quill::Bench::editorSceneSampleRate;
constexpr int blockSize = Quill::Bench::editorSceneBlockSize;
constexpr double tickSeconds = Quill::BaseEditor::meterIntervalMs / 1000.0;
// Long enough for the needle to settle and the first full paint to be done.
constexpr int warmUpTicks = 100;
// 41 s of meter ticks: two sweeps of the automated knob.
constexpr int timedTicks = 1000;

// The processor, its editor in an offscreen window, and the scene's clock. The editor's own
// timer is stopped: the benchmark calls its callback on the ticks it times.
class OpenEditor
{
public:
    OpenEditor (const EditorScene& s, bool playAudio)
        : scene (s),
          audio (playAudio)
    {
        processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
        scene.setUp (processor);
        editor.reset (dynamic_cast<Quill::FerrovoxEditor*> (processor.createEditor()));
        editor->stopTimer();
        window = std::make_unique<OffscreenWindow> (*editor);
    }

    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }

    // The audio of the coming tick, block by block as a device plays it.
    void playTick()
    {
        const double end = (double) (tick + 1) * tickSeconds;
        for (; audio && blockStart (playedBlocks) < end; ++playedBlocks)
            Quill::Bench::processSceneBlock (processor, scene, blockStart (playedBlocks), buffer);
    }

    // What the message thread does in one tick: the host's writes of the tick's blocks reach
    // the controls through their attachments (at once here, as the message thread is the
    // caller; the framework's message that carries them in a host is left out), then the timer.
    void messageThreadTick (bool everything)
    {
        const double end = (double) (tick + 1) * tickSeconds;
        for (; scene.automate && blockStart (automatedBlocks) < end; ++automatedBlocks)
            scene.automate (processor, blockStart (automatedBlocks));
        editor->timerCallback();
        if (everything)
            window->invalidateEverything();
        window->renderInvalidRegion();
        ++tick;
    }

    OffscreenWindow::Drawn drawn() const { return window->drawn(); }
    OffscreenWindow& offscreenWindow() { return *window; }

private:
    static double blockStart (long long block) { return (double) (block * blockSize) / sampleRate; }

    const EditorScene& scene;
    const bool audio;
    Quill::FerrovoxProcessor processor;
    juce::AudioBuffer<double> buffer;
    std::unique_ptr<Quill::FerrovoxEditor> editor;
    std::unique_ptr<OffscreenWindow> window;
    long long tick = 0;
    long long playedBlocks = 0;
    long long automatedBlocks = 0;
};

// The message thread's own CPU time, read only around the audio: the benchmark's CPU column also
// holds the cost of stopping and restarting its clocks there, and on an idle tick that cost
// would be most of the figure.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Case
{
    EditorScene scene;
    // Whether the processor runs: off for the idle scene, where the transport is stopped.
    bool playAudio;
    // Everything is invalidated on each tick, as an editor without partial repaints would do.
    bool everything;
};

void meterTicks (benchmark::State& state, const Case& c)
{
    OpenEditor open (c.scene, c.playAudio);
    for (int i = 0; i < warmUpTicks; ++i)
    {
        open.playTick();
        open.messageThreadTick (c.everything);
    }
    const auto before = open.drawn();
    double cpuSeconds = 0.0;
    double start = threadCpuSeconds();

    for (auto _ : state)
    {
        if (c.playAudio)
        {
            cpuSeconds += threadCpuSeconds() - start;
            state.PauseTiming();
            open.playTick();
            state.ResumeTiming();
            start = threadCpuSeconds();
        }
        open.messageThreadTick (c.everything);
    }
    cpuSeconds += threadCpuSeconds() - start;

    const auto after = open.drawn();
    const double ticks = (double) state.iterations();
    state.counters["cpu_us/tick"] = 1.0e6 * cpuSeconds / ticks;
    state.counters["core_%"] = 100.0 * cpuSeconds / ticks / tickSeconds;
    state.counters["redraws/tick"] = (double) (after.redraws - before.redraws) / ticks;
    state.counters["px/tick"] = (double) (after.pixels - before.pixels) / ticks;
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    for (const auto& scene : Quill::Bench::editorScenes())
    {
        if (scene.emptyWindow)
            continue;
        const bool stopped = juce::String (scene.name) == "idle";
        list.push_back ({ scene, ! stopped, false });
        if (juce::String (scene.name) == "moving meter")
        {
            auto whole = scene;
            whole.name = "moving meter, whole editor";
            list.push_back ({ whole, true, true });
        }
    }
    return list;
}

bool savePicture (const juce::String& path)
{
    const auto scenes = Quill::Bench::editorScenes();
    const auto idle = std::find_if (scenes.begin(), scenes.end(), [] (const EditorScene& s) { return juce::String (s.name) == "idle"; });
    OpenEditor open (*idle, false);
    open.messageThreadTick (true);
    const auto& picture = open.offscreenWindow().lastPicture();
    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (picture, out);
}

std::string takePictureOption (int& argc, char** argv)
{
    std::string path;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--picture" && i + 1 < argc)
            path = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return path;
}
} // namespace

int main (int argc, char** argv)
{
    const auto picture = takePictureOption (argc, argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    // Nothing here needs a display. The framework falls back to :0 when none is named, so one
    // that does not exist is named instead.
    setenv ("DISPLAY", ":65000", 1);
    const auto home = Quill::Bench::useScratchHome();
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        if (! picture.empty())
        {
            status = savePicture (picture) ? 0 : 1;
        }
        else
        {
            static const auto all = cases();
            for (const auto& c : all)
                benchmark::RegisterBenchmark (c.scene.name, meterTicks, c)
                    ->Iterations (timedTicks)
                    ->Unit (benchmark::kMicrosecond);
            benchmark::RunSpecifiedBenchmarks();
        }
    }
    benchmark::Shutdown();
    home.deleteRecursively();
    return status;
}
