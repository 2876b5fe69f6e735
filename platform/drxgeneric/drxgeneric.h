/* Stand-in for the product library drxgeneric. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXGENERIC_H
#define DRXGENERIC_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXGENERIC_BUILD)
#define DRXGENERIC_API __declspec(dllexport)
#else
#define DRXGENERIC_API __declspec(dllimport)
#endif

/* ------------------------------------------------------------------
 * Thread context, bounded formatter and logical names (generic.c)
 * kpummTLSGLOP: the calling thread's global context for a client
 * environment; non-NULL for a non-NULL environment, one per thread.
 * skgoprint: printf into buf with the Windows runtime's rules (%lu is
 * 32 bits); always NUL-terminates when size > 0 and returns the bytes
 * stored, without the terminator.
 * sltln: expands a logical name: '?' is the product home (DROVIX_HOME),
 * '#' is nothing on this platform. Returns 1 with the result and its
 * length, or 0 when the home is not set or the result does not fit. */
DRXGENERIC_API void *kpummTLSGLOP(void *env);
DRXGENERIC_API int   skgoprint(char *buf, size_t size, const char *fmt, ...)
    __attribute__((format(gnu_printf, 3, 4)));
DRXGENERIC_API int   sltln(const char *name, size_t len, char *out, size_t outsz, size_t *outlen);

#ifdef __cplusplus
}
#endif

#endif
