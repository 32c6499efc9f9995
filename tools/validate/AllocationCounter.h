#pragma once

// Counts the calls to the allocator that one thread makes between start() and stop(): the
// real-time probe replaces malloc, its relatives and operator new for the whole process, plug-ins
// included (they reach the allocator through the process's global symbols), and counts on the
// thread that asked. A sanitizer build keeps the sanitizer's allocator and counts nothing; so does
// Windows, where a plug-in calls the C runtime linked into its own DLL.

namespace Quill::Validate::AllocationCounter
{

struct Counts
{
    int allocations = 0; // malloc, calloc, realloc, the aligned forms and operator new
    int releases = 0;    // free or operator delete of a non-null pointer
};

bool isAvailable();
// Why nothing is counted, when isAvailable() is false.
const char* whyUnavailable();

void start();
Counts stop();

} // namespace Quill::Validate::AllocationCounter
