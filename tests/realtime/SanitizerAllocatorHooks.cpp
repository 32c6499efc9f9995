// In a sanitizer build the sanitizer owns malloc and operator new; its hooks see every
// allocation and release it makes, whichever entry point asked.

#include "Probe.h"

#include <sanitizer/allocator_interface.h>

namespace
{
void onAllocation (const volatile void*, size_t) { Quill::Realtime::noteAllocation(); }

void onRelease (const volatile void* p)
{
    if (p != nullptr)
        Quill::Realtime::noteRelease();
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace
