/* Included before every file of the C library's math built here: what its own build
   environment (sys/cdefs.h, its configuration) would have given it. */
#pragma once

#ifndef __glibc_likely
#define __glibc_likely(cond) __builtin_expect ((cond), 1)
#define __glibc_unlikely(cond) __builtin_expect ((cond), 0)
#endif
#ifndef __always_inline
#define __always_inline __inline __attribute__ ((__always_inline__))
#endif
#define attribute_hidden
#define attribute_tls_model_ie
#define NOINLINE __attribute__ ((noinline))
#define weak_alias(name, aliasname)
#define strong_alias(name, aliasname)
#define libm_alias_double(from, to)
#define libm_alias_double_other(from, to)
#define libm_alias_finite(from, to)
#define __set_errno(e) (errno = (e))
