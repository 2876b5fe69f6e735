// The catalog: the files that a directory list selects, the two
// time-zone files, the -d listing, and the numbered error stack.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "dataembed.h"

static const char *const kSkipNames[] = {".bld_path", "old", "memtrove", "qv", "zpiicus", "k4data"};

void dataembedClearError(drxerr *err) { memset(err, 0, sizeof *err); }

void dataembedFillError(drxerr *err, sb4 status, sb4 oserr, const char *op, const char *loc, const char *info) {
  dataembedClearError(err);
  err->status = status;
  err->oserr = oserr;
  snprintf(err->op, sizeof err->op, "%s", op);
  snprintf(err->loc, sizeof err->loc, "%s", loc);
  snprintf(err->info, sizeof err->info, "%.*s", (int)(sizeof err->info - 1), info);
}

// Appends one formatted line when it fits whole; 0 when it does not.
static int add_line(char *text, size_t size, size_t *used, const char *fmt, ...) DATAEMBED_PRINTF(4, 5);
static int add_line(char *text, size_t size, size_t *used, const char *fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0 || (size_t)n >= sizeof line || *used + (size_t)n >= size) return 0;
  memcpy(text + *used, line, (size_t)n + 1);
  *used += (size_t)n;
  return 1;
}

void dataembedFormatError(const drxerr *err, char *text, size_t size) {
  size_t used = 0;
  text[0] = 0;
  if (err->status == DRXERR_INTERNAL) {
    char line[64];
    snprintf(line, sizeof line, "%s INTERNAL ERROR\n", "DATAEMBED");
    if (strlen(line) >= size) return;
    memcpy(text, line, strlen(line) + 1);
    used = strlen(line);
  } else {
    char num[16];
    slosDep2String(err->oserr, num, 10);
    if (!add_line(text, size, &used, "DRX-%5d: %s, %s\n", 27300, err->op, num)) return;
    char msg[80];
    if (slosDep2Mesg(err->oserr, msg, sizeof msg) == 1 &&
        !add_line(text, size, &used, "DRX-%5d: %s\n", 27301, msg))
      return;
  }
  if (!add_line(text, size, &used, "DRX-%5d: %s\n", 27302, err->loc)) return;
  if (err->info[0] != 0) add_line(text, size, &used, "DRX-%5d: %s\n", 27303, err->info);
}

void dataembedPrintError(const drxerr *err) {
  char text[512];
  dataembedFormatError(err, text, sizeof text);
  slzprintf("%s", text);
}

// The file selection: one selected file goes into the catalog.
static void dataembedFilterFile(const char *path, ub4 size, int need_dot, dataembedCatalog *cat) {
  if (need_dot && strchr(path, '.') == nullptr) return;
  if (cat->count >= DATAEMBED_MAX_FILES) {
    slzprintf("Error: Number of files exceeds the maximum of %d\n", DATAEMBED_MAX_FILES);
    slzexit(1);
  }
  size_t len = strlen(path);
  char *copy = (char *)ss_mem_alc(len + 1);
  if (copy == nullptr) {
    slzprintf("Error: SlmMalloc failed in dataembedFilterFile for file name %s\n", path);
    slzexit(1);
  }
  memcpy(copy, path, len + 1);
  cat->names[cat->count] = copy;
  cat->sizes[cat->count] = size;
  cat->count++;
}

static int strip_home(char *home) {
  size_t n = strlen(home);
  while (n > 0 && (home[n - 1] == '\\' || home[n - 1] == '/')) home[--n] = 0;
  return (int)n;
}

void dataembedTZPath(int kind, char *dir, size_t dir_size, char *name, size_t name_size, ub4 *size) {
  char path[255], home[256];
  ub2 ver = 0, flags = 0;
  int n = LdiTZGetPathAndSize(nullptr, kind, path, 254, size, &ver, &flags);
  if (n < 8) {
    slzprintf("Error: Cannot get path and size of the %d timezone file\n", kind);
    slzexit(1);
  }
  path[254] = 0;
  drxerr errctx;
  dataembedClearError(&errctx);
  if (slzgetevar(&errctx, "DROVIX_HOME", 11, home, 255, 0) < 1) {
    slzprintf("Error: Cannot get DROVIX_HOME\n");
    slzexit(1);
  }
  home[255] = 0;
  size_t hl = (size_t)strip_home(home);
  // The file must lie under the home for its name to be relative to it.
  if (hl == 0 || strlen(path) <= hl + 1 || _strnicmp(path, home, hl) != 0 || path[hl] != '\\') {
    slzprintf("Error: Cannot get path and size of the %d timezone file\n", kind);
    slzexit(1);
  }
  const char *rel = path + hl + 1;
  const char *slash = strrchr(rel, '\\');
  size_t dl = slash ? (size_t)(slash - rel) : 0;
  snprintf(dir, dir_size, "%.*s", (int)dl, rel);
  snprintf(name, name_size, "%s", slash ? slash + 1 : rel);
}

