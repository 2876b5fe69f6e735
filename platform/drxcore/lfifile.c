/* File layer: file-name and file-info objects, binary sequential reads. */
#include <stdlib.h>
#include <string.h>

#include "internal.h"
#include "standin.h"

#define LFI_NAME_MAX 260

/* Holds the joined path; lfimknam refuses any result whose length would reach LFI_NAME_MAX, so the
   array always has room for its NUL. */
struct lfinam {
  char path[LFI_NAME_MAX];
};

/* handle stays INVALID_HANDLE_VALUE from lfilini until lfiopn succeeds; lfiopn refuses a file that
   already has a handle, and lficls closes it only when it is set. */
struct lfifil {
  int access;
  ub4 share;
  HANDLE handle;
  char desc[64];
};

lfinam *lfimknam(lficx *lfi, const char *dir, const char *name, const char *ext, int flags) {
  (void)lfi; (void)flags;
  if (name == NULL || name[0] == 0) return NULL;
  size_t dl = dir ? strlen(dir) : 0, nl = strlen(name), el = ext ? strlen(ext) : 0;
  /* A separator is added only when dir is non-empty and does not already end in one: dir
     "C:\data", name "a" and ext "txt" give "C:\data\a.txt", a total of 13. */
  int sep = dl > 0 && dir[dl - 1] != '\\' && dir[dl - 1] != '/';
  int dot = el > 0 && ext[0] != '.';
  size_t total = dl + (size_t)sep + nl + (size_t)dot + el;
  if (total >= LFI_NAME_MAX) return NULL;
  lfinam *n = (lfinam *)calloc(1, sizeof *n);
  if (n == NULL) return NULL;
  char *p = n->path;
  if (dl) { memcpy(p, dir, dl); p += dl; }
  if (sep) *p++ = '\\';
  memcpy(p, name, nl); p += nl;
  if (dot) *p++ = '.';
  if (el) { memcpy(p, ext, el); p += el; }
  *p = 0;
  return n;
}

lfifil *lfilini(lficx *lfi, int access, int sequential, int type, ub4 share, int r, const char *desc) {
  (void)lfi; (void)sequential; (void)r;
  /* Only byte-type files opened for reading are supported; any other pairing gives NULL. */
  if (access != LFI_ACCESS_READ || type != LFI_TYPE_BYTES) return NULL;
  lfifil *f = (lfifil *)calloc(1, sizeof *f);
  if (f == NULL) return NULL;
  f->access = access;
  f->share = share;
  f->handle = INVALID_HANDLE_VALUE;
  /* calloc zeroed desc and at most 63 bytes are copied, so it stays NUL-terminated even when desc
     is longer. */
  if (desc) strncpy(f->desc, desc, sizeof f->desc - 1);
  return f;
}

int lfiopn(lficx *lfi, lfifil *f, lfinam *n) {
  (void)lfi;
  if (f == NULL || n == NULL || f->handle != INVALID_HANDLE_VALUE) return -1;
  if (drx_standin_fail("lfiopn")) return -1;
  HANDLE h = CreateFileA(n->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (h == INVALID_HANDLE_VALUE) return -1;
  f->handle = h;
  return 0;
}

long lfird(lficx *lfi, lfifil *f, void *buf, size_t len) {
  (void)lfi;
  if (f == NULL || f->handle == INVALID_HANDLE_VALUE || (buf == NULL && len > 0)) return -1;
  if (drx_standin_fail("lfird")) return -1;
  /* One ReadFile takes a DWORD count, so a larger len is cut to 0x7FFFFFFF and the caller gets a
     short count. */
  DWORD want = len > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)len;
  DWORD got = 0;
  if (!ReadFile(f->handle, buf, want, &got, NULL)) {
    /* A pipe ends when its writer closes it: that is its end of file. */
    DWORD e = GetLastError();
    return e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return (long)got;
}

int lficls(lficx *lfi, lfifil *f) {
  (void)lfi;
  if (f == NULL) return -1;
  int rc = 0;
  /* The lfifil is freed even when CloseHandle fails; rc then reports -1, and f must not be used
     again either way. */
  if (f->handle != INVALID_HANDLE_VALUE && !CloseHandle(f->handle)) rc = -1;
  free(f);
  return rc;
}

int lfifno(lficx *lfi, lfinam *n) {
  (void)lfi;
  if (n == NULL) return -1;
  free(n);
  return 0;
}
