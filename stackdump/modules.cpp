// The module table, the symbol handler and the decode step.
#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/ansi_names.h"
#include "common/full_path.h"
#include "map_file_load.h"
#include "options.h"
#include "printers.h"
#include "split_path.h"
#include "symbols.h"
#include "target.h"

namespace stackpeek {

// One shared state for the run: the symbol-module slots, the list of slots whose info loaded, and
// the whole module paths keyed by base address.
ModuleState& Modules() {
  static ModuleState state;
  return state;
}

namespace {

constexpr size_t kModuleListSize = 10000;

// The map file beside a module, named after its long name: a module loaded
// through its short name has another file name and other folders in its
// path. The name comes from the whole path, never from the record's field,
// which holds a long name cut short (and so maybe another module's name).
std::string MapBeside(const ModuleRecord& m) {
  // A module whose path could not be held exactly has no entry and gets an empty name, which
  // LoadMap takes to mean no map file.
  auto known = Modules().file_paths.find(m.base);
  if (known == Modules().file_paths.end()) return std::string();  // said when the table was read
  std::string path = FullLongPath(known->second);
  // When the long form differs only in letter case, the path's own spelling is kept.
  if (strcasecmp(path.c_str(), known->second.c_str()) == 0) path = known->second;
  static char drive[kModuleDirSize], dir[kModuleDirSize], fname[kModuleDirSize];
  SplitPath(path.c_str(), drive, dir, fname, {});
  return std::string(drive) + dir + fname + ".map";
}

}  // namespace


// The module's whole path, read with the wide call so that no length
// cuts it; false when the ANSI code page cannot carry it (*path then holds
// the form to show).
bool ReadModulePath(HANDLE process, HMODULE module, std::string* path) {
  std::wstring wide(common::kMaxWidePath + 1, L'\0');
  // The buffer holds the longest wide path plus one. n is the number of characters written; 0
  // means failure and leaves *path untouched.
  DWORD n = K32GetModuleFileNameExW(process, module, &wide[0], DWORD(wide.size()));
  if (n == 0) return false;
  wide.resize(n);
  wide = common::OrdinaryPath(wide);
  if (!common::ExactAnsi(wide, path)) return false;
  // A path that fits the ANSI code page but not a record's folder field is also not searchable.
  return path->size() < kModuleDirSize;
}

int InitSymbols(HANDLE process) {
  const char* view = getenv("BLD_VIEW_NAME");
  static HMODULE handles[kModuleListSize];
  DWORD needed = 0;
  if (!K32EnumProcessModules(process, handles, sizeof handles, &needed)) {
    Trace("failed to enumerate modules for process, err(%d)\n", int(GetLastError()));
    return 0;
  }
  // needed is the byte size of the whole module list, which may exceed the array. Capping it keeps
  // count to the handles actually written; for example, 80 bytes of 8-byte handles gives 10.
  size_t count = std::min<size_t>(needed, sizeof handles) / sizeof(HMODULE);
  ModuleState& state = Modules();
  ModuleTable().assign(count, ModuleRecord());
  for (auto& m : ModuleTable()) memset(&m, 0, sizeof m);
  state.sym_modules.clear();
  // There is one slot per enumerated module, sized before any module is skipped. state.loaded
  // keeps pointers into these slots, so the vector must not be resized later.
  state.sym_modules.resize(count);
  state.loaded.clear();
  state.file_paths.clear();
  LoadHomeEnv();
  const char* home = ProductHome();

  Trace("************* Loaded Modules Table *************");
  size_t filled = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string whole;
    bool searchable = ReadModulePath(process, handles[i], &whole);
    // Only a module with no path at all is skipped. One that fails the ANSI check is kept but gets
    // no file_paths entry.
    if (whole.empty()) {
      ReportError("+++ failed GetModuleFileNameEx %d, %d", int(i), int(filled));
      continue;
    }
    const char* path = whole.c_str();
    MODULEINFO info;
    if (!K32GetModuleInformation(process, handles[i], &info, sizeof info)) {
      ReportError("+++ failed to GetModuleInformation for module %s (%d)", path, int(i));
      continue;
    }
    // filled advances only for modules that gave both a path and information, so skipped modules
    // leave no gaps; the table is cut to filled afterwards.
    ModuleRecord& m = ModuleTable()[filled++];
    m.base = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
    m.size = info.SizeOfImage;
    m.handle = reinterpret_cast<uintptr_t>(handles[i]);
    if (searchable) {
      state.file_paths[m.base] = whole;
    } else {
      printf("module %s holds characters outside the ANSI code page (or is too long): no symbol or map file is "
             "searched for it\n",
             path);
    }
    // The record keeps as much of the path as its field holds; the folder
    // and the name come from the whole path.
    static char drive[kModuleDirSize], dir[kModuleDirSize], fname[kModuleDirSize];
    SplitPath(path, drive, dir, fname, {});
    CopyBounded(m.name, sizeof m.name, fname);
    CopyBounded(m.path, sizeof m.path, path);
    snprintf(m.dir, sizeof m.dir, "%s%s", drive, dir);
    char b[17], e[17];
    Trace("[ 0x%s - 0x%s ]  %s", Hex16(m.base, b), Hex16(m.base + m.size, e), m.path);
  }
  Trace("********** End Loaded Modules Table ************");
  ModuleTable().resize(filled);
  std::sort(ModuleTable().begin(), ModuleTable().end(),
            [](const ModuleRecord& a, const ModuleRecord& b) { return strcasecmp(a.dir, b.dir) < 0; });

