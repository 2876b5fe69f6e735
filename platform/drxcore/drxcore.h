/* The product's core library: program manager, heap, file layer and the
 * Slf file functions. Plain C interface.
 *
 * Each area below keeps to its own section and its own source file. */
#ifndef DRXCORE_H
#define DRXCORE_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXCORE_BUILD)
#define DRXCORE_API __declspec(dllexport)
#else
#define DRXCORE_API __declspec(dllimport)
#endif

/* ------------------------------------------------------------------
 * Program manager (lpm.c)
 * lpminit creates the process's program-manager context (one per
 * process; a second call returns the same one). It returns NULL when it
 * cannot be created. lpmterm ends it; it accepts the context or NULL. */
typedef struct lpmctx lpmctx;
typedef struct lficx  lficx;    /* file-layer context */
typedef struct lfistrm lfistrm; /* an open stream of the file layer */
typedef struct lmmctx lmmctx;   /* heap context */

DRXCORE_API lpmctx *lpminit(int flags);
DRXCORE_API void    lpmterm(lpmctx *ctx);
DRXCORE_API lficx  *lpmfilectx(lpmctx *ctx);
DRXCORE_API lmmctx *lpmheapctx(lpmctx *ctx);

/* ------------------------------------------------------------------
 * File layer streams (lfi.c)
 * lfistdout/lfistderr: the process's standard output and error streams.
 * lfiwr writes exactly len bytes (no line-end translation, nothing
 * added) and returns the number written, or -1. */
DRXCORE_API lfistrm *lfistdout(lficx *lfi);
DRXCORE_API lfistrm *lfistderr(lficx *lfi);
DRXCORE_API long     lfiwr(lficx *lfi, lfistrm *strm, const void *buf, size_t len);

/* ------------------------------------------------------------------
 * Slf file functions (slf.c)
 * SlfOpen(path, 0, 0, 0, mode, 0, err, 0): mode 1 opens an existing file
 * for binary reading. Returns NULL on failure with err filled
 * (status DRXERR_MISSING for a missing file or directory, DRXERR_PERMISSION
 * for access denied, DRXERR_IO otherwise; loc "SlfOpen").
 * SlfRead returns the bytes read (>0), 0 at end of file, <0 on error.
 * SlfClose returns 0, or <0 on error; the handle is gone either way. */
typedef struct SlfFile SlfFile;

#define SLF_MODE_READ 1

DRXCORE_API SlfFile *SlfOpen(const char *path, int r1, int r2, int r3, int mode, int r4,
                             drxerr *err, int r5);
DRXCORE_API long     SlfRead(SlfFile *f, void *buf, size_t n, drxerr *err, int r);
DRXCORE_API int      SlfClose(SlfFile *f, drxerr *err, int r);

#ifdef __cplusplus
}
#endif

#endif
