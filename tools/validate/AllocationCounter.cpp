#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-locals: only the counting thread reads or writes its own.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int releases = 0;

inline void countAllocation()
{
    if (counting)
        ++allocations;
}
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* valloc (size_t size)
{
    countAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    countAllocation();
    return __libc_pvalloc (size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    countAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    if (counting && p != nullptr)
        ++releases;
    __libc_free (p);
}
}

namespace Quill::Validate::AllocationCounter
{

bool isAvailable() { return true; }

void start()
{
    allocations = 0;
    releases = 0;
    counting = true;
}

Counts stop()
{
    counting = false;
    return { allocations, releases };
}

} // namespace Quill::Validate::AllocationCounter
