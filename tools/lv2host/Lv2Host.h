#pragma once

#include <cstdint>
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
    std::string uri;       // parameters only
    std::string valueType; // parameters only: the atom type of the value
    double defaultValue = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    bool hasRange = false;
    std::vector<std::pair<double, std::string>> scalePoints;
    unsigned portIndex = 0; // ports only
    double value = 0.0;     // what the plug-in gets: the default until set
    bool changed = false;   // parameters only: set, not yet sent
};

struct Lv2Port
{
    enum class Type
    {
        audio,
        cv,
        control,
        atom,
        other
    };

    Type type = Type::other;
    bool isInput = false;
    bool optional = false;
    bool sideChain = false;
    std::string symbol;
};

// A small offline LV2 host: loads one plug-in found on LV2_PATH (or the default LV2 folders),
// runs it in fixed-size blocks with the URID map, the block-length and sample-rate options and
// an atom port for parameter messages, and lets its user fill and read the audio ports. Every
// call that can fail returns an empty string on success, else a one-line reason.
class Lv2Host
{
public:
    Lv2Host();
    ~Lv2Host();

    std::string load (const std::string& pluginUri);

    const std::vector<Lv2Port>& getPorts() const;
    const std::vector<Lv2Control>& getControls() const;

    // `key` is a symbol, a parameter URI or a name; `text` a number or, for enumerations, a
    // scale point label. Changes reach the plug-in with the next block.
    std::string setControl (const std::string& key, const std::string& text);
    std::string setControl (const std::string& key, double value);

    std::string instantiate (double sampleRate, int blockSize);
    bool isRunning() const;
    double getSampleRate() const;
    int getBlockSize() const;

    // Audio inputs and outputs that are neither side-chains nor optional, by port index.
    const std::vector<std::uint32_t>& getMainInputs() const;
    const std::vector<std::uint32_t>& getMainOutputs() const;

    // The block-long buffer of an audio or CV port, once running.
    float* getAudioBuffer (std::uint32_t port);

    // Hands the plug-in the control values and parameter messages set since the last block.
    std::string prepareBlock();
    // One block; prepareBlock() must come first.
    void run();
    std::string runBlock();

    bool hasLatencyPort() const;
    // The latency the plug-in reported after its last run, or -1 for a value that is no number.
    int getLatency() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Quill
