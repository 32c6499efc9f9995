#pragma once

// Tests look at the processor's private flags and values through this probe alone; everything
// else they learn through the processor's own interface.

#include "shared/base_processor/BaseProcessor.h"

#include <atomic>
#include <type_traits>

namespace Quill
{

struct BaseProcessorProbe
{
    // Written by the audio thread and by the host's other threads.
    static_assert (std::is_same_v<decltype (BaseProcessor::ignoreNextProgramChange), std::atomic<bool>>);
    static_assert (std::is_same_v<decltype (BaseProcessor::forceParameterUpdate), std::atomic<bool>>);

    static bool ignoresNextProgramChange (const BaseProcessor& p) { return p.ignoreNextProgramChange.load(); }
    static bool forcesParameterUpdate (const BaseProcessor& p) { return p.forceParameterUpdate.load(); }

    // Where the processor reads a parameter each block, and what it last sent the engine.
    static const std::atomic<float>* parameterValue (const BaseProcessor& p, int index) { return p.parameterValues[(size_t) index]; }
    static float lastSentValue (const BaseProcessor& p, int index) { return p.lastParameterValues[(size_t) index]; }
};

} // namespace Quill