static void dataembedAddTZFiles(dataembedCatalog *cat) {
  for (int kind = 1; kind <= 2; kind++) {
    char dir[256], name[256], path[DATAEMBED_MAX_PATH];
    ub4 size = 0;
    dataembedTZPath(kind, dir, sizeof dir, name, sizeof name, &size);
    snprintf(path, sizeof path, "%s\\%s", dir, name);
    dataembedFilterFile(path, size, 1, cat);
  }
}

static int has_wildcard(const char *s) { return strchr(s, '*') != nullptr || strchr(s, '?') != nullptr; }

// The directories the walk is in, from the token down, so that a linked
// directory that leads back to one of them is not walked again.
#define WALK_DEPTH 512

// One scan of a directory list.
struct walkState {
  const char *exts;     // the extension list, null or empty for none
  dataembedCatalog *cat;
  dataembedFileId dirs[WALK_DEPTH];
  int depth;
  int unlisted;         // a directory the walk reached could not be listed
};

static void dataembedWalkPath(const char *token, const char *inherited, int need_dot, walkState *ws);

// The walk recurses once per directory level; its path buffers come from
// the heap so that a deep tree does not exhaust the stack.
static char *path_buffers(size_t count, const char *where) {
  char *p = (char *)ss_mem_alc(count * DATAEMBED_MAX_PATH);
  if (p == nullptr) {
    slzprintf("Error: SlmMalloc failed in %s\n", where);
    slzexit(1);
  }
  return p;
}

// ASCII case-insensitive equality of two paths.
static int same_path(const char *a, const char *b) {
  for (;; a++, b++) {
    int x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return 0;
    if (x == 0) return 1;
  }
}

// 1 when the file name's extension (from its last ".") is one of the
// words of the list, with or without their leading "."; a list without
// words takes every name.
static int listed_extension(const char *name, const char *exts) {
  const char *dot = strrchr(name, '.');
  int words = 0;
  for (const char *p = exts;;) {
    while (*p == ' ') p++;
    if (*p == 0) break;
    const char *end = p;
    while (*end && *end != ' ') end++;
    words++;
    const char *w = *p == '.' ? p + 1 : p;
    size_t wl = (size_t)(end - w);
    if (dot != nullptr && wl > 0 && strlen(dot + 1) == wl && _strnicmp(dot + 1, w, wl) == 0) return 1;
    p = end;
  }
  return words == 0;
}

