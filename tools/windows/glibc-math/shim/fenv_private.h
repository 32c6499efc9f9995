/* Round to nearest for the scope, as the x86-64 C library's SSE version does: the other control
   bits (flush to zero, denormals are zero) stay as the caller set them. */
#pragma once
#include <fenv.h>
#include <xmmintrin.h>

static inline void quill_glibc_restore_rounding (unsigned int* saved)
{
    _mm_setcsr ((_mm_getcsr() & ~0x6000u) | (*saved & 0x6000u));
}
static inline unsigned int quill_glibc_round_to_nearest (void)
{
    unsigned int saved = _mm_getcsr();
    _mm_setcsr (saved & ~0x6000u);
    return saved;
}
#define SET_RESTORE_ROUND(RM)                                                                 \
    unsigned int __quill_saved_csr __attribute__ ((cleanup (quill_glibc_restore_rounding))) = \
        quill_glibc_round_to_nearest()
#define SET_RESTORE_ROUND_53BIT(RM) SET_RESTORE_ROUND (RM)
