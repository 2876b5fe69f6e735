/* Stand-in for the product library ZPI. Plain C interface; each area
 * keeps to its own section here and its own source file. */
#ifndef ZPI_H
#define ZPI_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZPI_BUILD)
#define ZPI_API __declspec(dllexport)
#else
#define ZPI_API __declspec(dllimport)
#endif

/* Formatted output is checked against its arguments at build time; the
 * library formats as the Windows C runtime does. Clang knows no ms_printf:
 * its printf check takes the runtime's formats for a Windows target. */
#if defined(__clang__)
#define ZPI_PRINTF(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__) && defined(_WIN32)
#define ZPI_PRINTF(f, a) __attribute__((format(ms_printf, f, a)))
#elif defined(__GNUC__)
#define ZPI_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ZPI_PRINTF(f, a)
#endif

/* ------------------------------------------------------------------
 * Client call interface (zpi_client.cpp; the server it talks to is in
 * zpi_server.cpp, its journal in zpi_journal.cpp)
 *
 * Handles are opaque; each call checks that a handle is live and of the
 * type it needs (ZPI_INVALID_HANDLE otherwise). Calls return ZPI_SUCCESS,
 * ZPI_SUCCESS_WITH_INFO, ZPI_NO_DATA or ZPI_ERROR; after ZPI_ERROR (and
 * after a one-row query that found nothing) ZPIErrorGet gives the code
 * and text of the error, the text ending in a line end.
 *
 * Bind and define descriptors keep the caller's pointers: values,
 * lengths, indicators and element counts are read when the statement is
 * executed, and results are written back then. An indicator below 0 marks
 * a NULL value.
 *
 * The server is the one whose state directory the setting
 * DRXCLIENT_SERVER_DIR names. */
#define ZPI_SUCCESS            0
#define ZPI_SUCCESS_WITH_INFO  1
#define ZPI_NO_DATA          100
#define ZPI_ERROR            (-1)
#define ZPI_INVALID_HANDLE   (-2)

#define ZPI_HTYPE_ENV     1
#define ZPI_HTYPE_ERROR   2
#define ZPI_HTYPE_SVCCTX  3
#define ZPI_HTYPE_STMT    4
#define ZPI_HTYPE_SERVER  8
#define ZPI_HTYPE_SESSION 9

#define ZPI_ATTR_SERVER    6
#define ZPI_ATTR_SESSION   7
#define ZPI_ATTR_USERNAME 22
#define ZPI_ATTR_PASSWORD 23
#define ZPI_ATTR_EDITION 288

#define ZPI_TYPE_CHR  1   /* fixed-length characters */
#define ZPI_TYPE_STR  5   /* NUL-terminated string */
#define ZPI_TYPE_UIN 68   /* unsigned integer of the buffer's size */

#define ZPI_ENV_DEFAULT  0
#define ZPI_ENV_THREADED 2
#define ZPI_CRED_RDBMS 1
#define ZPI_CRED_EXT   2
#define ZPI_MODE_DEFAULT 0
#define ZPI_MODE_SYSDBA  2
#define ZPI_MODE_SYSOPER 4
#define ZPI_FETCH_NEXT   2
#define ZPI_NTV_SYNTAX   1
#define ZPI_ERROR_MAXMSG 1024
#define ZPI_ERR_NO_ROWS  1403

ZPI_API sword ZPIEnvCreate(void **envp, ub4 mode, void *ctxp, void *(*malocfp)(void *, size_t),
                           void *(*ralocfp)(void *, void *, size_t), void (*mfreefp)(void *, void *),
                           size_t xtramem, void **usrmempp);
