/* Binary file streams of the Slf layer: SlfFopen, SlfFseekn, SlfFtelln,
 * SlfFread, SlfFwrite, SlfFclose. The client library offers the same
 * functions by forwarding them here. */
#include <stdio.h>
#include <stdlib.h>

#include "internal.h"
#include "standin.h"

/* path is a copy of the opened path, cut to MAX_PATH-1 characters, used only in error records. */
struct SlfFfile {
  HANDLE handle;
  char path[MAX_PATH];  /* for the error records */
};

/* The largest piece one ReadFile or WriteFile call moves. */
#define SLF_PIECE 0x40000000u

SlfFfile *SlfFopen(const char *path, int ftype, int mode, int recsz, int flags, drxerr *err, void *r) {
  (void)ftype; (void)recsz; (void)flags; (void)r;
  /* mode must lie from SLF_FMODE_READ to SLF_FMODE_UPDATE; below, any mode that is neither read
     nor write is opened as update. */
  if (path == NULL || mode < SLF_FMODE_READ || mode > SLF_FMODE_UPDATE) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "open failed", "SlfFopen", path);
    return NULL;
  }
  if (drx_standin_fail("SlfFopen")) {
    drx_fill_err(err, DRXERR_IO, ERROR_GEN_FAILURE, "open failed", "SlfFopen", path);
    return NULL;
  }
  HANDLE h;
  /* Read opens an existing file and lets others read or write it; write creates or truncates the
     file; update needs an existing file and opens it for both, sharing with readers only. */
  if (mode == SLF_FMODE_READ)
    h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  else if (mode == SLF_FMODE_WRITE)
    h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  else
    h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    drx_fill_err(err, drx_status_of(e), e, "open failed", "SlfFopen", path);
    return NULL;
  }
  SlfFfile *f = (SlfFfile *)calloc(1, sizeof *f);
  if (f == NULL) {
    /* The handle is closed because no stream owns it yet. */
    CloseHandle(h);
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_NOT_ENOUGH_MEMORY, "open failed", "SlfFopen", path);
    return NULL;
  }
  f->handle = h;
  snprintf(f->path, sizeof f->path, "%s", path);
  return f;
}

long long SlfFseekn(SlfFfile *f, long long off, int whence, drxerr *err, void *r) {
  (void)r;
  /* whence 0, 1 and 2 index this table as begin, current and end. */
  static const DWORD how[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (f == NULL || whence < 0 || whence > 2) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "seek failed", "SlfFseekn", NULL);
    return -1;
  }
  LARGE_INTEGER to;
  to.QuadPart = off;
  /* A failure, injected or real, records the last OS error, with ERROR_SEEK in its place when that
     error is 0. */
  if (drx_standin_fail("SlfFseekn") || !SetFilePointerEx(f->handle, to, NULL, how[whence])) {
    DWORD e = GetLastError();
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_SEEK, "seek failed", "SlfFseekn", f->path);
    return -1;
  }
  /* Success returns 0, not the new position; SlfFtelln gives the position. */
  return 0;
}

long long SlfFtelln(SlfFfile *f, drxerr *err, void *r) {
  (void)r;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (f == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "tell failed", "SlfFtelln", NULL);
    return -1;
  }
  /* A zero-distance move from the current point reads the position without changing it. */
  if (drx_standin_fail("SlfFtelln") || !SetFilePointerEx(f->handle, zero, &at, FILE_CURRENT)) {
    DWORD e = GetLastError();
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_SEEK, "tell failed", "SlfFtelln", f->path);
    return -1;
  }
  return at.QuadPart;
}

long long SlfFread(SlfFfile *f, void *buf, size_t size, drxerr *err, void *r) {
  (void)r;
  if (f == NULL || (buf == NULL && size > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "read failed", "SlfFread", NULL);
    return -1;
  }
  if (drx_standin_fail("SlfFread")) {
    drx_fill_err(err, DRXERR_IO, ERROR_READ_FAULT, "read failed", "SlfFread", f->path);
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    /* Each ReadFile moves at most SLF_PIECE bytes, so a 3 GiB request is read as three 1 GiB
       pieces. */
    DWORD want = size - done > SLF_PIECE ? SLF_PIECE : (DWORD)(size - done);
    DWORD got = 0;
    if (!ReadFile(f->handle, (char *)buf + done, want, &got, NULL)) {
      DWORD e = GetLastError();
      /* End of file or a zero-byte read ends the loop with a short count; an error returns -1 even
         when earlier pieces were read. */
      if (e == ERROR_HANDLE_EOF) break;
      drx_fill_err(err, DRXERR_IO, e ? e : ERROR_READ_FAULT, "read failed", "SlfFread", f->path);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return (long long)done;
}

long long SlfFwrite(SlfFfile *f, const void *buf, size_t len, drxerr *err, void *r) {
  (void)r;
  if (f == NULL || (buf == NULL && len > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "write failed", "SlfFwrite", NULL);
    return -1;
  }
  if (drx_standin_fail("SlfFwrite")) {
    drx_fill_err(err, DRXERR_IO, ERROR_WRITE_FAULT, "write failed", "SlfFwrite", f->path);
    return -1;
  }
  size_t done = 0;
  while (done < len) {
    DWORD want = len - done > SLF_PIECE ? SLF_PIECE : (DWORD)(len - done);
    DWORD put = 0;
    /* A write that reports zero bytes counts as a failure, which keeps the loop from spinning;
       earlier pieces stay written though -1 is returned. */
    if (!WriteFile(f->handle, (const char *)buf + done, want, &put, NULL) || put == 0) {
      DWORD e = GetLastError();
      drx_fill_err(err, DRXERR_IO, e ? e : ERROR_WRITE_FAULT, "write failed", "SlfFwrite", f->path);
      return -1;
    }
    done += put;
  }
  return (long long)done;
}

int SlfFclose(SlfFfile *f, drxerr *err, void *r) {
  (void)r;
  if (f == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "close failed", "SlfFclose", NULL);
    return -1;
  }
  BOOL ok = CloseHandle(f->handle);
  DWORD e = ok ? 0 : GetLastError();
  /* The error is recorded while f->path still exists, before the free. */
  if (!ok) drx_fill_err(err, DRXERR_IO, e, "close failed", "SlfFclose", f->path);
  free(f);
  return ok ? 0 : -1;
}
