#include "AllocationCounter.h"

// In a sanitizer build the sanitizer's allocator must stay in place.
namespace Quill::Validate::AllocationCounter
{

bool isAvailable() { return false; }
void start() {}
Counts stop() { return {}; }

} // namespace Quill::Validate::AllocationCounter
