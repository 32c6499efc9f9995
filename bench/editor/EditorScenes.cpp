/*
 * Builds the scenes the editor benchmarks replay and the helpers that feed them. editorScenes
 * gives each scene a setup, a signal and an optional per-block automation. processSceneBlock turns
 * a scene's signal into one block at a given start time and runs the processor on it.
 * useScratchHome points HOME and XDG_CONFIG_HOME at a fresh temporary folder.
 */
#include "EditorScenes.h"

#include <cmath>
#include <cstdlib>

namespace Quill::Bench
{

namespace
{
void setChoice (FerrovoxProcessor& p, const char* id, int index)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    // convertTo0to1 maps the choice index into the parameter's normalised range, so the index
    // selects a choice whatever the number of choices.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}
} // namespace

std::vector<EditorScene> editorScenes()
{
    const auto silence = [] (double) { return 0.0; };
    return {
        { "empty window", "no editor: an empty window of the same size, silence in", [] (FerrovoxProcessor&) {}, silence, nullptr, true },
        { "idle", "transport stopped: silence in, needle at rest (GR)", [] (FerrovoxProcessor&) {}, silence, nullptr },
        { "moving meter", "VU on input, a tone swelling and fading every 1.4 s",
          [] (FerrovoxProcessor& p) { setChoice (p, "VU Mode", 0); },
          [] (double t) {
              // The level swings between 0.18 × 0.1 = 0.018 and 0.18 × 1.0 = 0.18 at 0.7 Hz, one
              // swell and fade every 1 / 0.7 ≈ 1.43 s.
              const double level = 0.18 * (0.55 + 0.45 * std::sin (2.0 * M_PI * 0.7 * t));
              return level * std::sin (2.0 * M_PI * 1000.0 * t);
          },
          nullptr },
        { "automated knob", "silence in, the host sweeping Thresh end to end every 20 s", [] (FerrovoxProcessor&) {}, silence,
          [] (FerrovoxProcessor& p, double t) {
              // The phase runs from 0 to 1 every 20 s, and 1 − |2·phase − 1| is a triangle: 0 at t
              // = 0, 1 at t = 10 s, and back to 0 at t = 20 s.
              const double phase = std::fmod (t / 20.0, 1.0);
              p.getValueTreeState().getParameter ("Thresh")->setValueNotifyingHost ((float) (1.0 - std::abs (2.0 * phase - 1.0)));
          } },
    };
}

void processSceneBlock (FerrovoxProcessor& processor, const EditorScene& scene, double start, juce::AudioBuffer<double>& buffer)
{
    // Clearing zeroes every channel, so any channel past the first two stays silent; the buffer
    // needs at least two channels for the writes below.
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Sample i lies i / 48000 s after the block start; for example, sample 480 of a block
        // starting at 1.0 s is read at 1.01 s.
        const double v = scene.signal (start + i / editorSceneSampleRate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

juce::File useScratchHome()
{
    // A nonexistent child is asked for, so a folder left behind by an earlier run is not reused.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ferrovox-bench-home", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}

} // namespace Quill::Bench