  std::string search;
  const char* last = nullptr;
  for (const ModuleRecord& m : ModuleTable()) {
    if (state.file_paths.count(m.base) == 0) continue;  // no folder the ANSI calls can name
    if (last && strcasecmp(last, m.dir) == 0) continue;
    last = m.dir;
    std::string d = m.dir;
    if (!d.empty() && d.back() == '\\') d.pop_back();
    if (!search.empty()) search += ";";
    search += d;
  }
  // An empty home is no home: its components would be folders of the
  // current drive's root.
  if (home && *home) {
    if (!search.empty()) search += ";";
    // The home's component folders are searched only when BLD_VIEW_NAME is set.
    if (view) {
      for (const char* c : kComponents) {
        search += home;
        search += "\\";
        search += c;
        search += "\\bin;";
      }
    }
  }
  const Options& opt = RunOptions();
  // The -sym folder joins the search path only when RefuseLostName accepts it, and only then are
  // the symbol options changed.
  if (!opt.vendor_symbols.empty() && !RefuseLostName("-sym", opt.vendor_symbols)) {
    search += ";";
    search += opt.vendor_symbols;
    SymSetOptions(0x80000006);
  }
  Trace("SymInitialize:  %s\n", search.c_str());
  // With TRUE, the handler also loads symbols for every module the process already has.
  if (!SymInitialize(process, search.c_str(), TRUE)) {
    Trace("failed to load up application symbols, err(%d)", int(GetLastError()));
    return 0;
  }
  // The folder order only served the search path; lookups binary-search the table by base.
  SortModulesByBase();
  return 1;
}

int LoadModuleSymbols(HANDLE process, bool raw_mode, bool map_mode) {
  ModuleState& state = Modules();
  for (size_t k = 0; k < ModuleTable().size(); ++k) {
    ModuleRecord& m = ModuleTable()[k];
    // Map mode reads only map files, and none at all in raw mode; the symbol slots stay empty.
    if (map_mode) {
      if (!raw_mode) LoadModuleMap(&m, MapBeside(m).c_str());
      continue;
    }
    SymModule& s = state.sym_modules[k];
    auto known = state.file_paths.find(m.base);
    s.files_searchable = known != state.file_paths.end();
    // Taken from the whole path when one is known, otherwise from the record's path field, which
    // may be cut.
    CopyBounded(s.path, sizeof s.path, Lower(s.files_searchable ? known->second.c_str() : m.path).c_str());
    s.handle = m.handle;
    if (LoadModuleInfo(process, &s) == 1) {
      state.loaded.push_back(&s);
    } else {
      ReportError("++++ WARNING failed to load info for module %s, %d", m.path, int(k));
      // A module that fails turns tracing on for the rest of the run.
      SetTrace(true);
    }
  }
  SortModulesByBase();
  if (!raw_mode && !map_mode) {
    // LookupSymbol binary-searches this list by base, so it is sorted here.
    std::sort(state.loaded.begin(), state.loaded.end(),
              [](const SymModule* a, const SymModule* b) { return a->base < b->base; });
    Trace("************* Loaded Symbols Table *************");
    for (size_t j = 0; j < state.loaded.size(); ++j) {
      char b[17];
      Trace("mod[%02d]:  %s    % 5d    %s", int(j), Hex16(state.loaded[j]->base, b),
            int(state.loaded[j]->entry_count), state.loaded[j]->path);
    }
    Trace("********** End Loaded Symbols Table ************");
  }
  return 1;
}





