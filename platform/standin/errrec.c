/*
 * Maps Windows error codes to record statuses, and fills a drxerr record by copying the operation,
 * location and info texts with snprintf, so each is cut to fit its field and is always terminated.
 */
#include <stdio.h>
#include <string.h>

#include "errrec.h"

/* Only four path and name errors count as missing, and only access denied counts as permission;
   every other code is an I/O error. */
sb4 drx_status_of(DWORD oserr) {
  switch (oserr) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return DRXERR_MISSING;
    case ERROR_ACCESS_DENIED:
      return DRXERR_PERMISSION;
    default:
      return DRXERR_IO;
  }
}

void drx_fill_err(drxerr *err, sb4 status, DWORD oserr, const char *op, const char *loc,
                      const char *info) {
  if (err == NULL) return;
  err->status = status;
  err->oserr = (sb4)oserr;
  snprintf(err->op, sizeof err->op, "%s", op ? op : "");
  snprintf(err->loc, sizeof err->loc, "%s", loc ? loc : "");
  snprintf(err->info, sizeof err->info, "%s", info ? info : "");
}
