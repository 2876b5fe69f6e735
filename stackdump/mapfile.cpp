// Linker map files: found beside the module or under the product home.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "map_line.h"
#include "printers.h"
#include "symbols.h"
#include "target.h"

namespace stackpeek {

namespace {

FILE* OpenMap(const char* path) {
  Trace("LoadMap:  attempting to load map %s\n", path);
  FILE* f = fopen(path, "rb");
  if (f) return f;
  const char* home = getenv("DROVIX_HOME");
  if (!home) {
    Trace("LoadMap:  failed to open %s, err %d\n", path, int(GetLastError()));
    return nullptr;
  }
  static char fname[10240], ext[10240];
  SplitPath(path, nullptr, nullptr, fname, ext);
  for (const char* component : kComponents) {
    std::string candidate = std::string(home) + "\\" + component + "\\bin\\" + fname + ext;
    Trace("LoadMap:  attempting to load map %s\n", candidate.c_str());
    f = fopen(candidate.c_str(), "rb");
    if (f) return f;
  }
  Trace("LoadMap:  failed to open %s from any extra search directories too", path);
  return nullptr;
}

}  // namespace

int LoadMap(const char* path, uint64_t base, MapSymbol** symbols_out, int* count_out) {
  *symbols_out = nullptr;
  *count_out = 0;
  // No path means no map file: this returns success with zero symbols, so the caller's module
  // simply has none.
  if (!path || !path[0]) return 1;
  FILE* f = OpenMap(path);
  if (!f) return 0;
  // The whole file is read at once, then parsed.
  std::string text;
  char chunk[1 << 16];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  bool regrown = false;
  MapTextResult result = ParseMapText(text.data(), text.size(), base, symbols_out, count_out, &regrown);
  if (result == MapTextResult::kNoMemory) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, int(GetLastError()));
    fclose(f);
    return 0;
  }
  // Regrowing the symbol array is reported but does not end the load; only a failed grow does.
  if (regrown) ReportError("*****************  must now reallocate, this is bad ******");
  // Every failure path closes the file before returning 0.
  if (result == MapTextResult::kNoMemoryToGrow) {
    Trace("LoadMap:  failed to realloc memory for map %s, err %d", path, int(GetLastError()));
    fclose(f);
    return 0;
  }
  fclose(f);
  return 1;
}

}  // namespace stackpeek
