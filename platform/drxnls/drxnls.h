/* Stand-in for the product library drxnls. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef DRXNLS_H
#define DRXNLS_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXNLS_BUILD)
#define DRXNLS_API __declspec(dllexport)
#else
#define DRXNLS_API __declspec(dllimport)
#endif

/* ------------------------------------------------------------------
 * Language context, handle and environment (lxctx.c)
 * lxlinit makes the process's language global context (callbacks may be
 * NULL); NULL with *status set when it cannot. lxinitc fills a caller-owned
 * handle for it; lxhLangEnv gives the handle's language environment, whose
 * multi-byte flag comes from DRX_CHARSET=UTF8 (else the ANSI code page).
 * lxsulen counts characters (UTF-8 sequences when multi-byte, else bytes).
 * lxsCmpStr compares two texts, a length of (size_t)-1 meaning
 * NUL-terminated; flag LXS_IGNORE_CASE folds ASCII letters to lower case,
 * other flag bits are accepted and ignored; <0, 0 or >0 as strcmp.
 * lxlterm releases what lxinitc set up. */
typedef struct lxenv lxenv;
typedef struct lxhnd {
  ub4  langid;
  ub4  csform;   /* 1 single-byte, 2 variable multi-byte (UTF-8) */
  ub4  stateful;
  ub1  shiftin;
  void *langdata;
  void *glo;
  ub1  rsv[64];
} lxhnd;

#define LXS_IGNORE_CASE 0x10u

DRXNLS_API void   *lxlinit(void *callbacks, int mode, sword *status);
DRXNLS_API void    lxinitc(lxhnd *h, void *glo, int r1, int r2);
DRXNLS_API lxenv  *lxhLangEnv(lxhnd *h);
DRXNLS_API int     lxenvMultiByte(const lxenv *env);
DRXNLS_API size_t  lxsulen(const void *s, lxenv *env);
DRXNLS_API int     lxsCmpStr(const void *a, size_t alen, const void *b, size_t blen, ub4 flags,
                             lxenv *env, lxhnd *h);
DRXNLS_API void    lxlterm(lxhnd *h);

#ifdef __cplusplus
}
#endif

#endif
