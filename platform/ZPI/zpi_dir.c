/* Directory listings: read whole at open, filtered to the names whose
 * long form matches the pattern, sorted without regard to case. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "standin.h"
#include "zpi_files.h"

/* The whole matching listing, taken at open; next indexes the entry slfDirRead returns next. */
typedef struct dirlist {
  slfDirEnt *ents;
  size_t count, next;
} dirlist;

/* ASCII-only lowercasing, independent of the current locale. */
static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

/* Case-insensitive match with * and ?. */
static int matches(const char *pat, const char *name) {
  /* star marks the last '*' seen and resume the name position it stands at; on a mismatch the '*'
     absorbs one more character and matching retries from there. */
  const char *star = NULL, *resume = NULL;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || (*pat && lower((unsigned char)*pat) == lower((unsigned char)*name))) {
      pat++;
      name++;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return 0;
    }
  }
  while (*pat == '*') pat++;
  return *pat == 0;
}

static int by_name(const void *a, const void *b) {
  const slfDirEnt *x = (const slfDirEnt *)a, *y = (const slfDirEnt *)b;
  int c = _stricmp(x->name, y->name);
  /* Names equal apart from case are ordered case-sensitively, so the order is the same on every
     run. */
  return c ? c : strcmp(x->name, y->name);
}

void *slfDirOpen(const char *pattern, drxerr *err) {
  if (pattern == NULL || strlen(pattern) >= MAX_PATH) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_PARAMETER, "FindFirstFile failed", "slfDirOpen", pattern);
    return NULL;
  }
  /* last points just past the final separator, so only the name part of the pattern is matched
     against each entry. */
  const char *last = pattern;
  for (const char *p = pattern; *p; p++)
    if (*p == '\\' || *p == '/') last = p + 1;
  dirlist *d = (dirlist *)calloc(1, sizeof *d);
  if (d == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_NOT_ENOUGH_MEMORY, "FindFirstFile failed", "slfDirOpen", pattern);
    return NULL;
  }
  WIN32_FIND_DATAA fd;
  int fail = drx_standin_fail("slfDirOpen");
  HANDLE h = fail ? INVALID_HANDLE_VALUE : FindFirstFileA(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = fail ? ERROR_PATH_NOT_FOUND : GetLastError();
    /* A pattern that matches nothing yields an empty listing, not an error. */
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return d;  /* no match */
    free(d);
    drx_fill_err(err, e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME ? DRXERR_MISSING : DRXERR_IO, e,
                 "FindFirstFile failed", "slfDirOpen", pattern);
    return NULL;
  }
  size_t cap = 0;
  do {
    if (!matches(last, fd.cFileName)) continue;  /* a short-name match only */
    if (d->count == cap) {
      size_t ncap = cap ? cap * 2 : 64;
      slfDirEnt *n = (slfDirEnt *)realloc(d->ents, ncap * sizeof *n);
      /* On allocation failure the listing keeps the entries gathered so far. */
      if (n == NULL) break;
      d->ents = n;
      cap = ncap;
    }
    slfDirEnt *ent = &d->ents[d->count++];
    memset(ent, 0, sizeof *ent);
    /* Files of 4 GiB or more report a size of 0xFFFFFFFF. */
    ent->size = fd.nFileSizeHigh ? 0xFFFFFFFFu : fd.nFileSizeLow;
    ent->flags = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? SLF_DIRENT_DIR : 0;
    snprintf(ent->name, sizeof ent->name, "%s", fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  if (d->count > 1) qsort(d->ents, d->count, sizeof *d->ents, by_name);
  return d;
}

int slfDirRead(void *h, drxerr *err, slfDirEnt *ent) {
  dirlist *d = (dirlist *)h;
  if (d == NULL || ent == NULL) {
    drx_fill_err(err, DRXERR_INTERNAL, ERROR_INVALID_HANDLE, "read failed", "slfDirRead", NULL);
    return -1;
  }
  if (d->next >= d->count) {
    /* The end of the listing is reported through err as DRXERR_END, with -1 returned. */
    drx_fill_err(err, DRXERR_END, ERROR_NO_MORE_FILES, "end of listing", "slfDirRead", NULL);
    return -1;
  }
  *ent = d->ents[d->next++];
  /* Each returned entry records the listing it came from. */
  ent->handle = h;
  return 0;
}

void slfDirClose(void *h) {
  dirlist *d = (dirlist *)h;
  if (d == NULL) return;
  free(d->ents);
  free(d);
}
