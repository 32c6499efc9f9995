#pragma once

#include <cstdint>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Quill::DSP
{

// The plug-in's audio callback runs under juce::ScopedNoDenormals, which sets flush-to-zero and
// denormals-are-zero for the block (MXCSR bits 0x8040; FZ in FPCR on ARM). Framework-free code
// (the engine's tests and benchmarks) sets the same bits with this, or clears them.
class DenormalMode
{
public:
    explicit DenormalMode (bool flushToZero) : saved (read())
    {
        write (flushToZero ? (saved | mask) : (saved & ~mask));
    }
    ~DenormalMode() { write (saved); }
    DenormalMode (const DenormalMode&) = delete;
    DenormalMode& operator= (const DenormalMode&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    static constexpr uint64_t mask = 0x8040;
    static uint64_t read() { return _mm_getcsr(); }
    static void write (uint64_t bits) { _mm_setcsr ((unsigned int) bits); }
#elif defined(__aarch64__)
    static constexpr uint64_t mask = uint64_t (1) << 24;
    // The formatter does not know asm operand lists.
    // clang-format off
    static uint64_t read()
    {
        uint64_t bits;
        asm volatile ("mrs %0, fpcr" : "=r"(bits));
        return bits;
    }
    static void write (uint64_t bits) { asm volatile ("msr fpcr, %0" : : "r"(bits)); }
    // clang-format on
#else
    static constexpr uint64_t mask = 0;
    static uint64_t read() { return 0; }
    static void write (uint64_t) {}
#endif
    const uint64_t saved;
};

} // namespace Quill::DSP
