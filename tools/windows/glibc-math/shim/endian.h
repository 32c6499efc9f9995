/* The byte order the C library's math asks of <endian.h>, and the halves of a double its
   IBM-derived routines index; Linux has the first part itself. */
#pragma once
#if defined(__linux__)
#include_next <endian.h>
#else
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN
#define __FLOAT_WORD_ORDER __BYTE_ORDER
#endif
#define LITTLE_ENDI 1
#define HIGH_HALF 1
#define LOW_HALF 0