// Writes into text, which must hold kFrameTextSize bytes. Map mode gives symbol+offset,
// module!address or the bare address; raw mode gives module!address or the bare address; otherwise
// LookupSymbol decides.
int DecodeAddress(uint64_t address, char* text, bool map_mode, bool raw_mode, HANDLE process) {
  char hex[17];
  if (map_mode) {
    ModuleRecord* m = raw_mode ? nullptr : FindModuleInclusive(address);
    if (!m) {
      snprintf(text, kFrameTextSize, "  0x%s", Hex16(address, hex));
    } else if (const MapSymbol* s = FindMapSymbol(*m, address)) {
      snprintf(text, kFrameTextSize, "  %s+%x", s->name, unsigned(address - s->address));
    } else {
      snprintf(text, kFrameTextSize, "  %s!0x%s", m->name, Hex16(address, hex));
    }
  } else if (raw_mode) {
    ModuleRecord* m = FindModuleInclusive(address);
    if (m) {
      snprintf(text, kFrameTextSize, "  %s!0x%s", m->name, Hex16(address, hex));
    } else {
      snprintf(text, kFrameTextSize, "  0x%s", Hex16(address, hex));
    }
  } else {
    auto& loaded = Modules().loaded;
    LookupSymbol(loaded.data(), loaded.size(), address, text, process);
  }
  return 1;
}

const char* LookupSymbol(SymModule* const* loaded, size_t count, uint64_t address, char* text, HANDLE process) {
  char hex[17];
  SymModule* const* end = loaded + count;
  SymModule* const* it = std::upper_bound(loaded, end, address,
                                          [](uint64_t a, const SymModule* m) { return a < m->base; });
  // Unlike in FindModuleInclusive, base + size itself lies outside the module here and prints as a
  // bare address.
  if (it == loaded || address >= (*(it - 1))->base + (*(it - 1))->size) {
    snprintf(text, kFrameTextSize, "  0x%s", Hex16(address, hex));
    return text;
  }
  SymModule* m = *(it - 1);
  // A module with no entries of its own asks the symbol handler instead, and its lines start with
  // "- " rather than two blanks.
  if (m->entry_count == 0) {
    alignas(8) static uint8_t buffer[10240];
    memset(buffer, 0, sizeof buffer);
    auto* symbol = reinterpret_cast<IMAGEHLP_SYMBOL64*>(buffer);
    symbol->SizeOfStruct = 32;
    symbol->MaxNameLength = 10208;
    DWORD64 displacement = 0;
    if (SymGetSymFromAddr64(process, address, &displacement, symbol)) {
      // The last byte is set to zero so the name is terminated even when it fills the buffer.
      buffer[sizeof buffer - 1] = 0;
      snprintf(text, kFrameTextSize, "- %s+%x", symbol->Name, unsigned(displacement));
      return text;
    }
  } else {
    auto& list = m->sorted;
    auto e = std::upper_bound(list.begin(), list.end(), address,
                              [](uint64_t a, const SymEntry* s) { return a < s->address; });
    if (e != list.begin()) {
      const SymEntry* s = *(e - 1);
      // An entry covers [address, address + size). With a at 0x1000 and size 0x80, 0x1050 prints "
      // a+50", while 0x1090 falls through to module!address.
      if (address < s->address + s->size) {
        snprintf(text, kFrameTextSize, "  %s+%x", s->name, unsigned(address - s->address));
        return text;
      }
    }
  }
  snprintf(text, kFrameTextSize, "  %s!0x%s", m->fname, Hex16(address, hex));
  return text;
}


}  // namespace stackpeek
