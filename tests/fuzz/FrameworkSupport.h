#pragma once

#include <juce_events/juce_events.h>

namespace Quill::Fuzz
{

// The parameter state runs a timer, which needs a message manager; no display is opened. Kept
// for the whole run: the fuzzer never returns from its loop to tear it down.
inline void startFramework()
{
    static const juce::ScopedJuceInitialiser_GUI* const framework = new juce::ScopedJuceInitialiser_GUI();
    (void) framework;
}

} // namespace Quill::Fuzz
