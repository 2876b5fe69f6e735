// The patch file: its basename, where it is, and its size.
#include <windows.h>

#include <cstring>
#include <string>

#include "common/ansi_names.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "common/paths.h"

#include "drxgeneric.h"
#include "ksptchutl.h"

namespace patchinfo {
namespace {

void clear(drxerr* rec) {
  rec->status = 0;
  rec->info[0] = 0;
}

}  // namespace

int sksptchutl_get_patch_basename(drxerr* rec, const char* name, char* buf, size_t size) {
  clear(rec);
  const char* base = name;
  for (const char* p = name; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  size_t n = strlen(base);
  if (n >= size) {
    slosFillErr(rec, -1, -1, "short buffer", "sksptchutl_get_patch_basename");
    return 0;
  }
  memcpy(buf, base, n + 1);
  return 1;
}

int sksptchutl_locate_patch(drxerr* rec, const char* name, char* path, size_t size) {
  const size_t n = strlen(name);
  if (n >= size) {
    slosFillErr(rec, -1, -1, "file name is too long", "sksptchutl_locate_patch");
    return 0;
  }
  memcpy(path, name, n + 1);
  clear(rec);
  if (SlfAccess(path, 0, SLF_ACCESS_READ, rec, nullptr) == 0) return 1;
  // Only a bare name that is not here at all is looked for in the
  // product's patch directory; a file that is here but cannot be read
  // (held without sharing, a directory) is reported as it is.
  if (rec->status != DRXERR_MISSING || strpbrk(name, "\\/:") != nullptr) return 0;

  size_t dirlen = 0;
  if (!sltln("?#\\hpatch", 9, path, size, &dirlen)) return 0;  // the first test's record stands
  if (dirlen + n + 2 > size) {
    slosFillErr(rec, -1, -1, "file name is too long", "sksptchutl_locate_patch");
    return 0;
  }
  path[dirlen] = '\\';
  memcpy(path + dirlen + 1, name, n + 1);
  clear(rec);
  return SlfAccess(path, 0, SLF_ACCESS_READ, rec, nullptr) == 0;
}

int sksptchutl_stored_basename(const char* name, char* buf, size_t size) {
  drxerr rec;
  memset(&rec, 0, sizeof rec);
  char path[260];
  if (!sksptchutl_locate_patch(&rec, name, path, sizeof path)) return 0;
  // ".." is taken away first, as the file system does when it opens the
  // path: the directories before it need not exist.
  std::string full;
  if (common::MakeAbsolute(path, &full, MAX_PATH - 1) != common::PathStatus::kOk) return 0;
  // The file's directory entry holds its name as stored, whatever spelling
  // reached it: another case, its 8.3 alias, a "\\?\" or "\\.\" path.
  // A wildcard in the last component would turn the look-up into a search
  // that may find another file; no patch file is named so.
  const std::string last = common::LastPartOf(full);
  if (last.empty() || last.find_first_of("*?<>\"") != std::string::npos) return 0;
  WIN32_FIND_DATAA entry;
  common::FindHandle found(FindFirstFileA(full.c_str(), &entry));
  if (!found.valid()) return 0;
  entry.cFileName[sizeof entry.cFileName - 1] = 0;
  // A stored name the code page cannot carry is no name to ask the server
  // for.
  if (common::IsLostName(entry.cFileName)) return 0;
  return sksptchutl_get_patch_basename(&rec, entry.cFileName, buf, size);
}

int ksptchutl_stat_patch(drxerr* rec, const char* path, ksptchutl_patch_memory* mem) {
  clear(rec);
  ub8 size = 0;
  if (SlfStatn(path, 0, &size, nullptr, rec, nullptr) != 0) return 0;
  mem->shared = size;
  mem->text = size;
  mem->thread = 0;
  mem->process = 0;
  return 1;
}

int ksptchutl_patch_size(drxerr* rec, const char* name, ksptchutl_patch_memory* mem) {
  char path[260];
  if (!sksptchutl_locate_patch(rec, name, path, sizeof path)) return 0;
  return ksptchutl_stat_patch(rec, path, mem);
}

}  // namespace patchinfo
