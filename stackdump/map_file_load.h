// Linker map files (.map): where they are looked for and how one is read.
#pragma once

#include <cstdint>

#include "records.h"

namespace stackpeek {

// The five component directories of a product home ("\bin" is appended).
extern const char* const kComponents[5];

// Loads the map file at path (or, with DROVIX_HOME set, the file of that
// name under the home's components) for a module loaded at base. 0 when
// no file could be read or held in memory; the module then has no map
// symbols.
int LoadMap(const char* path, uint64_t base, MapSymbol** symbols, int* count);

}  // namespace stackpeek
