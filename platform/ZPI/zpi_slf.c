/* Files of the data library tools: open, seek, tell, read, write, close,
 * access and path splitting. */
#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "standin.h"
#include "zpi_files.h"

typedef struct slffile {
  HANDLE h;
  char path[MAX_PATH];
} slffile;

SlfFfile *SlfFopen(const char *path, int r1, int mode, int r2, int r3, drxerr *err, void *r4) {
  (void)r1; (void)r2; (void)r3; (void)r4;
  if (path == NULL || mode < SLF_FOPEN_READ || mode > SLF_FOPEN_UPDATE) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "open failed", "SlfFopen", path);
    return NULL;
  }
  if (drx_standin_fail("SlfFopen")) {
    drx_fill_err(err, DRXERR_IO, ERROR_GEN_FAILURE, "open failed", "SlfFopen", path);
    return NULL;
  }
  DWORD access = mode == SLF_FOPEN_READ ? GENERIC_READ : mode == SLF_FOPEN_WRITE ? GENERIC_WRITE
                                                                                 : GENERIC_READ | GENERIC_WRITE;
  DWORD disp = mode == SLF_FOPEN_WRITE ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | (mode == SLF_FOPEN_READ ? FILE_SHARE_WRITE : 0), NULL,
                         disp, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    drx_fill_err(err, drx_status_of(e), e, "open failed", "SlfFopen", path);
    return NULL;
  }
  slffile *f = (slffile *)calloc(1, sizeof *f);
  if (f == NULL) {
    CloseHandle(h);
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_NOT_ENOUGH_MEMORY, "open failed", "SlfFopen", path);
    return NULL;
  }
  f->h = h;
  snprintf(f->path, sizeof f->path, "%s", path);
  return (SlfFfile *)f;
}

sb8 SlfFseekn(SlfFfile *fh, sb8 off, int whence, drxerr *err, void *r) {
  (void)r;
  slffile *f = (slffile *)fh;
  static const DWORD how[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (f == NULL || whence < 0 || whence > 2) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "seek failed", "SlfFseekn", NULL);
    return -1;
  }
  LARGE_INTEGER to;
  to.QuadPart = off;
  if (drx_standin_fail("SlfFseekn") || !SetFilePointerEx(f->h, to, NULL, how[whence])) {
    DWORD e = GetLastError();
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_SEEK, "seek failed", "SlfFseekn", f->path);
    return -1;
  }
  return 0;
}

sb8 SlfFtelln(SlfFfile *fh, drxerr *err, void *r) {
  (void)r;
  slffile *f = (slffile *)fh;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  if (f == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "tell failed", "SlfFtelln", NULL);
    return -1;
  }
  if (drx_standin_fail("SlfFtelln") || !SetFilePointerEx(f->h, zero, &at, FILE_CURRENT)) {
    DWORD e = GetLastError();
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_SEEK, "tell failed", "SlfFtelln", f->path);
    return -1;
  }
  return at.QuadPart;
}

sb8 SlfFread(SlfFfile *fh, void *buf, size_t n, drxerr *err, void *r) {
  (void)r;
  slffile *f = (slffile *)fh;
  if (f == NULL || (buf == NULL && n > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "read failed", "SlfFread", NULL);
    return -1;
  }
  DWORD want = n > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)n, got = 0;
  if (drx_standin_fail("SlfFread") || !ReadFile(f->h, buf, want, &got, NULL)) {
    DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF) return 0;
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_READ_FAULT, "read failed", "SlfFread", f->path);
    return -1;
  }
  return (sb8)got;
}

sb8 SlfFwrite(SlfFfile *fh, const void *buf, size_t n, drxerr *err, void *r) {
  (void)r;
  slffile *f = (slffile *)fh;
  if (f == NULL || (buf == NULL && n > 0)) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "write failed", "SlfFwrite", NULL);
    return -1;
  }
  DWORD want = n > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)n, put = 0;
  if (drx_standin_fail("SlfFwrite") || !WriteFile(f->h, buf, want, &put, NULL)) {
    DWORD e = GetLastError();
    drx_fill_err(err, DRXERR_IO, e ? e : ERROR_WRITE_FAULT, "write failed", "SlfFwrite", f->path);
    return -1;
  }
  return (sb8)put;
}

int SlfFclose(SlfFfile *fh, drxerr *err, void *r) {
  (void)r;
  slffile *f = (slffile *)fh;
  if (f == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "close failed", "SlfFclose", NULL);
    return -1;
  }
  BOOL ok = CloseHandle(f->h);
  DWORD e = ok ? 0 : GetLastError();
  if (!ok) drx_fill_err(err, DRXERR_IO, e, "close failed", "SlfFclose", f->path);
  free(f);
  return ok ? 0 : -1;
}

int SlfAccess(const char *path, int r1, int mode, drxerr *err, void *r2) {
  (void)r1; (void)r2;
  if (path == NULL || mode != 4) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "access failed", "SlfAccess", path);
    return -1;
  }
  DWORD a = GetFileAttributesA(path);
  DWORD e = a == INVALID_FILE_ATTRIBUTES ? GetLastError() : (a & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ACCESS_DENIED : 0;
  if (drx_standin_fail("SlfAccess")) e = ERROR_ACCESS_DENIED;
  if (e != 0) {
    drx_fill_err(err, drx_status_of(e), e, "access failed", "SlfAccess", path);
    return -1;
  }
  return 0;
}

int Slfpfn(char *base, char *dir, char *ext, char *ver, const char *path, int r1, int r2) {
  (void)r1; (void)r2;
  const size_t part = 255;
  if (path == NULL) return -1;
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  const char *dot = strrchr(name, '.');
  size_t dlen = (size_t)(name - path), blen = dot ? (size_t)(dot - name) : strlen(name);
  if (dir) snprintf(dir, part, "%.*s", (int)(dlen < part ? dlen : part - 1), path);
  if (base) snprintf(base, part, "%.*s", (int)(blen < part ? blen : part - 1), name);
  if (ext) snprintf(ext, part, "%s", dot ? dot + 1 : "");
  if (ver) ver[0] = 0;
  return 0;
}