ZPI_API sword ZPIHandleAlloc(const void *env, void **hndlpp, ub4 type, size_t xtramem, void **usrmempp);
ZPI_API sword ZPIHandleFree(void *hndlp, ub4 type);
ZPI_API sword ZPIServerAttach(void *srvhp, void *errhp, const char *conn, sb4 conn_len, ub4 mode);
ZPI_API sword ZPIServerDetach(void *srvhp, void *errhp, ub4 mode);
ZPI_API sword ZPIAttrSet(void *hndlp, ub4 htype, void *value, ub4 size, ub4 attr, void *errhp);
ZPI_API sword ZPISessionBegin(void *svchp, void *errhp, void *sesshp, ub4 credentials, ub4 mode);
ZPI_API sword ZPISessionEnd(void *svchp, void *errhp, void *sesshp, ub4 mode);
ZPI_API sword ZPIStmtPrepare(void *stmtp, void *errhp, const char *text, ub4 len, ub4 language, ub4 mode);
ZPI_API sword ZPIStmtPrepare2(void *svchp, void **stmtpp, void *errhp, const char *text, ub4 len,
                              const char *key, ub4 keylen, ub4 language, ub4 mode);
ZPI_API sword ZPIStmtRelease(void *stmtp, void *errhp, const char *key, ub4 keylen, ub4 mode);
ZPI_API sword ZPIBindByName(void *stmtp, void **bindpp, void *errhp, const char *name, sb4 name_len,
                            void *value, sb4 size, ub2 type, void *indp, ub2 *alenp, ub2 *rcodep,
                            ub4 maxarr, ub4 *curelep, ub4 mode);
ZPI_API sword ZPIBindByPos(void *stmtp, void **bindpp, void *errhp, ub4 position, void *value, sb4 size,
                           ub2 type, void *indp, ub2 *alenp, ub2 *rcodep, ub4 maxarr, ub4 *curelep,
                           ub4 mode);
ZPI_API sword ZPIDefineByPos(void *stmtp, void **defnpp, void *errhp, ub4 position, void *value, sb4 size,
                             ub2 type, void *indp, ub2 *rlenp, ub2 *rcodep, ub4 mode);
ZPI_API sword ZPIStmtExecute(void *svchp, void *stmtp, void *errhp, ub4 iters, ub4 rowoff,
                             const void *snap_in, void *snap_out, ub4 mode);
ZPI_API sword ZPIStmtFetch2(void *stmtp, void *errhp, ub4 nrows, ub2 orientation, sb4 offset, ub4 mode);
ZPI_API sword ZPIErrorGet(void *hndlp, ub4 recordno, char *sqlstate, sb4 *codep, char *buf, ub4 bufsize,
                          ub4 type);
/* The language environment the client environment carries (opaque). */
ZPI_API void *ZPIEnvLangEnv(void *envp);

/* ------------------------------------------------------------------
 * Data library services (zpi_slz.c, zpi_slf.c, zpi_dir.c, zpi_lfv.c,
 * zpi_info.c, zpi_vfs.c): output, exit, heap, environment, files,
 * directory listings, operating-system error texts, the virtual-file
 * layer with its time-zone files, and version information.
 *
 * Every file and directory call fills the caller's platform error record
 * on failure and leaves it alone on success. */
#define ZPI_DROVIX 1

/* The library's version word. */
ZPI_API extern const ub4 vsnnum;

ZPI_API int   slzprintf(const char *fmt, ...) ZPI_PRINTF(1, 2);  /* to standard output */
ZPI_API void  slzexit(int code);                /* flushes, ends the process */
ZPI_API void *ss_mem_alc(size_t n);
ZPI_API void  ss_mem_fre(void *p);
/* The value's length (NUL-terminated when it fits), 0 when unset or
 * empty, -1 when it does not fit. */
ZPI_API int   slzgetevar(void *errctx, const char *name, size_t namelen, char *buf, size_t bufsize,
                         int flags);

/* Files. SlfFopen modes: 0 read, 1 write (create or truncate), 2 update
 * (an existing file, read and write, nothing truncated); binary. */
#define SLF_FOPEN_READ   0
#define SLF_FOPEN_WRITE  1
#define SLF_FOPEN_UPDATE 2
/* The core library's stream functions and access test, which this
 * library offers by forwarding (ZPI.def): one implementation, whichever
 * library a program takes them from. */
