/* Filling the platform error record, shared by the stand-ins whose file
 * functions report through it. */
#ifndef DRX_ERRREC_H
#define DRX_ERRREC_H

#include <windows.h>

#include "drxtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A Windows error as a record status: missing, permission denied, other. */
sb4 drx_status_of(DWORD oserr);
/* Fills every field; a NULL record is ignored, NULL texts become "". */
void drx_fill_err(drxerr *err, sb4 status, DWORD oserr, const char *op, const char *loc, const char *info);

#ifdef __cplusplus
}
#endif

#endif
