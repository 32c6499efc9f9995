#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quill
{

// The LV2 host timed: one plug-in instance, fixed-size blocks, and the CPU time of the plug-in's
// run calls alone. Its first `channels` audio inputs that are not side-chains get the signal
// (optional ones too: some stereo plug-ins mark their right input optional), any other input
// silence. Settings are control input ports or parameters (patch messages on the control atom
// port) by symbol, URI or name; they reach the plug-in with the first block. Calls that can fail
// return an empty string on success, else a reason.
class PeerHost
{
public:
    PeerHost();
    ~PeerHost();

    std::string load (const std::string& uri, int channels);
    std::string set (const std::string& key, double value);
    std::string start (double sampleRate, int blockSize);

    // Processes `audio` (one vector per channel, all as long, a whole number of blocks) in place
    // and returns the CPU seconds the plug-in's run calls took.
    double process (std::vector<std::vector<float>>& audio);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Quill
