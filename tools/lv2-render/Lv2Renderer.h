#pragma once

#include "AudioFile.h"
#include "Lv2Host.h"

#include <string>

namespace Quill
{

// Runs audio files through an LV2 effect offline: the input on the plug-in's main inputs (a mono
// input on each of them), block after block.
class Lv2Renderer : public Lv2Host
{
public:
    // The output has the plug-in's main output channels and the input's length; with
    // `compensate` the reported latency is removed from its start. Returns an empty string on
    // success, else a one-line reason.
    std::string render (const AudioData& input, AudioData& output, bool compensate);

    // One block of silence, which makes a plug-in publish values such as its latency.
    std::string runSilentBlock();
};

} // namespace Quill
