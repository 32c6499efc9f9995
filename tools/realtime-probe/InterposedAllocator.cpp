// The allocator of the program that links the probe: the C library's, counted. Built only without
// a sanitizer, whose own allocator the sanitizer hooks observe instead.

#include "Probe.h"

#include <cerrno>
#include <cstddef>
#include <new>

// The C library exports its own allocator under these names; the replacements below call them to
// reach the real implementation directly, without a symbol lookup.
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

using Quill::Realtime::noteAllocation;
using Quill::Realtime::noteRelease;

namespace
{
// A null pointer is still passed on to the C library but never counted as a release.
void release (void* p) noexcept
{
    if (p != nullptr)
        noteRelease();
    __libc_free (p);
}

// Counts before asking, so a failed request is still one allocation.
void* allocate (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    // memalign takes the alignment first, the reverse of this helper's argument order.
    return __libc_memalign ((size_t) alignment, size);
}

// Turns a null result into std::bad_alloc for the throwing forms of operator new; the nothrow
// forms skip this and return null.
void* orThrow (void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

extern "C"
{
// Defining these in the program replaces the C library's versions for every caller that resolves
// them through the process's global symbols.
void* malloc (size_t size) { return allocate (size); }
void free (void* p) { release (p); }

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    // Counted as one allocation and never as a release, whether the block grows, shrinks or moves.
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size) { return allocateAligned (size, std::align_val_t (alignment)); }
void* aligned_alloc (size_t alignment, size_t size) { return allocateAligned (size, std::align_val_t (alignment)); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    // An alignment below pointer size or not a power of two is refused before anything is counted:
    // 24 gives 24 & 23 = 16 and EINVAL, while 32 gives 0 and goes ahead.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *out = allocateAligned (size, std::align_val_t (alignment));
    // On failure *out holds null and the allocation has still been counted.
    return *out != nullptr ? 0 : ENOMEM;
}

void* valloc (size_t size)
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    noteAllocation();
    return __libc_pvalloc (size);
}
}

void* operator new (std::size_t size) { return orThrow (allocate (size)); }
void* operator new[] (std::size_t size) { return orThrow (allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

// Every delete form, sized or aligned, ends in release and so in __libc_free, ignoring size and
// alignment.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
