#pragma once

#include "Wav.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Quill
{

// One value a user can set: a control input port, or a parameter the plug-in accepts through
// patch messages on its control atom port.
struct Lv2Control
{
    enum class Kind
    {
        port,
        parameter
    };

    Kind kind = Kind::port;
    std::string symbol;
    std::string name;
    std::string uri;        // parameters only
    std::string valueType;  // parameters only: the atom type of the value
    double defaultValue = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    bool hasRange = false;
    std::vector<std::pair<double, std::string>> scalePoints;
    unsigned portIndex = 0; // ports only
    double value = 0.0;     // what the plug-in gets: the default until set
    bool changed = false;   // parameters only: set, not yet sent
};

// Loads one LV2 effect plug-in found on LV2_PATH (or the default LV2 folders) and runs audio
// through it offline, one fixed-size block after another. Every call that can fail returns an
// empty string on success, else a one-line reason.
class Lv2Renderer
{
public:
    Lv2Renderer();
    ~Lv2Renderer();

    std::string load (const std::string& pluginUri);

    const std::vector<Lv2Control>& getControls() const;

    // `key` is a symbol, a parameter URI or a name; `text` a number or, for enumerations, a
    // scale point label.
    std::string setControl (const std::string& key, const std::string& text);

    std::string instantiate (double sampleRate, int blockSize);

    int getNumMainInputs() const;
    int getNumMainOutputs() const;

    // Runs `input` through the plug-in. The output has the plug-in's main output channels and the
    // input's length; with `compensate` the reported latency is removed from its start.
    std::string render (const AudioData& input, AudioData& output, bool compensate);

    // Runs one block of silence, which makes a plug-in publish values such as its latency.
    std::string runSilentBlock();

    bool hasLatencyPort() const;
    int getLatency() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Quill