// Lists one pattern, naming entries from dirpart; 0 when it could not be
// opened. self: the directory that the pattern names as itself (null
// when it lists the entries of one); it is not walked again, and *self_seen
// tells that it came. exts: the extension list files must match (null:
// none, the files of a wildcard or of a token that names a file).
static int walk_listing(const char *pattern, const char *dirpart, const char *sub_pattern, int need_dot,
                        const char *exts, const char *self, int *self_seen, walkState *ws, drxerr *err,
                        int *entries) {
  dataembedClearError(err);
  void *h = slfDirOpen(pattern, err);
  if (h == nullptr) return 0;
  *entries = 0;
  char *path = path_buffers(2, "dataembedWalkPath");
  char *sub = path + DATAEMBED_MAX_PATH;
  for (;;) {
    slfDirEnt ent;
    memset(&ent, 0, sizeof ent);
    drxerr rerr;
    dataembedClearError(&rerr);
    if (slfDirRead(h, &rerr, &ent) != 0) {
      if (rerr.status == DRXERR_MISSING && strcmp(rerr.op, "stat failed") == 0) continue;
      break;
    }
    (*entries)++;
    if (strcmp(ent.name, ".") == 0 || strcmp(ent.name, "..") == 0) continue;
    int skip = 0;
    for (const char *s : kSkipNames) skip = skip || strcmp(ent.name, s) == 0;
    if (skip) continue;
    if (snprintf(path, DATAEMBED_MAX_PATH, "%s%s", dirpart, ent.name) >= DATAEMBED_MAX_PATH) continue;
    if (dataembedLostName(ent.name)) {
      // The error of an entry whose name the listing could not give.
      const sb4 kNoUnicodeTranslation = 1113;
      drxerr nerr;
      dataembedFillError(&nerr, DRXERR_IO, kNoUnicodeTranslation, "name outside the code page", "slfDirRead", path);
      dataembedPrintError(&nerr);
      continue;
    }
    if (ent.flags & SLF_DIRENT_DIR) {
      if (self != nullptr && same_path(path, self)) {
        *self_seen = 1;
        continue;
      }
      if (sub_pattern != nullptr) {
        if (snprintf(sub, DATAEMBED_MAX_PATH, "%s\\%s", path, sub_pattern) >= DATAEMBED_MAX_PATH) continue;
        dataembedWalkPath(sub, sub_pattern, 1, ws);
      } else {
        dataembedWalkPath(path, nullptr, need_dot, ws);
      }
    } else if (exts == nullptr || listed_extension(ent.name, exts)) {
      dataembedFilterFile(path, ent.size, need_dot, ws->cat);
    }
  }
  ss_mem_fre(path);
  slfDirClose(h);
  return 1;
}

// The error of a listing that opened but found nothing: the token names
// no file.
static void not_found(const char *token, drxerr *err) {
  const sb4 kFileNotFound = 2;
  dataembedFillError(err, DRXERR_MISSING, kFileNotFound, "FindFirstFile failed", "slfDirOpen", token);
}

// Enters the directory a walk lists: 0 when the walk is in it already
// (a linked directory that leads back up), else 1 (and *entered tells
// whether leave_directory must be called).
static int enter_directory(const char *dir, walkState *ws, int *entered) {
  *entered = 0;
  dataembedFileId id;
  if (!dataembedDirectoryId(dir[0] ? dir : ".", &id)) return 1;
  for (int i = 0; i < ws->depth; i++)
    if (dataembedSameId(&ws->dirs[i], &id)) return 0;
  if (ws->depth < WALK_DEPTH) {
    ws->dirs[ws->depth++] = id;
    *entered = 1;
  }
  return 1;
}

// inherited: the file-name pattern of the wildcard token this walk came
// from, which every directory below it is listed with (null for none);
// need_dot: selected files need a "." in their path (a wildcard token or
// an extension list is in force).
static void dataembedWalkPath(const char *token, const char *inherited, int need_dot, walkState *ws) {
  size_t len = strlen(token);
  if (len >= 16 && strncmp(token, "drxcore", 7) == 0 && strncmp(token + 8, "zoneinfo", 8) == 0) {
    dataembedAddTZFiles(ws->cat);
    return;
  }
  const char *last = strrchr(token, '\\');
  const char *name = last ? last + 1 : token;
  const char *dot = strchr(token, '.');
  const char *sub_pattern = inherited;
  if (dot != nullptr && dot > token && dot[-1] == '*') {  // a wildcard token
    need_dot = 1;
    sub_pattern = name;
  }
  drxerr err;
  dataembedClearError(&err);
  int entries = 0;
  char *dirpart = path_buffers(2, "dataembedWalkPath");
  char *pattern = dirpart + DATAEMBED_MAX_PATH;
  // A directory named without a wildcard lists its contents; anything
  // else is listed as itself.
  const char *self = has_wildcard(name) ? nullptr : token;
  snprintf(dirpart, DATAEMBED_MAX_PATH, "%.*s", last ? (int)(last - token) : 0, token);
  int entered = 0;
  if (!enter_directory(self ? token : dirpart, ws, &entered)) {
    ss_mem_fre(dirpart);
    return;
  }
  // The files of a directory token must carry one of the extensions.
  const char *exts = sub_pattern == nullptr && ws->exts != nullptr && ws->exts[0] != 0 ? ws->exts : nullptr;
  int listed = 0;
  if (self != nullptr) {
    // A token that ends in its separator already (nls\data\) names its
    // entries as the same token without it.
    const char *sep = len > 0 && token[len - 1] == '\\' ? "" : "\\";
    if (snprintf(pattern, DATAEMBED_MAX_PATH, "%s%s*", token, sep) < DATAEMBED_MAX_PATH &&
        snprintf(dirpart, DATAEMBED_MAX_PATH, "%s%s", token, sep) < DATAEMBED_MAX_PATH) {
      listed = walk_listing(pattern, dirpart, sub_pattern, need_dot, exts, nullptr, nullptr, ws, &err, &entries);
    } else {
      dataembedFillError(&err, DRXERR_INTERNAL, 0, "", "slfDirOpen", token);
    }
  }
  if (!listed) {
    // Why the token's contents could not be listed, if it is a directory.
    drxerr dir_err = err;
    int self_seen = 0;
    snprintf(dirpart, DATAEMBED_MAX_PATH, "%.*s", last ? (int)(last - token + 1) : 0, token);
    if (!walk_listing(token, dirpart, sub_pattern, need_dot, nullptr, self, &self_seen, ws, &err, &entries)) {
      dataembedPrintError(&err);
      // A token that names nothing is passed over; a listing that failed
      // otherwise leaves the catalog short of what the list names.
      if (err.status != DRXERR_MISSING) ws->unlisted = 1;
    } else if (self_seen) {
      // A directory whose contents cannot be listed (its pattern too long,
      // say, deep in a tree): walked as an entry of itself it would be
      // walked without end.
      dataembedPrintError(&dir_err);
      ws->unlisted = 1;
    } else if (entries == 0 && !has_wildcard(name)) {
      not_found(token, &err);
      dataembedPrintError(&err);
    }
  }
  if (entered) ws->depth--;
  ss_mem_fre(dirpart);
}

