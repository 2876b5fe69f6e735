// Native fake of the ZPI data library services that dataembed's catalog
// and store call, kept to the contracts in zpi.h: binary files with
// full reads and writes at the file position (a write past the end
// extends the file), listings of "<dir>\<pattern>" in ascending
// case-insensitive order with "." and "..", and platform error records.
#include "fake_zpi.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <set>

#include "dataembed.h"
#include "zpi.h"

namespace {

// A directory entry as a listing reports it; listed.size is what slfDirRead hands back, and it
// need not match the bytes stored for the file in g_files.
struct Entry {
  std::string name;
  fake_zpi::Listed listed;
};

// An open file: path keys into g_files, pos is the one file position that reads, writes and seeks
// share, and mode is the SLF_FOPEN_* value it was opened with (reads refuse write mode, writes
// refuse read mode).
struct Handle {
  std::string path;
  uint64_t pos;
  int mode;
};

// The entries that matched the pattern when the listing was opened; next indexes the one
// slfDirRead returns next.
struct Listing {
  std::vector<Entry> entries;
  size_t next;
};

// Files are keyed by the whole path as the program passes it (for example "s\name"), directories
// by the part of a pattern before its last backslash.
std::map<std::string, std::vector<uint8_t>> g_files;
std::map<std::string, std::vector<Entry>> g_dirs;
std::string g_output;
std::vector<fake_zpi::Write> g_writes;
// Every live allocation, file handle and listing; a call on a pointer missing from its set traps,
// Reset frees what remains, and LiveBlocks and OpenHandles count them.
std::set<void *> g_blocks;
std::set<Handle *> g_handles;
std::set<Listing *> g_listings;

// A null record is allowed and left alone; each text field is cut to the size of its buffer.
void Fill(drxerr *err, sb4 status, sb4 oserr, const char *op, const char *loc, const std::string &info) {
  if (err == nullptr) return;
  err->status = status;
  err->oserr = oserr;
  snprintf(err->op, sizeof err->op, "%s", op);
  snprintf(err->loc, sizeof err->loc, "%s", loc);
  snprintf(err->info, sizeof err->info, "%s", info.c_str());
}

// '*' first tries matching nothing, then eats one character and tries again; '?' takes exactly one
// character; any other character compares case-insensitively, so "*.msb" matches "A.MSB" but not
// "A.MSBX".
bool Match(const char *pat, const char *name) {
  if (*pat == 0) return *name == 0;
  if (*pat == '*') return Match(pat + 1, name) || (*name && Match(pat, name + 1));
  if (*name == 0) return false;
  if (*pat != '?' && tolower((unsigned char)*pat) != tolower((unsigned char)*name)) return false;
  return Match(pat + 1, name + 1);
}

// Case-insensitive only: names that differ just in case keep the byte order of the map they came
// from, because PutDirectory sorts stably.
bool Before(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

namespace fake_zpi {

// Frees before clearing, so blocks, handles and listings that the program left behind at its exit
// are released and the next input starts empty.
void Reset() {
  for (void *p : g_blocks) free(p);
  for (Handle *h : g_handles) delete h;
  for (Listing *l : g_listings) delete l;
  g_blocks.clear();
  g_handles.clear();
  g_listings.clear();
  g_files.clear();
  g_dirs.clear();
  g_output.clear();
  g_writes.clear();
}

void PutFile(const std::string &path, const std::vector<uint8_t> &bytes) { g_files[path] = bytes; }
// An unknown path gets an empty file from operator[].
std::vector<uint8_t> &File(const std::string &path) { return g_files[path]; }

// Replaces any earlier listing of the directory; "." and ".." are not stored here but put in front
// by slfDirOpen.
void PutDirectory(const std::string &dir, const std::map<std::string, Listed> &entries) {
  std::vector<Entry> &list = g_dirs[dir];
  list.clear();
  for (const auto &e : entries) list.push_back({e.first, e.second});
  std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) { return Before(a.name, b.name); });
}

const std::string &Output() { return g_output; }
const std::vector<Write> &Writes() { return g_writes; }
size_t LiveBlocks() { return g_blocks.size(); }
// Open listings count as handles too.
size_t OpenHandles() { return g_handles.size() + g_listings.size(); }

}  // namespace fake_zpi