typedef struct SlfFfile SlfFfile;
ZPI_API SlfFfile *SlfFopen(const char *path, int r1, int mode, int r2, int r3, drxerr *err, void *r4);
ZPI_API sb8   SlfFseekn(SlfFfile *h, sb8 off, int whence, drxerr *err, void *r);  /* 0 or -1 */
ZPI_API sb8   SlfFtelln(SlfFfile *h, drxerr *err, void *r);
ZPI_API sb8   SlfFread(SlfFfile *h, void *buf, size_t n, drxerr *err, void *r);   /* 0 at the end */
ZPI_API sb8   SlfFwrite(SlfFfile *h, const void *buf, size_t n, drxerr *err, void *r);
ZPI_API int   SlfFclose(SlfFfile *h, drxerr *err, void *r);
/* Mode 4: can the file be read. 0, or -1 (status -5 missing, -3 denied). */
ZPI_API int   SlfAccess(const char *path, int r1, int mode, drxerr *err, void *r2);
/* Splits a path into base name, directory, extension (no dot) and version
 * (always empty); each part buffer holds 255 bytes. */
ZPI_API int   Slfpfn(char *base, char *dir, char *ext, char *ver, const char *path, int r1, int r2);

/* Directory listings of a pattern such as dir\*.msb: the entries whose
 * long names match it (case-insensitive, * and ?), in ascending
 * case-insensitive order, "." and ".." included when the pattern gives
 * them. An existing directory without a match lists nothing; a missing
 * one fails with status -5. slfDirRead returns 0 with the entry, or -1
 * (status -2, op "end of listing" at the end). */
typedef struct slfDirEnt {
  void *handle;
  ub4 size;
  ub4 flags;            /* bit 0: a directory */
  char name[260];
} slfDirEnt;
#define SLF_DIRENT_DIR 1u

ZPI_API void *slfDirOpen(const char *pattern, drxerr *err);
ZPI_API int   slfDirRead(void *h, drxerr *err, slfDirEnt *ent);
ZPI_API void  slfDirClose(void *h);

/* The operating-system error number as text; its message (1 when found). */
ZPI_API int slosDep2String(sb4 oserr, char *buf, size_t limit);
ZPI_API int slosDep2Mesg(sb4 oserr, char *buf, size_t size);

/* Virtual-file layer. lfvinit is 0 when ready, 3 when DROVIX_HOME names
 * no directory. The light-client mode is on when DROVIX_HOME is unset. */
ZPI_API int lfvinit(int mode);
ZPI_API int lfvIsVfsMode(const char *component, int r1, int r2);
/* Time-zone file in use, kind 1 small, 2 large:
 * <home>\drxcore\zoneinfo\tzsmall.dat or tzlarge.dat, home being
 * DROVIX_HOME or, in light-client mode, this library's directory.
 * DRX_TZFILE replaces the small one: an absolute path as it is, a bare
 * name in the zoneinfo directory. Returns the path's length with the
 * path and size filled, or 0 when the file is missing or the path does
 * not fit. */
ZPI_API int LdiTZGetPathAndSize(void *ctx, int kind, char *path, size_t pathsz, ub4 *size, ub2 *ver,
                                ub2 *flags);

ZPI_API const char *ZPIPGetLibClientVersionBanner(void);
ZPI_API const char *ZPIPGetLibClientVersionString(int r);
ZPI_API const char *ZPIPGetLibClientLicenseText(void);
/* Information line i: its length (the text is not NUL-terminated), 0
 * after the last line. */
ZPI_API int slgsds(int i, char *buf, size_t bufsz);
ZPI_API int lstmclo(const void *a, const void *b, size_t n);  /* 0 when equal */

/* A data library hands its file lookup to the client library. The lookup
 * returns a file's bytes and size, or, when *fsize is nonzero on entry,
 * the time-zone descriptor {small name, large name}. */
typedef const ub1 *(*ZPIEnvCallbackType)(drxtext *fname, ub4 *fsize);
ZPI_API sword ZPISharedLibInit(dvoid *meta, dvoid *lib, ub4 argfmt, sword argc, dvoid **argv,
                               ZPIEnvCallbackType cb);
/* A file of the data library through the lookup, and its time-zone
 * descriptor; NULL before ZPISharedLibInit. */
ZPI_API const ub1  *ZPIVfsGetFile(const char *name, ub4 *size);
ZPI_API const void *ZPIVfsGetTZNames(void);

#ifdef __cplusplus
}
#endif

#endif
