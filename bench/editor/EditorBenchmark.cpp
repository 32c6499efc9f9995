// What an open editor costs: the front panel in a real window on an X display (a virtual one in
// practice), its 41 ms meter timer running, while an audio thread paced like a 48 kHz device with
// 512-sample blocks runs the processor. Each scene runs for a stretch of wall-clock time; the
// editor's cost is the CPU time of every thread of the process but the audio thread, as a share
// of one core.
//
//     editor_benchmark [--seconds N] [--repeat N] [--scene NAME]     (on a display: tools/bench/run_editor.sh)

#include "bench/RunOptions.h"
#include "bench/editor/EditorScenes.h"
#include "product/Editor.h"
#include "product/Processor.h"
#include "tests/editor/VirtualDisplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace juce
{
// The framework's Linux message loop step (juce_linux_Messaging.cpp): dispatches one event or
// waits in poll() for one.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = Quill::Bench::editorSceneSampleRate;
constexpr int blockSize = Quill::Bench::editorSceneBlockSize;
constexpr int warmUpMilliseconds = 1500;
constexpr const char* audioThreadName = "device audio";

// CPU time of every thread of a process, summed by thread name, from the scheduler's own
// accounting (/proc/PID/task/TID/schedstat, nanoseconds on the CPU).
using ThreadTimes = std::map<std::string, double>;

ThreadTimes threadSeconds (const std::string& pid)
{
    ThreadTimes times;
    for (const auto& task : juce::File ("/proc/" + pid + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = task.getChildFile ("comm").loadFileAsString().trim().toStdString();
        std::ifstream schedstat (task.getChildFile ("schedstat").getFullPathName().toStdString());
        double nanoseconds = 0.0;
        if (schedstat >> nanoseconds)
            times[name] += 1.0e-9 * nanoseconds;
    }
    return times;
}

ThreadTimes difference (const ThreadTimes& after, const ThreadTimes& before)
{
    ThreadTimes d;
    for (const auto& [name, seconds] : after)
    {
        const auto it = before.find (name);
        d[name] = seconds - (it != before.end() ? it->second : 0.0);
    }
    return d;
}

double total (const ThreadTimes& times)
{
    double sum = 0.0;
    for (const auto& entry : times)
        sum += entry.second;
    return sum;
}

// The X server is the other half of drawing: it receives every redrawn pixel. Found as the Xvfb
// that the same script started beside this program (tools/virtual-display/run-on-virtual-display.sh or xvfb-run).
std::string findXServer()
{
    const auto parent = std::to_string (getppid());
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream stat (entry.getChildFile ("stat").getFullPathName().toStdString());
        std::string pid, name, state, parentPid;
        if (stat >> pid >> name >> state >> parentPid && name == "(Xvfb)" && parentPid == parent)
            return pid;
    }
    return {};
}

// Lies over the whole editor and draws nothing: every region the window redraws passes through
// its paint, so it sees what was redrawn and how often.
class RedrawCounter final : public juce::Component
{
public:
    RedrawCounter()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        area += (double) g.getClipBounds().getWidth() * (double) g.getClipBounds().getHeight();
    }

    void reset()
    {
        paints = 0;
        area = 0.0;
    }

    int paints = 0;
    double area = 0.0;
};

using Scene = Quill::Bench::EditorScene;

