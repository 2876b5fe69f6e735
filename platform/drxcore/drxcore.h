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

/* ------------------------------------------------------------------
 * Program manager tables and front-end calls (sslpm.c)
 * An executable that holds several programs registers them with
 * sslpminit; lpmpmai runs the row whose name equals argv[0]
 * (case-insensitive) and returns its main's result, or -2 when no row
 * has that name. The manager's own name is "drxpm". */
typedef sword (*lpmMainFn)(dvoid *pgctx, sword argc, ub4 callmode, char **argv);

typedef struct lpmProgTable {
  const char *facility;
  void *work1, *work2;   /* filled by sslpminit */
  ub8 mask1, mask2;
} lpmProgTable;

typedef struct lpmRegRow {  /* eight 64-bit fields */
  const char *name;
  ub8 namelen;
  const char *t1;
  ub8 t1len;
  const char *t2;
  ub8 t2len;
  lpmMainFn main;
  ub8 flags;             /* 0x8000 ends the table */
} lpmRegRow;

typedef struct lpmSvc {
  void *ctx;
  const char *(*name)(void *ctx);
} lpmSvc;

#define LPM_ROW_END 0x8000

DRXCORE_API void  sslpminit(lpmProgTable *pt, const lpmRegRow *rows);
DRXCORE_API sword sslslini(void **mctx, const lpmSvc **svc);
DRXCORE_API sword lpmpgif(void *mctx, void *ifrec);   /* ifrec: 64 bytes */
DRXCORE_API sword lpmpmai(void *mctx, void *ifrec, sword argc, char **argv);
/* The argument vector of the program that pgctx runs. */
DRXCORE_API void  lpmargs(dvoid *pgctx, sword *argc, char ***argv);
/* The core library's own small program. */
DRXCORE_API sword lsfmai(dvoid *pgctx, sword argc, ub4 callmode, char **argv);

/* ------------------------------------------------------------------
 * Date conversion (ldx.c)
 * ldxnbeg begins a conversion context; every conversion error calls
 * the context's callback, which is not expected to return (it usually
 * longjmps). Day numbers are Julian Day Numbers on the proleptic
 * Gregorian calendar (JAN-01-2000 AD = 2451545). Years of the BC era
 * are held negative (-1 = 1 BC). */
typedef struct ldxctx ldxctx;
struct ldxctx {
  void (*cb)(ldxctx *ctx, sword err);
  void *usr;             /* the caller's jump area */
  ub4 langid;
};

typedef struct ldxdate {
  sb2 year;
  ub1 month, day, hour, min, sec;
} ldxdate;

#define LDX_FMT_SIZE 48
#define LDXERR_FORMAT 1  /* unknown format element */
#define LDXERR_VALUE  2  /* a text that does not fit the format */

DRXCORE_API void  ldxnbeg(ldxctx *c, ub4 langid, void (*cb)(ldxctx *, sword), void *jmp, void *langdata);
DRXCORE_API void  sldxgd(ldxdate *out);
DRXCORE_API sword ldxsti(ldxctx *c, const char *fmt, size_t len, ub1 *buf48);
DRXCORE_API void  ldxstd(ldxctx *c, ldxdate *out, const ldxdate *dflt, const char *txt, size_t len,
                         const ub1 *fmt);
DRXCORE_API sb4   ldxdtd(ldxctx *c, const ldxdate *d);

/* ------------------------------------------------------------------
 * Heap (lmm.c)
 * lmmtophp gives the top heap of a heap context. lmmmalloc returns
 * zeroed memory or NULL; tag and line describe the allocation.
 * lmmrealloc keeps the contents; on failure it returns NULL and the old
 * block stays valid. lmmfree accepts NULL. */
typedef struct lmmhp lmmhp;

DRXCORE_API lmmhp *lmmtophp(lmmctx *ctx);
DRXCORE_API void  *lmmmalloc(lmmctx *ctx, lmmhp *hp, size_t size, ub4 flags, const char *tag, int line);
DRXCORE_API void  *lmmrealloc(lmmctx *ctx, lmmhp *hp, void *p, size_t size, ub4 flags, const char *tag,
                              int line);
DRXCORE_API void   lmmfree(lmmctx *ctx, lmmhp *hp, void *p, ub4 flags);

/* ------------------------------------------------------------------
 * File layer files (lfifile.c)
 * lfimknam builds a file-name object from an optional directory, a name
 * and an optional extension; NULL when the name is empty or the result
 * is 260 bytes or longer. lfilini makes a file-info object (access
 * LFI_ACCESS_READ, sequential, byte stream); lfiopn opens it for binary
 * reading and returns 0, or non-zero on failure. lfird returns the bytes
 * read (>0), 0 at end of file (for a pipe: its writer closed it), <0 on
 * a read error. lficls closes and frees a file-info object, lfifno frees
 * a file-name object. */
typedef struct lfinam lfinam;
typedef struct lfifil lfifil;

#define LFI_ACCESS_READ 1
#define LFI_TYPE_BYTES  18

DRXCORE_API lfinam *lfimknam(lficx *lfi, const char *dir, const char *name, const char *ext, int flags);
DRXCORE_API lfifil *lfilini(lficx *lfi, int access, int sequential, int type, ub4 share, int r,
                            const char *desc);
