/* Shared by the data library services' sources of ZPI. */
#ifndef ZPI_FILES_H
#define ZPI_FILES_H

#include <windows.h>

#include "zpi.h"

/* The record status of a Windows error. */
sb4 zpi_status_of(DWORD oserr);
/* Fills a platform error record (info may be NULL). */
void zpi_fill_err(drxerr *err, sb4 status, DWORD oserr, const char *op, const char *loc, const char *info);

#endif