class EmptyWindow final : public juce::Component
{
public:
    explicit EmptyWindow (juce::Rectangle<int> bounds)
    {
        setOpaque (true);
        setBounds (bounds);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// A device's audio thread: one block every 512 / 48000 s, on time, with no catching up.
class AudioThread
{
public:
    AudioThread (Quill::FerrovoxProcessor& p, const Scene& s) : processor (p), scene (s)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), audioThreadName);
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<double> buffer (channels, blockSize);
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        for (long long block = 0; running; ++block)
        {
            const double start = (double) (block * blockSize) / sampleRate;
            if (scene.automate)
                scene.automate (processor, start);
            Quill::Bench::processSceneBlock (processor, scene, start, buffer);

            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    Quill::FerrovoxProcessor& processor;
    const Scene& scene;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Result
{
    double wallSeconds = 0.0;
    ThreadTimes editorThreads; // every thread but the audio thread
    double serverCpuSeconds = -1.0;
    int paints = 0;
    double redrawnArea = 0.0;

    double percent (double cpu) const { return 100.0 * cpu / wallSeconds; }
};

// The framework's timed loop polls every millisecond, which would be the main cost here; a host
// (and the framework's own application loop) sleeps in poll() until an event comes. This runs
// the same loop as the latter, until the deadline.
void runMessageLoop (int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    juce::Timer::callAfterDelay (milliseconds, [] {}); // wakes the loop at the deadline
    while (std::chrono::steady_clock::now() < deadline)
        juce::dispatchNextMessageOnSystemQueue (false);
}

Result measure (const Scene& scene, double seconds, const std::string& server)
{
    Quill::FerrovoxProcessor processor;
    processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    processor.prepareToPlay (sampleRate, blockSize);
    scene.setUp (processor);

    std::unique_ptr<juce::Component> window (processor.createEditor());
    if (scene.emptyWindow)
        window = std::make_unique<EmptyWindow> (window->getBounds());
    RedrawCounter counter;
    counter.setBounds (window->getLocalBounds());
    window->addAndMakeVisible (counter);
    window->addToDesktop (0);
    window->setVisible (true);

    Result result;
    {
        AudioThread audio (processor, scene);
        // The first full paint and the needle settling are not what an open editor costs.
        runMessageLoop (warmUpMilliseconds);
        counter.reset();

        const auto wallStart = std::chrono::steady_clock::now();
        const auto threadsStart = threadSeconds ("self");
        const double serverStart = server.empty() ? 0.0 : total (threadSeconds (server));

        runMessageLoop ((int) (seconds * 1000.0));

        result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
        result.editorThreads = difference (threadSeconds ("self"), threadsStart);
        result.editorThreads.erase (audioThreadName);
        if (! server.empty())
            result.serverCpuSeconds = total (threadSeconds (server)) - serverStart;
        result.paints = counter.paints;
        result.redrawnArea = counter.area;
    }

    window->removeChildComponent (&counter);
    window.reset();
    runMessageLoop (50);
    return result;
}

// Other work on a shared machine only ever adds to a run's figures: the median run of a scene is
// reported, whole, so its columns stay consistent with each other.
Result median (std::vector<Result> runs)
{
    std::sort (runs.begin(), runs.end(), [] (const Result& a, const Result& b) {
        return total (a.editorThreads) / a.wallSeconds < total (b.editorThreads) / b.wallSeconds;
    });
    return runs[runs.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = Quill::Bench::parseRunOptions (argc, argv, { 10.0, 3, {} }, "--scene", "editor_benchmark [--seconds N] [--repeat N] [--scene NAME]");
    const double seconds = options.seconds;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cerr << "editor_benchmark needs an X display; tools/bench/run_editor.sh starts a virtual one\n";
        return 2;
    }

    const auto home = Quill::Bench::useScratchHome();
    EditorTest::prepareVirtualDisplay();
    const auto server = findXServer();
    std::vector<std::pair<Scene, Result>> results;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        for (const auto& scene : Quill::Bench::editorScenes())
        {
            if (! options.text.empty() && options.text != scene.name)
                continue;
            std::vector<Result> runs;
            for (int i = 0; i < options.repeat; ++i)
            {
                std::cerr << "measuring '" << scene.name << "' for " << seconds << " s, run " << i + 1 << "\n";
                runs.push_back (measure (scene, seconds, server));
            }
            results.emplace_back (scene, median (runs));
        }
    }
    EditorTest::releaseVirtualDisplay();
    home.deleteRecursively();

    std::cout << "| scene | editor CPU, % of one core | X server CPU, % of one core | redraws per second | redrawn pixels per second | what plays |\n"
              << "| --- | --- | --- | --- | --- | --- |\n";
    for (const auto& [scene, r] : results)
        std::cout << "| " << scene.name << " | " << Quill::Bench::fixed (r.percent (total (r.editorThreads)), 2) << " | "
                  << (r.serverCpuSeconds >= 0.0 ? Quill::Bench::fixed (r.percent (r.serverCpuSeconds), 2) : std::string ("n/a")) << " | "
                  << Quill::Bench::fixed (r.paints / r.wallSeconds, 1) << " | " << Quill::Bench::fixed (r.redrawnArea / r.wallSeconds, 0) << " | "
                  << scene.what << " |\n";
    std::cout << "\nEditor CPU by thread, % of one core:\n\n";
    for (const auto& [scene, r] : results)
    {
        std::cout << "- " << scene.name << ":";
        for (const auto& [name, cpu] : r.editorThreads)
            if (cpu > 0.0)
                std::cout << " " << name << " " << Quill::Bench::fixed (r.percent (cpu), 2) << ";";
        std::cout << "\n";
    }
    std::cout << "\nEach scene: the median of " << options.repeat << " runs of " << Quill::Bench::fixed (seconds, 0) << " s of wall-clock time ("
              << (int) std::lround (seconds * 1000.0 / Quill::BaseEditor::meterIntervalMs) << " meter ticks) after "
              << Quill::Bench::fixed (warmUpMilliseconds / 1000.0, 1) << " s of warm-up, at UI size m (scale 1).\n";
    return 0;
}