DRXCORE_API int     lfiopn(lficx *lfi, lfifil *f, lfinam *n);
DRXCORE_API long    lfird(lficx *lfi, lfifil *f, void *buf, size_t len);
DRXCORE_API int     lficls(lficx *lfi, lfifil *f);
DRXCORE_API int     lfifno(lficx *lfi, lfinam *n);

/* ------------------------------------------------------------------
 * Logon-string parser (lmxconpar2.c)
 * user[/password][@connect][ edition=<e>][ as sysdba|as sysoper], or
 * /[@connect][ as ...] for an external logon (user "/"). A user name or
 * password in double quotes may hold '/', '@' and blanks; keywords are
 * case-insensitive. Returns 1 with the parts copied NUL-terminated, or 0
 * when the text does not parse or a part does not fit its buffer. *priv
 * is LMX_PRIV_NONE, LMX_PRIV_SYSDBA or LMX_PRIV_SYSOPER; *parts tells
 * which LMX_PART_* were given. lxenv and ctx are accepted for the
 * caller's language environment and thread context. */
#define LMX_PRIV_NONE    0
#define LMX_PRIV_SYSDBA  1
#define LMX_PRIV_SYSOPER 2
#define LMX_PART_USER     0x01
#define LMX_PART_PASSWORD 0x02
#define LMX_PART_CONNECT  0x04
#define LMX_PART_EDITION  0x08
#define LMX_PART_PRIV     0x10

DRXCORE_API int lmxconpar2(const char *logon, void *lxenv, void *ctx, char *user, size_t usersz,
                           char *pw, size_t pwsz, char *conn, size_t connsz, char *ed, size_t edsz,
                           int *priv, int flags, int *parts);

/* ------------------------------------------------------------------
 * File access and status (slfaccess.c)
 * SlfAccess(path, 0, SLF_ACCESS_READ, err, 0) returns 0 when the file
 * can be opened for reading, else -1 with err filled: DRXERR_MISSING for
 * a missing file, directory or bad name, DRXERR_PERMISSION for access
 * denied (a directory, too), DRXERR_IO with the OS error otherwise (a
 * file held without sharing, for one); op "access failed", loc
 * "SlfAccess". SlfStatn gives the file's size in bytes;
 * -1 with err filled (loc "SlfStatn") when the status is unreadable.
 * slosFillErr fills a record with a status, OS error, operation and
 * location, and clears its information text. */
#define SLF_ACCESS_READ 4

DRXCORE_API int  SlfAccess(const char *path, int r1, int mode, drxerr *err, void *r2);
DRXCORE_API int  SlfStatn(const char *path, int r1, ub8 *size, void *r2, drxerr *err, void *r3);
DRXCORE_API void slosFillErr(drxerr *err, sb4 status, sb4 oserr, const char *op, const char *loc);

/* ------------------------------------------------------------------
 * Memory contexts and binary file streams (mem.c, slff.c)
 * DrxMemInit(0, 0, 0) makes a memory context (NULL only when out of
 * memory); DrxMemAlloc returns a block or NULL (size 0 gives NULL);
 * DrxMemFree accepts NULL; DrxMemTerm frees every block still held.
 * SlfFopen(path, 0, mode, 0, 0, err, 0) opens a binary stream: mode
 * SLF_FMODE_READ an existing file, SLF_FMODE_WRITE a created or truncated
 * one, SLF_FMODE_UPDATE an existing file for reading and writing, nothing
 * truncated; NULL with err filled on failure (loc "SlfFopen", the path as
 * information). SlfFseekn moves to off from the start, the current
 * position or the end (whence 0, 1, 2) and returns 0; SlfFtelln gives the
 * position. SlfFread reads up to size bytes and returns the count (less
 * only at end of file, 0 there); SlfFwrite writes all len bytes and
 * returns len; all four return -1 with err filled on failure. SlfFclose
 * returns 0, or -1; the handle is gone either way. These are the only
 * Slf stream functions: the client library forwards its own to them. */
typedef struct DrxMemCtx DrxMemCtx;
typedef struct SlfFfile SlfFfile;

#define SLF_FMODE_READ  0
#define SLF_FMODE_WRITE 1
#define SLF_FMODE_UPDATE 2

DRXCORE_API DrxMemCtx *DrxMemInit(void *r1, void *r2, void *r3);
DRXCORE_API void      *DrxMemAlloc(DrxMemCtx *ctx, size_t size);
DRXCORE_API void       DrxMemFree(DrxMemCtx *ctx, void *p);
DRXCORE_API void       DrxMemTerm(DrxMemCtx *ctx);
DRXCORE_API SlfFfile  *SlfFopen(const char *path, int ftype, int mode, int recsz, int flags, drxerr *err,
                                void *r);
DRXCORE_API long long  SlfFseekn(SlfFfile *f, long long off, int whence, drxerr *err, void *r);
DRXCORE_API long long  SlfFtelln(SlfFfile *f, drxerr *err, void *r);
DRXCORE_API long long  SlfFread(SlfFfile *f, void *buf, size_t size, drxerr *err, void *r);
DRXCORE_API long long  SlfFwrite(SlfFfile *f, const void *buf, size_t len, drxerr *err, void *r);
DRXCORE_API int        SlfFclose(SlfFfile *f, drxerr *err, void *r);

#ifdef __cplusplus
}
#endif

#endif
