/* Shared between drxcore's own sources. */
#ifndef DRXCORE_INTERNAL_H
#define DRXCORE_INTERNAL_H

#include <windows.h>

#include "drxcore.h"

struct lfistrm {
  HANDLE handle;
};

struct lficx {
  lfistrm out;
  lfistrm err;
};

struct lmmctx {
  int unused;
};

struct lpmctx {
  lficx  file;
  lmmctx heap;
};

/* Fills a platform error record. */
void drxcore_fill_err(drxerr *err, sb4 status, DWORD oserr, const char *op, const char *loc,
                      const char *info);
/* Maps a Windows error to a record status. */
sb4 drxcore_status_of(DWORD oserr);

#endif
