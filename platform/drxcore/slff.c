/* Binary file streams of the Slf layer: SlfFopen, SlfFread, SlfFwrite,
 * SlfFclose. */
#include <stdlib.h>

#include "internal.h"

struct SlfFfile {
  HANDLE handle;
};

SlfFfile *SlfFopen(const char *path, int ftype, int mode, int recsz, int flags, drxerr *err, void *r) {
  (void)ftype; (void)recsz; (void)flags; (void)r;
  if (path == NULL || (mode != SLF_FMODE_READ && mode != SLF_FMODE_WRITE)) {
    drx_fill_err(err, DRXERR_MISSING, ERROR_INVALID_PARAMETER, "open failed", "SlfFopen", path);
    return NULL;
  }
  HANDLE h = mode == SLF_FMODE_READ
                 ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL)
                 : CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    drx_fill_err(err, drx_status_of(e), e, "open failed", "SlfFopen", path);
    return NULL;
  }
  SlfFfile *f = (SlfFfile *)malloc(sizeof *f);
  if (f == NULL) {
    CloseHandle(h);
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_NOT_ENOUGH_MEMORY, "open failed", "SlfFopen", path);
    return NULL;
  }
  f->handle = h;
  return f;
}

long long SlfFread(SlfFfile *f, void *buf, size_t size, drxerr *err, void *r) {
  (void)r;
  if (f == NULL || (buf == NULL && size > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "read failed", "SlfFread", NULL);
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    DWORD want = size - done > 0x40000000 ? 0x40000000 : (DWORD)(size - done);
    DWORD got = 0;
    if (!ReadFile(f->handle, (char *)buf + done, want, &got, NULL)) {
      DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) break;
      drx_fill_err(err, drx_status_of(e), e, "read failed", "SlfFread", NULL);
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
  size_t done = 0;
  while (done < len) {
    DWORD want = len - done > 0x40000000 ? 0x40000000 : (DWORD)(len - done);
    DWORD put = 0;
    if (!WriteFile(f->handle, (const char *)buf + done, want, &put, NULL) || put == 0) {
      DWORD e = GetLastError();
      drx_fill_err(err, drx_status_of(e), e, "write failed", "SlfFwrite", NULL);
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
  free(f);
  if (!ok) {
    drx_fill_err(err, DRXERR_IO, e, "close failed", "SlfFclose", NULL);
    return -1;
  }
  return 0;
}
