/* File access test and file status for callers that hold only a path. */
#include <string.h>

#include "internal.h"
#include "standin.h"

/* Forwards to drx_fill_err with no path, turning the signed OS error back into a DWORD. */
void slosFillErr(drxerr *err, sb4 status, sb4 oserr, const char *op, const char *loc) {
  drx_fill_err(err, status, (DWORD)oserr, op, loc, NULL);
}

int SlfAccess(const char *path, int r1, int mode, drxerr *err, void *r2) {
  (void)r1; (void)r2;
  /* Only the read test is supported; a NULL path or any other mode fails as an internal error. */
  if (path == NULL || mode != SLF_ACCESS_READ) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "access failed", "SlfAccess", path);
    return -1;
  }
  if (drx_standin_fail("SlfAccess")) {
    drx_fill_err(err, DRXERR_PERMISSION, ERROR_ACCESS_DENIED, "access failed", "SlfAccess", path);
    return -1;
  }
  /* Readable means that it opens for reading, as the callers will open it. */
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    /* Any open failure is reported with the status mapped from its OS error, and that error
       recorded. */
    drx_fill_err(err, drx_status_of(e), e, "access failed", "SlfAccess", path);
    return -1;
  }
  /* The handle only shows that the file opens and is closed at once. */
  CloseHandle(h);
  return 0;
}

int SlfStatn(const char *path, int r1, ub8 *size, void *r2, drxerr *err, void *r3) {
  (void)r1; (void)r2; (void)r3;
  if (path == NULL || size == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "stat", "SlfStatn", path);
    return -1;
  }
  if (drx_standin_fail("SlfStatn")) {
    drx_fill_err(err, DRXERR_IO, ERROR_GEN_FAILURE, "stat", "SlfStatn", path);
    return -1;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    DWORD e = GetLastError();
    sb4 st = drx_status_of(e);
    /* Any failure whose status is not permission is reported as missing, though the real OS error
       is still recorded. */
    drx_fill_err(err, st == DRXERR_PERMISSION ? st : DRXERR_MISSING, e, "stat", "SlfStatn", path);
    return -1;
  }
  *size = ((ub8)data.nFileSizeHigh << 32) | data.nFileSizeLow;
  return 0;
}
