#pragma once

// Counts the calls to the C allocator that one thread makes between start() and stop(): the
// validator replaces malloc and its relatives for the whole process, plug-ins included (they
// reach the allocator through the process's global symbols), and counts on the thread that
// asked. A sanitizer build keeps the sanitizer's allocator and counts nothing.

namespace Quill::Validate::AllocationCounter
{

struct Counts
{
    int allocations = 0; // malloc, calloc, realloc and the aligned forms (operator new ends there)
    int releases = 0;    // free of a non-null pointer
};

bool isAvailable();

void start();
Counts stop();

} // namespace Quill::Validate::AllocationCounter
