/*
 * Keeps the per-thread counts behind the interposed allocator and lock functions, and judges them
 * afterwards. A Window points the thread-local openTally at its own tally; the note functions bump
 * whatever that pointer reaches and do nothing while it is null. close() detaches it and returns a
 * copy, which problemsWith compares with allowed tallies by how often each primitive was locked.
 */
#include "Probe.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>

namespace Quill::Realtime
{

namespace
{
// Constant-initialised: reading it never calls into the runtime, so the allocator and the lock
// functions may look at it whatever state the program is in.
thread_local Tally* openTally = nullptr;

// TRAP_ON_ALLOCATION=1 stops at each counted allocation under a debugger. Read during static
// initialisation; allocations before then find it false.
const bool trapOnAllocation = std::getenv ("TRAP_ON_ALLOCATION") != nullptr;

std::map<const void*, int> locksByPrimitive (const Tally& tally)
{
    std::map<const void*, int> counts;
    // Only recorded addresses are tallied, so locks past maxRecordedLocks are missing from the
    // map.
    for (int i = 0; i < tally.recordedLocks(); ++i)
        ++counts[tally.lockAddresses[(size_t) i]];
    return counts;
}
} // namespace

std::vector<const void*> Tally::sortedLockAddresses() const
{
    std::vector<const void*> sorted (lockAddresses.begin(), lockAddresses.begin() + recordedLocks());
    std::sort (sorted.begin(), sorted.end());
    return sorted;
}

Window::Window() noexcept
{
    openTally = &tally;
}

Window::~Window()
{
    // Only a window still open clears the pointer, so after close() the destructor leaves it
    // alone.
    if (open)
        openTally = nullptr;
}

Tally Window::close() noexcept
{
    openTally = nullptr;
    open = false;
    return tally;
}

void noteAllocation() noexcept
{
    if (auto* t = openTally)
    {
        ++t->allocations;
        if (trapOnAllocation)
            std::raise (SIGTRAP);
    }
}

void noteRelease() noexcept
{
    if (auto* t = openTally)
        ++t->releases;
}

void noteLock (const void* primitive) noexcept
{
    if (auto* t = openTally)
    {
        // Past the maximum only the count grows, and problemsWith then refuses to compare
        // addresses.
        if (t->locks < Tally::maxRecordedLocks)
            t->lockAddresses[(size_t) t->locks] = primitive;
        ++t->locks;
    }
}

std::string problemsWith (const Tally& measured, const std::vector<Tally>& allowed)
{
    std::ostringstream out;
    if (measured.allocations != 0)
        out << measured.allocations << " allocations; ";
    if (measured.releases != 0)
        out << measured.releases << " releases; ";

    if (measured.locks > Tally::maxRecordedLocks)
    {
        out << measured.locks << " locks, too many to tell apart; ";
        return out.str();
    }

    const auto measuredLocks = locksByPrimitive (measured);
    // With no allowed tallies, only a stretch without locks matches; otherwise the per-primitive
    // counts must equal one allowed tally's exactly, so {A:2} matches an allowed {A:2} but not
    // {A:1}.
    bool matchesOne = allowed.empty() && measuredLocks.empty();
    for (const auto& tally : allowed)
        matchesOne = matchesOne || locksByPrimitive (tally) == measuredLocks;

    if (! matchesOne)
    {
        // For the message only: each primitive's highest count across the allowed tallies.
        std::map<const void*, int> known;
        for (const auto& tally : allowed)
            for (const auto& [primitive, count] : locksByPrimitive (tally))
                known[primitive] = std::max (known[primitive], count);

        for (const auto& [primitive, count] : measuredLocks)
        {
            if (known.count (primitive) == 0)
                out << count << " locks of a primitive outside the allowed set (" << primitive << "); ";
            else
                out << count << " locks of allowed primitive " << primitive << "; ";
        }
        out << "expected the lock counts of ";
        for (const auto& tally : allowed)
            out << "[" << tally.locks << "]";
        out << ", got " << measured.locks << "; ";
    }
    return out.str();
}

} // namespace Quill::Realtime
