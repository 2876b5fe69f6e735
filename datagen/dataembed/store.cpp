// The store phase: find the array in the built library by its marker,
// check it, then write the names, contents and records into it in place
// and the store version last.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "dataembed.h"

#define CHUNK 2048              // the marker search
#define COPY_CHUNK (256 * 1024)  // the file copies

static const ub1 kMarker[16] = {0xDD, 0xDE, 0xC6, 0x97, 0xAC, 0xD7, 0xE8, 0xAE,
                                0x00, 0x00, 0xA8, 0xED, 0x01, 0x00, 0x00, 0x00};

static const char kCountMessage[] =
    "Error: Number of files computed during create phase does not match the one in store phase: reserved: %ld "
    "storing: %ld\nThis is a problem where number of files accessible during create phase(dataembed -c) do not "
    "match the ones in final store phase (dataembed -s). Please rerun gmake -r clean_zpiei and gmake -r "
    "libzpiei\nIf problem persists make sure that the files are accessible in both phases by listing them "
    "from each directory specifed in dataembed.\n";

static const char kSpaceMessage[] =
    "Error: Insufficient space to store data: reserved: %ld storing: %ld phase(dataembed -c) do not match the "
    "ones in final store phase (dataembed -s). Please rerun \"gmake -r clean_zpiei and gmake -r libzpiei\".\n"
    "If problem persists make sure that the files are accessible in both phases by listing them from each "
    "directory specifed in dataembed.\n";

struct storeState {
  const char *library;
  SlfFfile *lib;
  sb8 marker;       // file offset of the marker, -1 when not found
  ub4 header[4];    // create version, store version, reserved count, reserved words
  dataembedCatalog *cat;
  ub4 order[DATAEMBED_MAX_FILES];   // catalog indexes in sorted order
  ub1 records[16 * DATAEMBED_MAX_FILES];
};

static void fail_with(const char *line, const char *arg, const drxerr *err) {
  slzprintf(line, arg);
  if (err) dataembedPrintError(err);
  slzexit(1);
}

static void fail_offset(const char *line, sb8 offset, const drxerr *err) {
  slzprintf(line, (int)offset);
  dataembedPrintError(err);
  slzexit(1);
}

static void both_streams(const char *fmt, long a, long b) {
  slzprintf(fmt, a, b);
  fflush(stdout);
  fprintf(stderr, fmt, a, b);
  fflush(stderr);
  slzexit(1);
}

static ub4 le32(const ub1 *p) { return (ub4)p[0] | (ub4)p[1] << 8 | (ub4)p[2] << 16 | (ub4)p[3] << 24; }

static void put32(ub1 *p, ub4 v) {
  for (int i = 0; i < 4; i++) p[i] = (ub1)(v >> (8 * i));
}

// Reads exactly n bytes at the current position; 0 when fewer came.
static int read_exact(SlfFfile *f, ub1 *buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    drxerr err;
    dataembedClearError(&err);
    sb8 r = SlfFread(f, buf + got, n - got, &err, 0);
    if (r <= 0) return 0;
    got += (size_t)r;
  }
  return 1;
}

static void dataembedFindMarker(storeState *st) {
  drxerr err;
  dataembedClearError(&err);
  st->lib = SlfFopen(st->library, 0, SLF_FOPEN_UPDATE, 0, 0, &err, 0);
  if (st->lib == nullptr) fail_with("Error: can't write to %s\n", st->library, &err);
  st->marker = -1;
  memset(st->header, 0, sizeof st->header);
  ub1 chunk[CHUNK];
  size_t matched = 0;
  sb8 start = 0, pos = 0;
  for (;;) {
    dataembedClearError(&err);
    sb8 n = SlfFread(st->lib, chunk, sizeof chunk, &err, 0);
    if (n <= 0) break;
    for (sb8 i = 0; i < n && st->marker < 0; i++) {
      if (chunk[i] != kMarker[matched]) matched = 0;
      if (chunk[i] == kMarker[matched]) {
        if (matched == 0) start = pos + i;
        if (++matched == sizeof kMarker) {
          ub1 hdr[16];
          size_t have = (size_t)(n - i - 1) < sizeof hdr ? (size_t)(n - i - 1) : sizeof hdr;
          memcpy(hdr, chunk + i + 1, have);
          if (have == sizeof hdr || read_exact(st->lib, hdr + have, sizeof hdr - have)) {
            st->marker = start;
            for (int w = 0; w < 4; w++) st->header[w] = le32(hdr + 4 * w);
          }
          if (have < sizeof hdr) pos += (sb8)(sizeof hdr - have);
          matched = 0;
          break;
        }
      }
    }
    pos += n;
    if (st->marker >= 0) break;  // later matches would change nothing
  }
  if (st->marker < 0) {
    dataembedClearError(&err);
    SlfFclose(st->lib, &err, 0);
    st->lib = nullptr;
    slzprintf("Error: marker not found in %s\n", st->library);
  }
}

