#pragma once

// Counts what one thread asks of the allocator and of blocking synchronisation between two
// points in time: the calls an audio thread must never make. The C library's and the C++
// runtime's entry points are replaced in the program that links the probe, shared libraries and
// plug-ins it loads included (or, in a sanitizer build, observed through the sanitizer's hooks and
// the linker's wrapping), and each counts only while the calling thread has a window open.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace Quill::Realtime
{

struct Tally
{
    static constexpr int maxRecordedLocks = 64;

    int allocations = 0;                                        // malloc family and operator new
    int releases = 0;                                           // free and operator delete of a non-null pointer
    int locks = 0;                                              // mutex, reader-writer lock, spin lock and semaphore acquisitions, tries included
    std::array<const void*, maxRecordedLocks> lockAddresses {}; // the first ones, in call order

    int recordedLocks() const noexcept { return std::min (locks, maxRecordedLocks); }
    std::vector<const void*> sortedLockAddresses() const;
};

// Counting covers the constructing thread only, until close() or destruction. Windows do not nest.
class Window
{
public:
    Window() noexcept;
    ~Window();
    Window (const Window&) = delete;
    Window& operator= (const Window&) = delete;

    Tally close() noexcept;

private:
    Tally tally;
    bool open = true;
};

template <typename Function>
Tally measure (Function&& function)
{
    Window window;
    function();
    return window.close();
}

// Called by the replaced and wrapped entry points; they do nothing unless this thread's window is open.
void noteAllocation() noexcept;
void noteRelease() noexcept;
void noteLock (const void* primitive) noexcept;

// What a measured stretch did beyond what is allowed: every allocation and release, every lock
// of a primitive outside the allowed tallies' primitives, and a lock count per primitive that
// matches none of them. Empty when the stretch is clean.
std::string problemsWith (const Tally& measured, const std::vector<Tally>& allowed);

} // namespace Quill::Realtime
