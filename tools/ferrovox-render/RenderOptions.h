#pragma once

#include "CommandLine.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quill::Render
{

// A mistake in the command line itself: the caller exits with status 2.
using UsageError = CommandLine::UsageError;

// A failure while doing the work (files, formats, writing): the caller exits with status 1.
struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Precision
{
    singlePrecision,
    doublePrecision
};

// One --set or --set-normalised, kept in command-line order.
struct ParameterSetting
{
    std::string name;
    std::string value;
    bool normalised = false;
};

struct RenderOptions
{
    bool showHelp = false;
    bool showVersion = false;
    bool listParameters = false;
    bool quiet = false;
    bool compensateLatency = true;

    // One file: INPUT OUTPUT.
    std::string inputPath;
    std::string outputPath;
    // Several: INPUT... --output-dir DIR, rendered on `jobs` threads (0: one per core).
    std::vector<std::string> batchInputs;
    std::string outputDirectory;
    int jobs = 0;

    std::string sidechainPath;
    std::string statePath;
    std::string saveStatePath;

    std::optional<int> program;
    std::vector<ParameterSetting> settings;

    Precision precision = Precision::doublePrecision;
    int outputChannels = 0; // 0: as many as the input has
    int blockSize = 512;
    int bits = 32;

    bool rendersAudio() const { return ! inputPath.empty(); }
    bool rendersBatch() const { return ! outputDirectory.empty(); }
};

constexpr int maxBlockSize = 65536;
constexpr int maxJobs = 64;

// Throws UsageError with a one-line message.
RenderOptions parseCommandLine (const std::vector<std::string>& arguments);

std::string usageText();

} // namespace Quill::Render
