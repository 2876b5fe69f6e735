/* The cluster-services client. It knows the cluster-services home from
 * the environment variable DRX_GVS_HOME, which must name an existing
 * directory by its full path (a drive and its root, or a share).
 *
 * The context record belongs to the caller. clse_init fills it even when
 * it fails, so that the error code and message can be asked for.
 * clse_get_gvs_home copies the home, NUL-terminated; a home that does
 * not fit is an error, never cut. clse_get_error_message copies the text
 * without a NUL; len is the capacity on the way in, the length out. */
#ifndef DRXWTSGEN_H
#define DRXWTSGEN_H

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXWTSGEN_BUILD)
#define DRXWTSGEN_API __declspec(dllexport)
#else
#define DRXWTSGEN_API __declspec(dllimport)
#endif

#define CLSE_ERR_NOT_CONFIGURED 1  /* DRX_GVS_HOME not set */
#define CLSE_ERR_NOT_A_DIR      2  /* DRX_GVS_HOME empty or not a directory */
#define CLSE_ERR_TOO_LONG       3  /* the home does not fit the buffer */
#define CLSE_ERR_NOT_OPEN       4  /* the context was not opened */
#define CLSE_ERR_NOT_FULL_PATH  5  /* DRX_GVS_HOME relative or drive-relative */
#define CLSE_ERR_NOT_CARRIED    6  /* DRX_GVS_HOME beyond the ANSI code page */

#define CLSE_TEXT_NOT_CONFIGURED "cluster services are not configured (DRX_GVS_HOME not set)"
#define CLSE_TEXT_NOT_A_DIR      "cluster-services home [%s] is not a directory"
#define CLSE_TEXT_TOO_LONG       "cluster-services home is too long"
#define CLSE_TEXT_NOT_OPEN       "cluster-services context is not open"
#define CLSE_TEXT_NOT_FULL_PATH  "cluster-services home [%s] is not a full path"
#define CLSE_TEXT_NOT_CARRIED    "cluster-services home [%s] holds characters that the code page cannot show"

typedef struct clse_ctx {
  int  opened;
  int  has_err;
  int  err_code;
  char err_msg[512];
} clse_ctx;

DRXWTSGEN_API int  clse_init(clse_ctx *c, int flags);
DRXWTSGEN_API int  clse_get_gvs_home(clse_ctx *c, char *buf, size_t len);
DRXWTSGEN_API int  clse_get_error_code(clse_ctx *c, int *code);
DRXWTSGEN_API int  clse_get_error_message(clse_ctx *c, char *buf, ub4 *len);
DRXWTSGEN_API void clse_close(clse_ctx *c);

#ifdef __cplusplus
}
#endif

#endif
