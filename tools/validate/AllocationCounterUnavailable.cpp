#include "AllocationCounter.h"

// Where the real-time probe cannot stand in for the allocator; tools/validate/CMakeLists.txt gives
// the reason.
namespace Quill::Validate::AllocationCounter
{

bool isAvailable() { return false; }
const char* whyUnavailable() { return QUILL_ALLOCATIONS_UNCOUNTED_BECAUSE; }
void start() {}
Counts stop() { return {}; }

} // namespace Quill::Validate::AllocationCounter
