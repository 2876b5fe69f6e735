// The target's module table and the turning of return addresses into text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "module_table.h"
#include "records.h"

namespace stackpeek {

// The default mode's record of one module and its product symbol file.
struct SymModule {
  char path[10240] = {};   // lower case
  char fname[10240] = {};  // lower case, no extension
  uint64_t base = 0;
  uint32_t size = 0;
  uint64_t handle = 0;
  HANDLE file = nullptr;
  HANDLE mapping = nullptr;
  const uint8_t* view = nullptr;
  std::vector<SymEntry*> sorted;
  std::vector<SymEntry> entries;
  uint64_t link_base = 0;
  uint64_t entry_count = 0;
  uint64_t header_word = 0;
  // False for a module whose path the ANSI calls cannot carry: no file is
  // searched for it.
  bool files_searchable = true;
};

struct ModuleState {
  std::vector<SymModule> sym_modules;
  std::vector<SymModule*> loaded;   // modules whose information was read, by base
  // The whole path of each module, by base, as the ANSI calls take it; a
  // module whose path holds characters outside the ANSI code page has none.
  std::map<uint64_t, std::string> file_paths;
};
ModuleState& Modules();

int InitSymbols(HANDLE process);
int LoadModuleSymbols(HANDLE process, bool raw_mode, bool map_mode);
int DecodeAddress(uint64_t address, char* text, bool map_mode, bool raw_mode, HANDLE process);
const char* LookupSymbol(SymModule* const* loaded, size_t count, uint64_t address, char* text, HANDLE process);

// A path the way the system spells it in full: absolute, with
// backslashes, without "." or ".." steps and with long names, as far as it
// exists.
std::string FullLongPath(const std::string& path);

// Homes under which the product's symbol files are looked for (lower case).
// A home whose name holds characters outside the ANSI code page is said so
// once and left out.
void LoadHomeEnv();
// DROVIX_HOME, or null when it is unset, empty or outside the code page.
const char* ProductHome();
// True, and the name said once, when a name (a home's, a module's) came
// from an ANSI call with characters the code page cannot hold.
bool RefuseLostName(const char* what, const std::string& name);
// Says once that no file is searched for under a name (a home's, a
// folder's) because it does not hold what was meant.
void SayNeverSearched(const char* what, const std::string& name);
int LoadModuleInfo(HANDLE process, SymModule* module);
int LoadDrovixSymbols(SymModule* module, const char* path);

}  // namespace stackpeek
