/* Stand-in for the product library drxcommon. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXCOMMON_H
#define DRXCOMMON_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXCOMMON_BUILD)
#define DRXCOMMON_API __declspec(dllexport)
#else
#define DRXCOMMON_API __declspec(dllimport)
#endif

/* ------------------------------------------------------------------
 * Password prompt (slsprom.c)
 * slsprom writes the prompt to the console (CONOUT$) when the process has
 * one, else to standard error, never to standard output, and reads one
 * line from standard input: from a console without echo, otherwise byte
 * by byte up to '\n', dropping '\r'. Since the answer is never echoed, a
 * line end follows it where the prompt went.
 * It returns the length stored in buf (always NUL-terminated within
 * size) with *status 0; at end of input before any byte, or for an
 * answer longer than size - 1, *status is non-zero, buf[0] is 0 and the
 * result is -1. Its own copies of the answer are wiped. */
DRXCOMMON_API int slsprom(int *status, const char *prompt, char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
