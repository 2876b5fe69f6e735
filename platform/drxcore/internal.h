/* Shared between drxcore's own sources. */
#ifndef DRXCORE_INTERNAL_H
#define DRXCORE_INTERNAL_H

#include <windows.h>

#include "drxcore.h"
#include "errrec.h"

/* Holds only the OS handle that lfiwr passes to WriteFile. */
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

/* Holds the file and heap contexts by value, so they share its lifetime. */
struct lpmctx {
  lficx  file;
  lmmctx heap;
};


#endif
