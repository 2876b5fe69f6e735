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

/* ------------------------------------------------------------------
 * Calendar compiler services: character classes, cursors, numbers,
 * banner (lxchr.c), message files (lms.c), data files (slx.c) and the
 * calendar-name table (lxetbn.c).
 *
 * Character codes are a character's bytes packed big-endian (UTF-8 e9
 * "é" is 0xC3A9); in the single-byte set they are the byte. Classes are
 * those of the C locale: bytes of 0x80 and above are none of letter,
 * digit or punctuation. */
DRXNLS_API int lxwalpx(ub4 wc, lxhnd *h);   /* letter */
DRXNLS_API int lxwdigx(ub4 wc, lxhnd *h);   /* digit */
DRXNLS_API int lxwpunx(ub4 wc, lxhnd *h);   /* punctuation */
DRXNLS_API int lxwalnx(ub4 wc, lxhnd *h);   /* letter or digit */
DRXNLS_API int lxwctex(ub4 wc, int ascii, lxhnd *h);  /* wc is that ASCII character */
DRXNLS_API ub4 lxwc2lx(ub4 wc, lxhnd *h);   /* to lower case */
DRXNLS_API ub4 lxwc2ux(ub4 wc, lxhnd *h);   /* to upper case */

/* A string cursor over a caller's buffer. */
typedef struct lxmcur {
  ub1 *base;
  size_t size, pos;
  int write;
  lxhnd *h;
} lxmcur;

DRXNLS_API void   lxmopen(lxmcur *c, size_t size, ub1 *buf, lxhnd *h, int write);
/* The character at the cursor; 0 at a NUL or the end of the buffer. */
DRXNLS_API ub4    lxmc2wx(lxmcur *c, lxhnd *h);
/* Moves over one character; returns its bytes (0 at the end). */
DRXNLS_API size_t lxmfwdx(lxmcur *c, lxhnd *h);
/* Writes one character and moves over it; returns its bytes, 0 when it
 * does not fit. */
DRXNLS_API size_t lxoWriWChar(lxmcur *c, ub4 wc, lxhnd *h);

/* Language id of the named language; the handle's own for "". */
DRXNLS_API ub4  lxhLaToId(const char *name, size_t len, char *work, int r, lxhnd *h);
/* The decimal number of len bytes at the cursor, truncated toward zero
 * and clamped to the sb4 range; it may carry a fraction and exponent. */
DRXNLS_API sb4  lxoCnvNumStrToInt(lxmcur *c, size_t len, ub4 flags, lxhnd *h);
/* A utility's banner: "\n<title>: Drovix stand-in 1.0\n\nCopyright (c) <year> Drovix.\n\n". */
DRXNLS_API void lxpBanner(char *buf, size_t size, const char *title, const char *year);

/* Data-loading callbacks. lxldini also records the program context of
 * the running program, whose arguments slxefop("") opens. */
DRXNLS_API void *lxldini(void *r, void *pgctx);
DRXNLS_API void  lxldfcb(void *cbs);

/* Message files: <home>\<product>\mesg\<facility><lang>.msb, where home
 * is DROVIX_HOME, or the executable's directory's parent. Format:
 *   line 1  "DRXMSG 1 NUMBERED" or "DRXMSG 1 PLAIN"
 *   "#" lines and empty lines are ignored
 *   "<number> <text>": text to the end of the line, with \n \t \\ escapes.
 * The first line of a number wins. */
typedef struct lmsrec {
  sword err;       /* nonzero after a failed call */
  int numbered;    /* the file asks for numbered messages */
  char path[260];
} lmsrec;

DRXNLS_API void *lmsaicmt(lmsrec *r, int r1, const char *product, const char *facility, int r2,
                          ub4 langid, lxhnd *h, void *work, int r3, int r4, int r5, int r6);
DRXNLS_API void  lmsacin(void *buf, int r1, int r2);
DRXNLS_API void  lmsacbn(void *hdl, void *buf, int r);
/* The text of message no, valid until lmsatrm; NULL with the record's
 * err set when the file has no such message. */
DRXNLS_API const char *lmsagbf(void *hdl, ub4 no, int r1, int r2);
DRXNLS_API void  lmsatrm(void *hdl);

/* Data files. slxefop(base, mode, ext) opens <base><ext> in the current
 * directory. An empty base in read mode opens the running program's
 * first argument (ext appended when it has none); an empty base in any
 * other mode is refused. slxcfgc gives the next byte or -1 at the end,
 * and drops a CR that stands before a LF. */
DRXNLS_API void  *slxefop(const char *base, const char *mode, const char *ext);
DRXNLS_API int    slxcfgc(void *f);
DRXNLS_API size_t slxcfwt(const void *p, size_t size, size_t n, void *f);
DRXNLS_API int    slxcfct(void *f);

/* The calendar-name table: entry 0 unused, ended by NULL. */
typedef struct lxetbnEnt {
  const char *name;
  const char *shortname;
} lxetbnEnt;

DRXNLS_API extern const lxetbnEnt *const lxetbn[];

#ifdef __cplusplus
}
#endif

#endif
