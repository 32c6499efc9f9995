#pragma once

// What the host plays and automates while the editor is open, shared by the editor benchmarks so
// that their figures describe the same scenes.

#include "product/Processor.h"

#include <functional>
#include <vector>

namespace Quill::Bench
{

struct EditorScene
{
    const char* name;
    const char* what;
    std::function<void (FerrovoxProcessor&)> setUp;
    // Left channel sample at time t in seconds; both main channels get it.
    std::function<double (double)> signal;
    // The host writing parameters once per block, given the block's start time in seconds.
    std::function<void (FerrovoxProcessor&, double)> automate;
    // An empty window of the editor's size instead of the editor: what the framework's window
    // costs by itself.
    bool emptyWindow = false;
};

constexpr double editorSceneSampleRate = 48000.0;
constexpr int editorSceneBlockSize = 512;

std::vector<EditorScene> editorScenes();

// Processes one block of the scene's signal starting at the given time, in double precision as
// the benchmarks prepare the processor. The host's automation is the caller's: it runs on
// another thread in one benchmark than in the other.
void processSceneBlock (FerrovoxProcessor& processor, const EditorScene& scene, double start,
                        juce::AudioBuffer<double>& buffer);

// The settings file must not come from the user running the benchmark: a stored UI size would
// change how much there is to draw. Returns the temporary home, for the caller to delete.
juce::File useScratchHome();

} // namespace Quill::Bench
