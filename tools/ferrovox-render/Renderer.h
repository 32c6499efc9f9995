#pragma once

#include "RenderOptions.h"

#include <iosfwd>

namespace Quill::Render
{

// Does everything the options ask for. Throws UsageError or RenderError; progress and warnings
// go to `progress`, listings to `out`. Needs a message manager (the parameter state uses a timer).
void run (const RenderOptions& options, std::ostream& out, std::ostream& progress);

} // namespace Quill::Render
