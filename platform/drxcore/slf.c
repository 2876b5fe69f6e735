/*
 * Minimal read-only file handles over Win32: SlfOpen opens an existing file for shared sequential
 * reading and wraps its handle, SlfRead issues one ReadFile per call, and SlfClose closes and
 * frees. Each failure fills err with a status, the OS error, an operation text, the function name
 * and, for opens, the path, then returns NULL or -1.
 */
#include <stdlib.h>

#include "internal.h"
#include "standin.h"

struct SlfFile {
  HANDLE handle;
};

SlfFile *SlfOpen(const char *path, int r1, int r2, int r3, int mode, int r4, drxerr *err, int r5) {
  (void)r1; (void)r2; (void)r3; (void)r4; (void)r5;
  /* Only read mode is accepted; anything else is reported as an internal error rather than an I/O
     one. */
  if (path == NULL || mode != SLF_MODE_READ) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "open failed", "SlfOpen", path);
    return NULL;
  }
  if (drx_standin_fail("SlfOpen")) {
    drx_fill_err(err, DRXERR_IO, ERROR_GEN_FAILURE, "open failed", "SlfOpen", path);
    return NULL;
  }
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    drx_fill_err(err, drx_status_of(e), e, "open failed", "SlfOpen", path);
    return NULL;
  }
  SlfFile *f = (SlfFile *)malloc(sizeof *f);
  if (f == NULL) {
    /* The handle is closed here because no SlfFile will own it. */
    CloseHandle(h);
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_NOT_ENOUGH_MEMORY, "open failed", "SlfOpen", path);
    return NULL;
  }
  f->handle = h;
  return f;
}

long SlfRead(SlfFile *f, void *buf, size_t n, drxerr *err, int r) {
  (void)r;
  if (f == NULL || (buf == NULL && n > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "read failed", "SlfRead", NULL);
    return -1;
  }
  if (drx_standin_fail("SlfRead")) {
    drx_fill_err(err, DRXERR_IO, ERROR_READ_FAULT, "read failed", "SlfRead", NULL);
    return -1;
  }
  /* One ReadFile is capped at 0x7FFFFFFF bytes, so a call may return fewer than n. */
  DWORD want = n > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)n;
  DWORD got = 0;
  if (!ReadFile(f->handle, buf, want, &got, NULL)) {
    DWORD e = GetLastError();
    /* End of file returns 0 with err untouched; a broken pipe, unlike in lfird, is reported as an
       error. */
    if (e == ERROR_HANDLE_EOF) return 0;
    drx_fill_err(err, drx_status_of(e), e, "read failed", "SlfRead", NULL);
    return -1;
  }
  return (long)got;
}

int SlfClose(SlfFile *f, drxerr *err, int r) {
  (void)r;
  if (f == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "close failed", "SlfClose", NULL);
    return -1;
  }
  BOOL ok = CloseHandle(f->handle);
  /* The error code is read before free, which may change the thread's last error; f is freed
     whatever the outcome. */
  DWORD e = ok ? 0 : GetLastError();
  free(f);
  if (!ok) {
    drx_fill_err(err, DRXERR_IO, e, "close failed", "SlfClose", NULL);
    return -1;
  }
  return 0;
}
