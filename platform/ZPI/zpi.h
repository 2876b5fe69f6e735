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

#ifdef __cplusplus
}
#endif

#endif
