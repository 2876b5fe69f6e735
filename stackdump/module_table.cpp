/*
 * Keeps one process-wide list of module records and answers which module and which map symbol hold
 * an address. Both lookups binary-search, so the table must be sorted by base (SortModulesByBase)
 * and each module's map symbols by address. LoadModuleMap fills a module's symbol array through
 * LoadMap and adds an end sentinel at index map_count, so lookups see map_count + 1 entries.
 * FreeModuleMaps releases every array with free and empties the table.
 */
#include "module_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "map_file_load.h"

namespace stackpeek {

std::vector<ModuleRecord>& ModuleTable() {
  static std::vector<ModuleRecord> table;
  return table;
}

void SortModulesByBase() {
  auto& t = ModuleTable();
  std::sort(t.begin(), t.end(), [](const ModuleRecord& a, const ModuleRecord& b) { return a.base < b.base; });
}

void LoadModuleMap(ModuleRecord* m, const char* map_path) {
  char map[kModuleDirSize + kModuleNameSize + 8];
  if (!map_path) {
    snprintf(map, sizeof map, "%s%s.map", m->dir, m->name);
    map_path = map;
  }
  MapSymbol* symbols = nullptr;
  int n = 0;
  LoadMap(map_path, m->base, &symbols, &n);
  m->map_symbols = reinterpret_cast<uintptr_t>(symbols);
  m->map_count = n;
  if (n > 0) AddMapSentinel(m);
}

void AddMapSentinel(ModuleRecord* m) {
  MapSymbol* symbols = reinterpret_cast<MapSymbol*>(m->map_symbols);
  // This writes one entry past the last symbol, so the array needs room for map_count + 1 entries.
  MapSymbol& end = symbols[m->map_count];
  memset(&end, 0, sizeof end);
  strcpy(end.name, "ENDOFIMAGE");
  end.address = m->base + m->size;
}

ModuleRecord* FindModuleInclusive(uint64_t address) {
  auto& t = ModuleTable();
  auto it = std::upper_bound(t.begin(), t.end(), address,
                             [](uint64_t a, const ModuleRecord& m) { return a < m.base; });
  if (it == t.begin()) return nullptr;
  --it;
  // The end is inclusive: base + size itself matches, which is the same address the map sentinel
  // holds.
  if (address <= it->base + it->size) return &*it;
  return nullptr;
}

const MapSymbol* FindMapSymbol(const ModuleRecord& m, uint64_t address) {
  const MapSymbol* symbols = reinterpret_cast<const MapSymbol*>(m.map_symbols);
  if (!symbols || m.map_count <= 0) return nullptr;
  // Entries 0..count, the last being the end sentinel.
  const MapSymbol* end = symbols + m.map_count + 1;
  const MapSymbol* it = std::upper_bound(symbols, end, address,
                                         [](uint64_t a, const MapSymbol& s) { return a < s.address; });
  if (it == symbols) return nullptr;
  --it;
  // With a at 0x1000, b at 0x1200 and the sentinel at 0x2000: 0x1250 gives b, 0x2000 gives b, and
  // both 0x2001 and 0x0800 give null.
  if (it == symbols + m.map_count) {
    // At the sentinel itself: the last symbol reaches up to it.
    return address == it->address ? it - 1 : nullptr;
  }
  return it;
}

int FreeModuleMaps() {
    for (ModuleRecord& m : ModuleTable()) {
    free(reinterpret_cast<void*>(m.map_symbols));
    m.map_symbols = 0;
  }
  ModuleTable().clear();
  ModuleTable().shrink_to_fit();
  return 1;
}

}  // namespace stackpeek
