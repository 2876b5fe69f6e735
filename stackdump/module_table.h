// The target's module table, in base order once set up, and the map
// symbols of each module.
#pragma once

#include <cstdint>
#include <vector>

#include "records.h"

namespace stackpeek {

std::vector<ModuleRecord>& ModuleTable();
void SortModulesByBase();

// The module whose base <= address <= base + size, or null.
ModuleRecord* FindModuleInclusive(uint64_t address);
// The map symbol that contains the address, or null.
const MapSymbol* FindMapSymbol(const ModuleRecord& module, uint64_t address);
// Loads "<dir><name>.map" (or the map file named) for the module, with its
// end sentinel.
void LoadModuleMap(ModuleRecord* module, const char* map_path = nullptr);
// Adds the end sentinel after a module's map symbols.
void AddMapSentinel(ModuleRecord* module);
// Frees every module's map symbols and the table.
int FreeModuleMaps();

}  // namespace stackpeek
