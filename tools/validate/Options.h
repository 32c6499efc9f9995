#pragma once

// The command line of quill-validate.

#include "CommandLine.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quill::Validate
{

using UsageError = CommandLine::UsageError;

constexpr int maxBlockSize = 65536;

enum class Mode
{
    validate,
    render,
    openOnce,
    listChecks,
    help
};

struct ParameterSetting
{
    std::string name;
    float normalisedValue = 0.0f;
};

struct Options
{
    Mode mode = Mode::validate;
    std::string bundle;
    std::string pluginId; // an LV2 plug-in's URI, a CLAP's ID, or the name of one plug-in in a VST3 bundle

    // Validation
    unsigned seed = 20240611u;
    std::vector<std::string> only;
    bool skipEditor = false;
    int latency = 32;
    std::optional<int> allowedAllocationsPerBlock;

    // Rendering
    std::string inputPath;
    std::string outputPath;
    std::vector<ParameterSetting> settings;
    int blockSize = 512;
    bool doublePrecision = false;
};

Options parseCommandLine (const std::vector<std::string>& arguments);

std::string usageText();

} // namespace Quill::Validate
