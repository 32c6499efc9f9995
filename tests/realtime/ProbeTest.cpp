// The probe itself: each way of allocating or waiting is seen inside a window, and only there.

#include "Probe.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <shared_mutex>
#include <thread>
#include <vector>

using Quill::Realtime::measure;
using Quill::Realtime::problemsWith;
using Quill::Realtime::Tally;

namespace
{
// volatile sinks keep the compiler from dropping a pair of allocation and release.
void* volatile sink = nullptr;

// Pairs a printable name with a captureless function; the plain function pointer lets the tables
// below be constant arrays handed to ValuesIn.
struct Fault
{
    const char* name;
    void (*run)();
};

// Every allocating entry stores its block here and then releases that same block, so each entry
// should show at least one allocation and one release.
void keep (void* p) { sink = p; }

// Covers the C allocators, each form of operator new, and library types that allocate behind the
// call; realloc of nullptr acts as an allocation.
const Fault allocatingFaults[] = {
    { "malloc", [] { keep (std::malloc (16)); std::free (sink); } },
    { "calloc", [] { keep (std::calloc (4, 4)); std::free (sink); } },
    { "realloc", [] { keep (std::realloc (nullptr, 16)); std::free (sink); } },
    { "aligned_alloc", [] { keep (std::aligned_alloc (64, 64)); std::free (sink); } },
    { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 64) == 0) keep (p); std::free (sink); } },
    { "new", [] { auto* p = new int (1); keep (p); delete p; } },
    { "new[]", [] { auto* p = new int[4]; keep (p); delete[] p; } },
    { "aligned new", [] { struct alignas (128) Wide { char c; }; auto* p = new Wide; keep (p); delete p; } },
    { "nothrow new", [] { auto* p = new (std::nothrow) int (1); keep (p); delete p; } },
    { "vector push_back", [] { std::vector<int> v; v.push_back (1); keep (v.data()); } },
    { "make_unique", [] { auto p = std::make_unique<double> (1.0); keep (p.get()); } },
    { "juce::String", [] { juce::String s ("a string longer than any small-string buffer"); keep (s.getCharPointer().getAddress()); } },
};

// Each primitive is local and uncontended, so these show that merely taking a lock is counted,
// even when it never waits; the try forms are included too.
const Fault lockingFaults[] = {
    { "std::mutex", [] { std::mutex m; const std::lock_guard<std::mutex> g (m); } },
    { "std::mutex try_lock", [] { std::mutex m; if (m.try_lock()) m.unlock(); } },
    { "std::recursive_mutex", [] { std::recursive_mutex m; const std::lock_guard<std::recursive_mutex> g (m); } },
    { "std::shared_mutex shared", [] { std::shared_mutex m; const std::shared_lock<std::shared_mutex> g (m); } },
    { "std::shared_mutex exclusive", [] { std::shared_mutex m; const std::unique_lock<std::shared_mutex> g (m); } },
    { "juce::CriticalSection", [] { juce::CriticalSection c; const juce::ScopedLock g (c); } },
    { "juce::CriticalSection try", [] { juce::CriticalSection c; const juce::ScopedTryLock g (c); } },
    { "pthread spin lock", [] { pthread_spinlock_t s; pthread_spin_init (&s, 0); pthread_spin_lock (&s); pthread_spin_unlock (&s); pthread_spin_destroy (&s); } },
    { "semaphore", [] { sem_t s; sem_init (&s, 0, 1); sem_wait (&s); sem_destroy (&s); } },
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo (const Fault& fault, std::ostream* out) { *out << fault.name; }

class ProbeSeesAllocation : public ::testing::TestWithParam<Fault>
{};
class ProbeSeesLock : public ::testing::TestWithParam<Fault>
{};

// gtest accepts only letters, digits and underscores in parameter names, so e.g. "aligned new"
// becomes aligned_new and "std::mutex" becomes std__mutex.
std::string nameOf (const ::testing::TestParamInfo<Fault>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}
} // namespace

