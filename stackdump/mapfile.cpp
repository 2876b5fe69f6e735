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
  if (!path || !path[0]) return 1;
  FILE* f = OpenMap(path);
  if (!f) return 0;
  // The whole file is read at once; it is then taken line by line, in
  // pieces of at most 4,095 characters as a line reader would give them.
  std::string text;
  char chunk[1 << 16];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  auto next_piece = [&text](size_t at) {
    size_t limit = std::min(text.size(), at + size_t(kLinePiece - 1));
    const void* nl = memchr(text.data() + at, '\n', limit - at);
    return nl ? size_t(static_cast<const char*>(nl) - text.data()) + 1 : limit;
  };
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); at = next_piece(at)) ++lines;
  MapSymbol* symbols = static_cast<MapSymbol*>(calloc(lines + 1, sizeof(MapSymbol)));
  if (!symbols) {
    Trace("LoadMap:  unable to alloc memory for map %s, err %d\n", path, int(GetLastError()));
    fclose(f);
    return 0;
  }
  uint64_t preferred = 0;
  size_t n = 0;
  static char line[kLinePiece];
  for (size_t at = 0, end; at < text.size(); at = end) {
    end = next_piece(at);
    memcpy(line, text.data() + at, end - at);
    line[end - at] = '\0';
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
