#include "map_file_load.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "map_file_format.h"
#include "printers.h"
#include "split_path.h"

#ifdef _WIN32
#include "common/full_path.h"
#include "symbols.h"
#endif

namespace stackpeek {

const char* const kComponents[5] = {"engine", "drxcore", "wts", "conduit", "nodemgr"};

namespace {

constexpr int kErrorNoMemory = 8;

// An open map file that closes itself.
class MapFileHandle {
 public:
  explicit MapFileHandle(FILE* f) : f_(f) {}
  ~MapFileHandle() {
    if (f_) fclose(f_);
  }
  MapFileHandle(const MapFileHandle&) = delete;
  MapFileHandle& operator=(const MapFileHandle&) = delete;
  FILE* get() const { return f_; }

 private:
  FILE* f_;
};

// The file at path opened for reading; on Windows through the extended
// form of its full path, so that a module folder past MAX_PATH still has
// its map file read.
FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  std::wstring extended = common::ExtendedPath(std::string(path));
  if (!extended.empty()) return _wfopen(extended.c_str(), L"rb");
#endif
  return fopen(path, "rb");
}

FILE* OpenMap(const char* path) {
  Trace("LoadMap:  attempting to load map %s\n", path);
  FILE* f = OpenForReading(path);
  if (f) return f;
  // An empty home is none, or the search would go through the current
  // drive's root.
#ifdef _WIN32
  // A home whose name the ANSI code page cannot hold is no folder to open.
  const char* home = ProductHome();
#else
  const char* home = getenv("DROVIX_HOME");
#endif
  if (!home || !*home) {
    Trace("LoadMap:  failed to open %s, err %d\n", path, int(LastSystemError()));
    return nullptr;
  }
  static char fname[10240], ext[10240];
  SplitPath(path, {}, {}, fname, ext);
  for (const char* component : kComponents) {
    std::string candidate = std::string(home) + "\\" + component + "\\bin\\" + fname + ext;
    Trace("LoadMap:  attempting to load map %s\n", candidate.c_str());
    f = OpenForReading(candidate.c_str());
    if (f) return f;
  }
  Trace("LoadMap:  failed to open %s from any extra search directories too", path);
  return nullptr;
}

// The file's size in bytes, or -1 when it cannot be told.
int64_t FileSize(FILE* f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  int64_t size = _ftelli64(f);
  if (_fseeki64(f, 0, SEEK_SET) != 0) return -1;
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  int64_t size = ftello(f);
  if (fseeko(f, 0, SEEK_SET) != 0) return -1;
#endif
  return size;
}

}  // namespace

int LoadMap(const char* path, uint64_t base, MapSymbol** symbols_out, int* count_out) {
  *symbols_out = nullptr;
  *count_out = 0;
  if (!path || !path[0]) return 1;
  MapFileHandle file(OpenMap(path));
  if (!file.get()) return 0;
  // The text is held whole, then parsed. A file that cannot be held, or
  // that has more lines than a module can count, gives no map symbols.
  int64_t size = FileSize(file.get());
  if (size < 0 || uint64_t(size) > MaxMapTextSize()) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, kErrorNoMemory);
    return 0;
  }
  char* text = static_cast<char*>(malloc(size_t(size) + 1));
  if (!text) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, int(LastSystemError()));
    return 0;
  }
  size_t got = fread(text, 1, size_t(size), file.get());
  bool regrown = false;
  MapTextResult result = ParseMapText(text, got, base, symbols_out, count_out, &regrown);
  free(text);
  if (result == MapTextResult::kNoMemory) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, int(LastSystemError()));
    return 0;
  }
  if (regrown) ReportError("*****************  must now reallocate, this is bad ******");
  if (result == MapTextResult::kNoMemoryToGrow) {
    Trace("LoadMap:  failed to realloc memory for map %s, err %d", path, int(LastSystemError()));
    return 0;
  }
  return 1;
}

}  // namespace stackpeek
