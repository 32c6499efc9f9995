/* The word access and internal declarations the C library's double-precision math uses. */
#pragma once
#include <endian.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

/* Copies through a local double with memcpy, so d is evaluated once and its bits are read without
   treating the double's storage as an integer; i must be an 8-byte object such as uint64_t or
   int64_t. */
#define EXTRACT_WORDS64(i, d)   \
    do                          \
    {                           \
        double __d = (d);       \
        memcpy (&(i), &__d, 8); \
    } while (0)
/* The value is evaluated once into a uint64_t, and its 8 bytes then overwrite d. */
#define INSERT_WORDS64(d, i)    \
    do                          \
    {                           \
        uint64_t __i = (i);     \
        memcpy (&(d), &__i, 8); \
    } while (0)
/* hi is the sign-and-exponent word as a signed int32_t, so any negative double gives a negative
   hi; lo is the low 32 bits. Example: 1.0 is 0x3FF0000000000000, giving hi 0x3FF00000 and lo 0. */
#define EXTRACT_WORDS(hi, lo, d)      \
    do                                \
    {                                 \
        uint64_t __w;                 \
        EXTRACT_WORDS64 (__w, d);     \
        (hi) = (int32_t) (__w >> 32); \
        (lo) = (uint32_t) __w;        \
    } while (0)
/* Same high word as EXTRACT_WORDS, without the low half. */
#define GET_HIGH_WORD(i, d)          \
    do                               \
    {                                \
        uint64_t __w;                \
        EXTRACT_WORDS64 (__w, d);    \
        (i) = (int32_t) (__w >> 32); \
    } while (0)
#define GET_LOW_WORD(i, d)        \
    do                            \
    {                             \
        uint64_t __w;             \
        EXTRACT_WORDS64 (__w, d); \
        (i) = (uint32_t) __w;     \
    } while (0)
/* Casting hi to uint32_t before widening stops a negative hi from sign-extending into the low
   word. */
#define INSERT_WORDS(d, hi, lo) INSERT_WORDS64 (d, ((uint64_t) (uint32_t) (hi) << 32) | (uint32_t) (lo))
/* Keeps the low 32 bits of d and puts v above them, again through a uint32_t so its sign cannot
   spread. */
#define SET_HIGH_WORD(d, v)                                            \
    do                                                                 \
    {                                                                  \
        uint64_t __w;                                                  \
        EXTRACT_WORDS64 (__w, d);                                      \
        __w = (__w & 0xffffffffu) | ((uint64_t) (uint32_t) (v) << 32); \
        INSERT_WORDS64 (d, __w);                                       \
    } while (0)
/* Keeps the upper 32 bits of d and replaces only the low word with v. */
#define SET_LOW_WORD(d, v)                                  \
    do                                                      \
    {                                                       \
        uint64_t __w;                                       \
        EXTRACT_WORDS64 (__w, d);                           \
        __w = (__w & 0xffffffff00000000u) | (uint32_t) (v); \
        INSERT_WORDS64 (d, __w);                            \
    } while (0)

/* Chosen by processor in dispatch.c, as the C library chooses by ifunc. */
double __ieee754_exp (double);
double __ieee754_log (double);
double __expm1 (double);
double __log1p (double);
double __ieee754_acos (double);
double __ieee754_asin (double);
double __ieee754_cosh (double);
double __ieee754_acosh (double);
