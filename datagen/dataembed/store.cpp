// The store phase: find the array in the built library by its marker,
// check it and every data file, then clear the store version, write the
// names, contents and records into the array in place, and write the
// store version last.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "dataembed.h"

#define CHUNK 2048              // the marker search
#define COPY_CHUNK (256 * 1024)  // the file copies

#define COUNT_MESSAGE \
    "Error: Number of files computed during create phase does not match the one in store phase: reserved: %ld " \
    "storing: %ld\nThis is a problem where number of files accessible during create phase(dataembed -c) do not " \
    "match the ones in final store phase (dataembed -s). Please rerun gmake -r clean_zpiei and gmake -r " \
    "libzpiei\nIf problem persists make sure that the files are accessible in both phases by listing them " \
    "from each directory specifed in dataembed.\n"

#define SPACE_MESSAGE \
    "Error: Insufficient space to store data: reserved: %ld storing: %ld phase(dataembed -c) do not match the " \
    "ones in final store phase (dataembed -s). Please rerun \"gmake -r clean_zpiei and gmake -r libzpiei\".\n" \
    "If problem persists make sure that the files are accessible in both phases by listing them from each " \
    "directory specifed in dataembed.\n"

struct storeState {
  const char *library;
  SlfFfile *lib;
  sb8 marker;       // file offset of the marker, -1 when not found
  ub4 header[4];    // create version, store version, reserved count, reserved words
  dataembedCatalog *cat;
  ub4 order[DATAEMBED_MAX_FILES];   // catalog indexes in sorted order
  SlfFfile *files[DATAEMBED_MAX_FILES];  // each catalog file, open from the check to the end
  ub1 records[16 * DATAEMBED_MAX_FILES];
};

