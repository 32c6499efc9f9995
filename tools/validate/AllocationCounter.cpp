#include "AllocationCounter.h"

#include "Probe.h"

#include <memory>

// The real-time probe's allocator replaces the C library's for the whole process.
namespace Quill::Validate::AllocationCounter
{

namespace
{
// Made before the window opens and destroyed after it closes, so its own memory is not counted.
thread_local std::unique_ptr<Realtime::Window> window;
} // namespace

bool isAvailable() { return true; }
const char* whyUnavailable() { return ""; }

void start() { window = std::make_unique<Realtime::Window>(); }

Counts stop()
{
    const auto tally = window->close();
    window.reset();
    return { tally.allocations, tally.releases };
}

} // namespace Quill::Validate::AllocationCounter
