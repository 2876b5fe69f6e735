// Linker map files: found beside the module or under the product home.
#include <windows.h>

#include <algorithm>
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

constexpr int kLinePiece = 4096;  // lines are read in pieces of 4,095 characters

FILE* OpenMap(const char* path) {
  Trace("LoadMap:  attempting to load map %s\n", path);
  FILE* f = fopen(path, "r");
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
    f = fopen(candidate.c_str(), "r");
    if (f) return f;
  }
  Trace("LoadMap:  failed to open %s from any extra search directories too", path);
  return nullptr;
}

}  // namespace

int LoadMap(const char* path, uint64_t base, MapSymbol** symbols_out, int* count_out) {
  *symbols_out = nullptr;
  *count_out = 0;
  if (!path || !path[0]) return 1;
  FILE* f = OpenMap(path);
  if (!f) return 0;
  static char line[kLinePiece];
  size_t lines = 0;
  while (fgets(line, sizeof line, f)) ++lines;
  rewind(f);
  MapSymbol* symbols = static_cast<MapSymbol*>(calloc(lines + 1, sizeof(MapSymbol)));
  if (!symbols) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, int(GetLastError()));
    fclose(f);
    return 0;
  }
  uint64_t preferred = 0;
  size_t n = 0;
  while (fgets(line, sizeof line, f)) {
    uint64_t value = 0;
    char name[kMapNameSize - 1];
    if (!ParseMapLine(line, &preferred, &value, name, sizeof name)) continue;
    if (n + 1 >= lines) {
      ReportError("*****************  must now reallocate, this is bad ******");
      MapSymbol* grown = static_cast<MapSymbol*>(realloc(symbols, (lines + 101) * sizeof(MapSymbol)));
      if (!grown) {
        Trace("LoadMap:  failed to realloc memory for map %s, err %d", path, int(GetLastError()));
        free(symbols);
        fclose(f);
        return 0;
      }
      symbols = grown;
      memset(symbols + lines + 1, 0, 100 * sizeof(MapSymbol));
      lines += 100;
    }
    MapSymbol& s = symbols[n++];
    CopyBounded(s.name, sizeof s.name, name);
    s.address = base + value - preferred;
  }
  std::sort(symbols, symbols + n, [](const MapSymbol& a, const MapSymbol& b) { return a.address < b.address; });
  *symbols_out = symbols;
  *count_out = int(n);
  fclose(f);
  return 1;
}

}  // namespace stackpeek