void dataembedScanPathList(char *list, const char *exts, dataembedCatalog *cat) {
  static walkState ws;  // one scan per process at a time
  memset(&ws, 0, sizeof ws);
  ws.exts = exts;
  ws.cat = cat;
  cat->count = 0;
  char *p = list;
  for (;;) {
    while (*p == ' ') p++;
    if (*p == 0) break;
    char *end = p;
    while (*end && *end != ' ') end++;
    char token[DATAEMBED_MAX_PATH];
    size_t n = (size_t)(end - p);
    memcpy(token, p, n);
    token[n] = 0;
    // A slash separates a path's parts as a backslash does: the walk
    // finds the directory part by its backslashes, and the names the
    // client asks for are written with them.
    for (size_t k = 0; k < n; k++)
      if (token[k] == '/') token[k] = '\\';
    dataembedWalkPath(token, nullptr, exts != nullptr && exts[0] != 0, &ws);
    p = end;
  }
  // A directory the walk could not list holds files the catalog lacks:
  // the phase cannot complete.
  if (ws.unlisted) slzexit(1);
}

ub8 dataembedArrayBytes(const dataembedCatalog *cat, const ub4 *sizes) {
  ub8 names = 0, contents = 0;
  for (ub4 i = 0; i < cat->count; i++) {
    names += strlen(cat->names[i]) + 1;
    contents += dataembedRound8(sizes[i]);
  }
  return 32 + 16 * (ub8)cat->count + dataembedRound8(names) + contents;
}

void dataembedFreeCatalog(dataembedCatalog *cat) {
  for (ub4 i = 0; i < cat->count; i++) ss_mem_fre(cat->names[i]);
  ss_mem_fre(cat);
}

void dataembedDirectory(int argc, char **argv) {
  dataembedCatalog *cat = (dataembedCatalog *)ss_mem_alc(sizeof(dataembedCatalog));
  if (cat == nullptr) {
    slzprintf("Error: SlmMalloc failed in dataembedDirectory\n");
    slzexit(1);
  }
  char list[DATAEMBED_MAX_PATH];
  snprintf(list, sizeof list, "%s", argv[2]);
  dataembedScanPathList(list, argc > 3 ? argv[3] : nullptr, cat);
  slzprintf("\nThe catalog has %d entries.\n", (int)cat->count);
  for (ub4 i = 0; i < cat->count; i++) slzprintf("%-10d:%-10d %s\n", (int)i, (int)cat->sizes[i], cat->names[i]);
  dataembedFreeCatalog(cat);
}