// Names in the order the generated lookup searches: folded to lower
// case as stricmp does, ties by bytes, equal names in catalog order.
static bool name_before(const char *a, const char *b) {
  for (size_t i = 0;; i++) {
    int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y;
    if (x == 0) break;
  }
  return strcmp(a, b) < 0;
}

// Every check before the first write: the files, the count and the
// space the create phase reserved, within the library file.
static void dataembedCheck(storeState *st) {
  dataembedCatalog *cat = st->cat;
  for (ub4 i = 0; i < cat->count; i++) {
    drxerr err;
    dataembedClearError(&err);
    if (SlfAccess(cat->names[i], 0, 4, &err, nullptr) != 0) fail_with("Error: Cannot open file %s\n", cat->names[i], &err);
  }
  ub4 reserved = st->header[2], words = st->header[3];
  if (reserved != cat->count) both_streams(kCountMessage, (long)reserved, (long)cat->count);
  ub8 names = 0, contents = 0;
  for (ub4 i = 0; i < cat->count; i++) {
    names += strlen(cat->names[i]) + 1;
    contents += dataembedRound8(cat->sizes[i]);  // as listed; the copy checks again
  }
  ub8 need = 32 + 16 * (ub8)cat->count + dataembedRound8(names) + contents;
  drxerr err;
  dataembedClearError(&err);
  sb8 file_size = SlfFseekn(st->lib, 0, 2, &err, 0) == 0 ? SlfFtelln(st->lib, &err, 0) : -1;
  if (file_size < 0) fail_with("Error: Cannot seek to the end of file %s\n", st->library, &err);
  if (need > 4 * (ub8)words || st->marker + 4 * (sb8)words > file_size) {
    ub8 shown = need > 0x7FFFFFFF ? 0x7FFFFFFF : need;
    both_streams(kSpaceMessage, (long)words, (long)shown);
  }
  for (ub4 i = 0; i < cat->count; i++) st->order[i] = i;
  std::stable_sort(st->order, st->order + cat->count,
                   [cat](ub4 a, ub4 b) { return name_before(cat->names[a], cat->names[b]); });
}

static void seek_to(storeState *st, sb8 offset, const char *line) {
  drxerr err;
  dataembedClearError(&err);
  if (SlfFseekn(st->lib, offset, 0, &err, 0) != 0) fail_offset(line, offset, &err);
}

static void write_all(storeState *st, const void *buf, size_t n, const char *line, const char *arg) {
  drxerr err;
  dataembedClearError(&err);
  sb8 w = SlfFwrite(st->lib, buf, n, &err, 0);
  if (w != (sb8)n) {
    if (w >= 0) {
      err.status = DRXERR_IO;
      snprintf(err.op, sizeof err.op, "write failed");
      snprintf(err.loc, sizeof err.loc, "SlfFwrite");
    }
    fail_with(line, arg, &err);
  }
}

static ub4 dataembedWriteNames(storeState *st) {
  const dataembedCatalog *cat = st->cat;
  sb8 recpos = st->marker + 32;
  seek_to(st, recpos + 16 * (sb8)cat->count, "Error: Cannot seek to %d in target file\n");
  ub4 offset = 16 * cat->count;
  for (ub4 k = 0; k < cat->count; k++) {
    const char *name = cat->names[st->order[k]];
    put32(st->records + 16 * k + 4, offset);
    size_t len = strlen(name) + 1;
    write_all(st, name, len, "Error: Cannot write name of %s in the target file\n", name);
    offset += (ub4)len;
  }
  return (ub4)dataembedRound8(offset);
}

