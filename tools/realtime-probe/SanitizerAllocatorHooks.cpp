// In a sanitizer build the sanitizer owns malloc and operator new; its hooks see every
// allocation and release it makes, whichever entry point asked.

#include "Probe.h"

#include <sanitizer/allocator_interface.h>

#include <cstddef>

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

#if QUILL_PROBE_WRAPPED_ALIGNED_ALLOCATIONS
// ThreadSanitizer's allocator skips the hooks for the aligned entry points (the probe's own test
// finds it); the linker wraps the program's calls to them instead.
#define QUILL_COUNTED_ALLOCATION(result, name, parameters, arguments) \
    extern "C" result __real_##name parameters;                       \
    extern "C" result __wrap_##name parameters                        \
    {                                                                 \
        Quill::Realtime::noteAllocation();                            \
        return __real_##name arguments;                               \
    }

QUILL_COUNTED_ALLOCATION (void*, aligned_alloc, (size_t alignment, size_t size), (alignment, size))
QUILL_COUNTED_ALLOCATION (int, posix_memalign, (void** out, size_t alignment, size_t size), (out, alignment, size))
QUILL_COUNTED_ALLOCATION (void*, memalign, (size_t alignment, size_t size), (alignment, size))
QUILL_COUNTED_ALLOCATION (void*, valloc, (size_t size), (size))
QUILL_COUNTED_ALLOCATION (void*, pvalloc, (size_t size), (size))
#endif
