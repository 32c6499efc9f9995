/* The x86-64 C library's barriers: keep a value in an SSE register out of the optimiser's view. */
#pragma once
#define math_opt_barrier(x) \
    ({ __typeof (x) __x = (x); __asm ("" : "+x" (__x)); __x; })
#define math_force_eval(x) \
    ({ __typeof (x) __x = (x); __asm __volatile__ ("" : : "x" (__x)); })