extern "C" {

const ub4 vsnnum = 0x02010300u;

// Output beyond 4095 bytes is cut from what is kept, but the return is vsnprintf's full length.
int slzprintf(const char *fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_output += buf;
  return n;
}

// Throws so that a fuzz target can catch the exit code; what the program had open or allocated at
// that point is left for Reset.
void slzexit(int code) { throw fake_zpi::Exit{code}; }

void *ss_mem_alc(size_t n) {
  void *p = malloc(n);
  if (p) g_blocks.insert(p);
  return p;
}

// Null is accepted, as free accepts it.
void ss_mem_fre(void *p) {
  if (p == nullptr) return;
  if (g_blocks.erase(p) != 1) __builtin_trap();  // not from ss_mem_alc, or freed twice
  free(p);
}

int slzgetevar(void *, const char *, size_t, char *buf, size_t, int) {
  buf[0] = 0;
  return 0;  // no environment: the time-zone files are not asked for here
}

int LdiTZGetPathAndSize(void *, int, char *path, size_t, ub4 *, ub2 *, ub2 *) {
  path[0] = 0;
  return 0;
}

// A mode outside READ..UPDATE fails as internal; write mode creates or empties the file through
// operator[] before the existence check, so it never fails as missing, while the other modes need
// the file to exist.
SlfFfile *SlfFopen(const char *path, int, int mode, int, int, drxerr *err, void *) {
  if (path == nullptr || mode < SLF_FOPEN_READ || mode > SLF_FOPEN_UPDATE) {
    Fill(err, DRXERR_INTERNAL, 87, "open failed", "SlfFopen", path ? path : "");
    return nullptr;
  }
  if (mode == SLF_FOPEN_WRITE) g_files[path].clear();
  if (!g_files.count(path)) {
    Fill(err, DRXERR_MISSING, 2, "open failed", "SlfFopen", path);
    return nullptr;
  }
  Handle *h = new Handle{path, 0, mode};
  g_handles.insert(h);
  return reinterpret_cast<SlfFfile *>(h);
}

// whence 0 counts from the start, 1 from the position, 2 from the end; a target before byte 0
// fails, one past the end is allowed and a later write fills the gap with zeros.
sb8 SlfFseekn(SlfFfile *h, sb8 off, int whence, drxerr *err, void *) {
  Handle *f = reinterpret_cast<Handle *>(h);
  if (!g_handles.count(f)) __builtin_trap();
  sb8 base = whence == 0 ? 0 : whence == 1 ? (sb8)f->pos : (sb8)g_files[f->path].size();
  if (whence < 0 || whence > 2 || base + off < 0) {
    Fill(err, DRXERR_IO, 131, "seek failed", "SlfFseekn", f->path);
    return -1;
  }
  f->pos = (uint64_t)(base + off);
  return 0;
}

sb8 SlfFtelln(SlfFfile *h, drxerr *, void *) {
  Handle *f = reinterpret_cast<Handle *>(h);
  if (!g_handles.count(f)) __builtin_trap();
  return (sb8)f->pos;
}

// A read at or past the end returns 0; otherwise it returns the smaller of n and what remains, for
// example 2048 asked with 100 left gives 100.
sb8 SlfFread(SlfFfile *h, void *buf, size_t n, drxerr *err, void *) {
  Handle *f = reinterpret_cast<Handle *>(h);
  if (!g_handles.count(f)) __builtin_trap();
  if (f->mode == SLF_FOPEN_WRITE) {
    Fill(err, DRXERR_IO, 5, "read failed", "SlfFread", f->path);
    return -1;
  }
  const std::vector<uint8_t> &bytes = g_files[f->path];
  if (f->pos >= bytes.size()) return 0;
  size_t got = std::min<uint64_t>(n, bytes.size() - f->pos);
  memcpy(buf, bytes.data() + f->pos, got);
  f->pos += got;
  return (sb8)got;
}

// Each write is recorded, zero-sized ones included, at the offset it started from; the fuzz
// targets check these records against the array's bounds.
sb8 SlfFwrite(SlfFfile *h, const void *buf, size_t n, drxerr *err, void *) {
  Handle *f = reinterpret_cast<Handle *>(h);
  if (!g_handles.count(f)) __builtin_trap();
  if (f->mode == SLF_FOPEN_READ) {
    Fill(err, DRXERR_IO, 5, "write failed", "SlfFwrite", f->path);
    return -1;
  }
  std::vector<uint8_t> &bytes = g_files[f->path];
  if (f->pos > (1u << 26)) __builtin_trap();  // far past anything the targets make
  if (bytes.size() < f->pos + n) bytes.resize(f->pos + n, 0);
  if (n) memcpy(bytes.data() + f->pos, buf, n);
  g_writes.push_back({f->path, f->pos, n});
  f->pos += n;
  return (sb8)n;
}

// Closing an unknown or already closed handle traps.
int SlfFclose(SlfFfile *h, drxerr *, void *) {
  Handle *f = reinterpret_cast<Handle *>(h);
  if (g_handles.erase(f) != 1) __builtin_trap();
  delete f;
  return 0;
}

// Only mode 4 is accepted; anything else fails as internal.
int SlfAccess(const char *path, int, int mode, drxerr *err, void *) {
  if (path == nullptr || mode != 4) {
    Fill(err, DRXERR_INTERNAL, 87, "access failed", "SlfAccess", path ? path : "");
    return -1;
  }
  if (!g_files.count(path)) {
    Fill(err, DRXERR_MISSING, 2, "access failed", "SlfAccess", path);
    return -1;
  }
  return 0;
}

// Without a backslash the directory is "." and the whole pattern is the glob; "." and ".." go
// through the same match as the stored names, so "*.msb" drops them.
void *slfDirOpen(const char *pattern, drxerr *err) {
  const char *slash = strrchr(pattern, '\\');
  std::string dir = slash ? std::string(pattern, (size_t)(slash - pattern)) : std::string(".");
  const char *glob = slash ? slash + 1 : pattern;
  auto it = g_dirs.find(dir);
  if (it == g_dirs.end()) {
    Fill(err, DRXERR_MISSING, 3, "open failed", "slfDirOpen", pattern);
    return nullptr;
  }
  Listing *l = new Listing{{}, 0};
  std::vector<Entry> all = {{".", {0}}, {"..", {0}}};
  all.insert(all.end(), it->second.begin(), it->second.end());
  for (const Entry &e : all)
    if (Match(glob, e.name.c_str())) l->entries.push_back(e);
  g_listings.insert(l);
  return l;
}

// After the last entry it returns -1 with DRXERR_END; only "." and ".." are flagged as
// directories.
int slfDirRead(void *h, drxerr *err, slfDirEnt *ent) {
  Listing *l = static_cast<Listing *>(h);
  if (!g_listings.count(l)) __builtin_trap();
  if (l->next >= l->entries.size()) {
    Fill(err, DRXERR_END, 0, "end of listing", "slfDirRead", "");
    return -1;
  }
  const Entry &e = l->entries[l->next++];
  memset(ent, 0, sizeof *ent);
  ent->size = e.listed.size;
  snprintf(ent->name, sizeof ent->name, "%s", e.name.c_str());
  if (e.name == "." || e.name == "..") ent->flags = SLF_DIRENT_DIR;
  return 0;
}

void slfDirClose(void *h) {
  Listing *l = static_cast<Listing *>(h);
  if (g_listings.erase(l) != 1) __builtin_trap();
  delete l;
}

// At most 15 characters and the terminator are written, whatever limit allows above 16.
int slosDep2String(sb4 oserr, char *buf, size_t limit) {
  snprintf(buf, limit > 16 ? 16 : limit, "%d", (int)oserr);
  return 1;
}

// No message text: an empty string and 0.
int slosDep2Mesg(sb4, char *buf, size_t size) {
  if (size) buf[0] = 0;
  return 0;
}

}  // extern "C"

// Listings in memory hold no links: no directory has an identity to
// compare.
int dataembedDirectoryId(const char *, dataembedFileId *) { return 0; }

// Names in memory are the bytes they were given: a '?' is what the
// listing lost.
int dataembedLostName(const char *name) { return strchr(name, '?') != nullptr; }
