#pragma once

#include "Hosting.h"
#include "Options.h"

#include <stdexcept>

namespace Quill::Validate
{

struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Renders a file through the hosted plug-in into a 32-bit float WAV file of the same length,
// the reported latency removed.
void render (PluginHost& host, const Options& options);

// Loads the plug-in, processes a block and closes it; throws when that fails.
void openOnce (PluginHost& host);

} // namespace Quill::Validate