TEST_P (ProbeSeesAllocation, InsideTheWindow)
{
    const auto tally = measure (GetParam().run);
    EXPECT_GE (tally.allocations, 1);
    EXPECT_GE (tally.releases, 1);
    // With no allowed profiles, any allocation must be reported as a problem.
    EXPECT_NE (problemsWith (tally, {}), "");
}

TEST_P (ProbeSeesLock, InsideTheWindow)
{
    const auto tally = measure (GetParam().run);
    // Only the lock count is required here, since a primitive need not allocate.
    EXPECT_GE (tally.locks, 1);
    EXPECT_NE (problemsWith (tally, {}), "");
}

INSTANTIATE_TEST_SUITE_P (Faults, ProbeSeesAllocation, ::testing::ValuesIn (allocatingFaults), nameOf);
INSTANTIATE_TEST_SUITE_P (Faults, ProbeSeesLock, ::testing::ValuesIn (lockingFaults), nameOf);

// The window is closed before the faults run, so none of them may be counted. The final empty
// measurement shows that nothing carried over into a later window.
TEST (Probe, CountsNothingOutsideTheWindow)
{
    Quill::Realtime::Window window;
    auto tally = window.close();
    for (const auto& fault : allocatingFaults)
        fault.run();
    for (const auto& fault : lockingFaults)
        fault.run();
    tally = measure ([] {});
    EXPECT_EQ (problemsWith (tally, {}), "");
    EXPECT_EQ (tally.locks + tally.allocations + tally.releases, 0);
}

TEST (Probe, CountsNothingFromAnotherThreadWhileTheWindowIsOpen)
{
    std::atomic<int> stage { 0 };
    std::thread other ([&] {
        // Nothing starts until stage becomes 1, which happens only inside the measured lambda, so
        // every fault runs while the window is open.
        while (stage.load() == 0)
        {}
        for (const auto& fault : allocatingFaults)
            fault.run();
        for (const auto& fault : lockingFaults)
            fault.run();
        stage = 2;
    });
    // Waiting by spinning on an atomic: the window's own thread neither locks nor allocates.
    const auto tally = measure ([&] {
        stage = 1;
        while (stage.load() != 2)
        {}
    });
    other.join();
    // All zero proves the counts belong to the measuring thread alone.
    EXPECT_EQ (tally.allocations + tally.releases + tally.locks, 0);
}

// A tally passes only if it matches one allowed profile exactly. Two locks of a against a
// calibrated two-lock profile passes, while one or three locks of a fail.
TEST (Probe, AllowsExactlyTheCalibratedLocks)
{
    std::mutex a, b;
    const auto twiceA = measure ([&] { { std::lock_guard<std::mutex> g (a); } { std::lock_guard<std::mutex> g (a); } });
    const auto onceA = measure ([&] { std::lock_guard<std::mutex> g (a); });
    const auto thriceA = measure ([&] { for (int i = 0; i < 3; ++i) std::lock_guard<std::mutex> g (a); });
    const auto aAndB = measure ([&] { { std::lock_guard<std::mutex> g (a); } { std::lock_guard<std::mutex> g (b); } });

    EXPECT_EQ (problemsWith (twiceA, { twiceA }), "");
    EXPECT_EQ (problemsWith (onceA, { twiceA, onceA }), "") << "any one of the allowed profiles";
    EXPECT_NE (problemsWith (onceA, { twiceA }), "") << "fewer than calibrated";
    EXPECT_NE (problemsWith (thriceA, { twiceA }), "") << "more than calibrated";
    EXPECT_NE (problemsWith (aAndB, { twiceA }), "") << "a primitive outside the calibrated set";
    // Missing locks fail as surely as extra ones; only an empty tally with no allowed profiles
    // passes.
    EXPECT_NE (problemsWith (Tally {}, { twiceA }), "") << "the calibrated locks must all be taken";
    EXPECT_EQ (problemsWith (Tally {}, {}), "");
}