// Prints a message and, for a failed file service, its error stack, then
// ends the store with 1.
static void fail_with(const drxerr *err, const char *fmt, ...) DATAEMBED_PRINTF(2, 3);
static void fail_with(const drxerr *err, const char *fmt, ...) {
  char line[DATAEMBED_MAX_PATH + 256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  slzprintf("%s", line);
  if (err) dataembedPrintError(err);
  slzexit(1);
}

// A message on standard output and again on standard error, then exit 1.
static void both_streams(const char *fmt, ...) DATAEMBED_PRINTF(1, 2);
static void both_streams(const char *fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  slzprintf("%s", text);
  fflush(stdout);
  fprintf(stderr, "%s", text);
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
  if (st->lib == nullptr) fail_with(&err, "Error: can't write to %s\n", st->library);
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
      if (chunk[i] != dataembedMarkerByte(matched)) matched = 0;
      if (chunk[i] == dataembedMarkerByte(matched)) {
        if (matched == 0) start = pos + i;
        if (++matched == dataembedMarkerBytes) {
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

// Names in the order the generated lookup searches (its comparison is
// written out in the generated source): unsigned bytes with ASCII
// letters folded to lower case, ties by bytes, equal names in catalog
// order.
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

// Opens catalog file i for the copy and checks it is still what the
// listing saw: readable, of the listed size. The file stays open until
// the store ends, so that what was checked is what gets copied.
static void open_source(storeState *st, ub4 i) {
  const dataembedCatalog *cat = st->cat;
  const char *name = cat->names[i];
  drxerr err;
  dataembedClearError(&err);
  if (SlfAccess(name, 0, 4, &err, nullptr) != 0) fail_with(&err, "Error: Cannot open file %s\n", name);
  dataembedClearError(&err);
  SlfFfile *f = SlfFopen(name, 0, SLF_FOPEN_READ, 0, 0, &err, 0);
  if (f == nullptr) fail_with(&err, "Error: Cannot open file %s\n", name);
  st->files[i] = f;
  dataembedClearError(&err);
  sb8 size = SlfFseekn(f, 0, 2, &err, 0) == 0 ? SlfFtelln(f, &err, 0) : -1;
  if (size < 0 || SlfFseekn(f, 0, 0, &err, 0) != 0) fail_with(&err, "Error: Cannot seek to the end of file %s\n", name);
  if (size != (sb8)cat->sizes[i]) {
    // No call failed: the file changed under the store.
    dataembedFillError(&err, DRXERR_IO, 0, "size changed", "SlfFtelln", name);
    fail_with(&err, DATAEMBED_SIZE_MESSAGE, name, (int)i, (int)cat->sizes[i],
              (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
  }
}

// Every check before the first write: the files, the count and the
// space the create phase reserved, within the library file.
static void dataembedCheck(storeState *st) {
  dataembedCatalog *cat = st->cat;
  for (ub4 i = 0; i < cat->count; i++) open_source(st, i);
  ub4 reserved = st->header[2], words = st->header[3];
  if (reserved != cat->count) both_streams(COUNT_MESSAGE, (long)reserved, (long)cat->count);
  ub8 need = dataembedArrayBytes(cat, cat->sizes);
  drxerr err;
  dataembedClearError(&err);
  sb8 file_size = SlfFseekn(st->lib, 0, 2, &err, 0) == 0 ? SlfFtelln(st->lib, &err, 0) : -1;
  if (file_size < 0) fail_with(&err, "Error: Cannot seek to the end of file %s\n", st->library);
  // No create phase reserves more than one array can hold; a header that
  // says so did not come from one.
  if (need > 4 * (ub8)words || need > DATAEMBED_MAX_ARRAY_BYTES || st->marker + 4 * (sb8)words > file_size) {
    ub8 shown = need > 0x7FFFFFFF ? 0x7FFFFFFF : need;
    both_streams(SPACE_MESSAGE, (long)words, (long)shown);
  }
  for (ub4 i = 0; i < cat->count; i++) st->order[i] = i;
  std::stable_sort(st->order, st->order + cat->count,
                   [cat](ub4 a, ub4 b) { return name_before(cat->names[a], cat->names[b]); });
}

static void seek_to(storeState *st, sb8 offset) {
  drxerr err;
  dataembedClearError(&err);
  if (SlfFseekn(st->lib, offset, 0, &err, 0) != 0) fail_with(&err, "Error: Cannot seek to %d in target file\n", (int)offset);
}

// Writes n bytes at the current position; a failure prints the message.
static void write_all(storeState *st, const void *buf, size_t n, const char *fmt, ...) DATAEMBED_PRINTF(4, 5);
static void write_all(storeState *st, const void *buf, size_t n, const char *fmt, ...) {
  drxerr err;
  dataembedClearError(&err);
  sb8 w = SlfFwrite(st->lib, buf, n, &err, 0);
  if (w == (sb8)n) return;
  if (w >= 0) dataembedFillError(&err, DRXERR_IO, 0, "write failed", "SlfFwrite", "");
  char line[DATAEMBED_MAX_PATH + 256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  fail_with(&err, "%s", line);
}

static ub4 dataembedWriteNames(storeState *st) {
  const dataembedCatalog *cat = st->cat;
  sb8 recpos = st->marker + 32;
  seek_to(st, recpos + 16 * (sb8)cat->count);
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

// Copies catalog file i, checked and open, to the current position of
// the library: exactly the size checked, which must still be all the
// file holds.
static void copy_file(storeState *st, ub4 i, ub8 c) {
  const char *name = st->cat->names[i];
  SlfFfile *f = st->files[i];
  ub4 words = st->header[3];
  ub8 size = st->cat->sizes[i], d = 0;
  static ub1 chunk[COPY_CHUNK];
  drxerr err;
  for (;;) {
    size_t want = size - d < COPY_CHUNK ? (size_t)(size - d) : COPY_CHUNK;
    if (want == 0) want = 1;  // the read past the end: the file must not have grown
    dataembedClearError(&err);
    sb8 n = SlfFread(f, chunk, want, &err, 0);
    if (n < 0 || (n == 0 && d < size) || (n > 0 && d == size)) {
      if (n >= 0) dataembedFillError(&err, DRXERR_IO, 0, d < size ? "file shrank" : "file grew", "SlfFread", name);
      fail_with(&err, "Error: Cannot read file %s\n", name);
    }
    if (n == 0) break;
    d += (ub8)n;
    if (c + d + 32 > 4 * (ub8)words) both_streams(SPACE_MESSAGE, (long)words, (long)(c + d + 32));
    write_all(st, chunk, (size_t)n, "Error: Cannot write %s in the target file\n", name);
  }
}

static void dataembedWriteData(storeState *st, ub4 c) {
  const dataembedCatalog *cat = st->cat;
  sb8 recpos = st->marker + 32;
  ub4 words = st->header[3];
  for (ub4 k = 0; k < cat->count; k++) {
    ub4 i = st->order[k];
    seek_to(st, recpos + c);
    put32(st->records + 16 * k, c);
    copy_file(st, i, c);
    ub4 d = cat->sizes[i];
    put32(st->records + 16 * k + 8, d);
    put32(st->records + 16 * k + 12, 0);
    slzprintf("\"%s\", size = %d\n", cat->names[i], (int)d);
    c += (ub4)dataembedRound8(d);
  }
  slzprintf("totalBytes = %d, arrSize = %d File=%ld\n", (int)(c + 32), (int)((c + 35) / 4), (long)cat->count);
  slzprintf("totalBytes rsvd = %d, arrSize rsvd =%ld, Files rsvd = %ld\n", (int)(4 * words), (long)words,
            (long)st->header[2]);
}

static void dataembedWriteRecords(storeState *st) {
  seek_to(st, st->marker + 32);
  write_all(st, st->records, 16 * (size_t)st->cat->count, "Error: Cannot write header in the target file\n");
}

// The store version: cleared before the first byte of a store is
// written, set after the last, so that a library whose store did not
// finish reads as not stored.
static void dataembedWriteVersion(storeState *st, ub4 version) {
  sb8 at = st->marker + 20;
  drxerr err;
  dataembedClearError(&err);
  if (SlfFseekn(st->lib, at, 0, &err, 0) != 0) fail_with(&err, "Error: Cannot seek to vsn offset %d in file\n", (int)at);
  ub1 v[4];
  put32(v, version);
  write_all(st, v, sizeof v, "Error: Cannot write versin in the target file\n");
}

static void close_sources(storeState *st) {
  for (ub4 i = 0; i < st->cat->count; i++) {
    drxerr err;
    dataembedClearError(&err);
    if (st->files[i] != nullptr) SlfFclose(st->files[i], &err, 0);
    st->files[i] = nullptr;
  }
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
  dataembedWriteVersion(&st, 0);
  ub4 first = dataembedWriteNames(&st);
  dataembedWriteData(&st, first);
  dataembedWriteRecords(&st);
  dataembedWriteVersion(&st, vsnnum);
  close_sources(&st);
  drxerr err;
  dataembedClearError(&err);
  if (SlfFclose(st.lib, &err, 0) != 0) fail_with(&err, "Error: Cannot write %s in the target file\n", library);
  dataembedFreeCatalog(st.cat);
}