static void dataembedWriteData(storeState *st, ub4 c) {
  const dataembedCatalog *cat = st->cat;
  sb8 recpos = st->marker + 32;
  ub4 words = st->header[3];
  for (ub4 k = 0; k < cat->count; k++) {
    const char *name = cat->names[st->order[k]];
    seek_to(st, recpos + c, "Error: Cannot seek to %d in target file\n");
    drxerr err;
    dataembedClearError(&err);
    SlfFfile *f = SlfFopen(name, 0, SLF_FOPEN_READ, 0, 0, &err, 0);
    if (f == nullptr) fail_with("Error: Cannot read file %s\n", name, &err);
    put32(st->records + 16 * k, c);
    ub8 d = 0;
    static ub1 chunk[COPY_CHUNK];
    for (;;) {
      dataembedClearError(&err);
      sb8 n = SlfFread(f, chunk, sizeof chunk, &err, 0);
      if (n <= 0) break;
      d += (ub8)n;
      if (c + d + 32 > 4 * (ub8)words) both_streams(kSpaceMessage, (long)words, (long)(c + d + 32));
      write_all(st, chunk, (size_t)n, "Error: Cannot write %s in the target file\n", name);
      if (n != COPY_CHUNK) break;
    }
    dataembedClearError(&err);
    SlfFclose(f, &err, 0);
    put32(st->records + 16 * k + 8, (ub4)d);
    put32(st->records + 16 * k + 12, 0);
    slzprintf("\"%s\", size = %d\n", name, (int)d);
    c += (ub4)dataembedRound8(d);
  }
  slzprintf("totalBytes = %d, arrSize = %d File=%ld\n", (int)(c + 32), (int)((c + 35) / 4), (long)cat->count);
  slzprintf("totalBytes rsvd = %d, arrSize rsvd =%ld, Files rsvd = %ld\n", (int)(4 * words), (long)words,
            (long)st->header[2]);
}

static void dataembedWriteRecords(storeState *st) {
  seek_to(st, st->marker + 32, "Error: Cannot seek to %d in target file\n");
  write_all(st, st->records, 16 * (size_t)st->cat->count, "Error: Cannot write header in the target file\n", "");
}

// The store version goes last: a library with store version 0 was not
// stored completely.
static void dataembedWriteVersion(storeState *st) {
  sb8 at = st->marker + 20;
  drxerr err;
  dataembedClearError(&err);
  if (SlfFseekn(st->lib, at, 0, &err, 0) != 0) fail_offset("Error: Cannot seek to vsn offset %d in file\n", at, &err);
  ub1 v[4];
  put32(v, vsnnum);
  write_all(st, v, sizeof v, "Error: Cannot write versin in the target file\n", "");
}

void dataembedStore(int argc, char **argv) {
  static storeState st;  // large tables; one store per process
  char library[DATAEMBED_MAX_PATH], list[DATAEMBED_MAX_PATH];
  snprintf(library, sizeof library, "%s", argv[2]);
  snprintf(list, sizeof list, "%s", argv[3]);
  st.library = library;
  st.cat = (dataembedCatalog *)ss_mem_alc(sizeof(dataembedCatalog));
  if (st.cat == nullptr) {
    slzprintf("Error: SlmMalloc failed in dataembedStore\n");
    slzexit(1);
  }
  dataembedScanPathList(list, argc > 4 ? argv[4] : nullptr, st.cat);
  dataembedFindMarker(&st);
  if (st.header[0] != vsnnum) {
    slzprintf("Error: version mismatch actual=%X this=%X in dataembedStore\n", st.header[0], vsnnum);
    slzexit(1);
  }
  memset(st.records, 0, sizeof st.records);
  dataembedCheck(&st);
  ub4 first = dataembedWriteNames(&st);
  dataembedWriteData(&st, first);
  dataembedWriteRecords(&st);
  dataembedWriteVersion(&st);
  drxerr err;
  dataembedClearError(&err);
  if (SlfFclose(st.lib, &err, 0) != 0) fail_with("Error: Cannot write %s in the target file\n", library, &err);
  dataembedFreeCatalog(st.cat);
}
