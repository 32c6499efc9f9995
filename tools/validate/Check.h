#pragma once

// What a check is, and what it is given to work with.

#include "Hosting.h"
#include "Options.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quill::Validate
{

// Thrown by a check that found a fault; the message is the reason printed after its name.
struct CheckFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Thrown by a check that cannot run here; the message says why.
struct CheckSkipped : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

inline void require (bool condition, const std::string& reason)
{
    if (! condition)
        throw CheckFailure (reason);
}

class CheckContext
{
public:
    CheckContext (PluginHost& h, const Options& o, const std::string& checkName);

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        return host.create (sampleRate, blockSize);
    }

    // A figure or remark printed under the check's result line.
    void note (const std::string& text) { notes.push_back (text); }

    float uniform() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng); }
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); }

    PluginHost& host;
    const Options& options;
    // Seeded from the run's seed and the check's name: a check draws the same values whether
    // it runs alone or among the others.
    std::mt19937 rng;
    std::vector<std::string> notes;
};

struct Check
{
    const char* name;
    const char* description;
    void (*run) (CheckContext&);
    bool opensEditor = false;
};

// Every check, in the order they run.
const std::vector<Check>& allChecks();

} // namespace Quill::Validate
