// The product's symbol files: where they are looked for and how their
// entries are cached for the default mode's lookups.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ansi_names.h"
#include "common/arguments.h"
#include "common/file_identity.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "options.h"
#include "printers.h"
#include "split_path.h"
#include "symbols.h"
#include "sym_file_format.h"
#include "target.h"

namespace stackpeek {

namespace {

const char* const kSymbolDirs[10] = {"bin",          "engine\\admin", "gvs\\admin", "ctlsvc\\admin",
                                     "wts\\admin",   "conduit\\admin", "engine\\bin", "wts\\bin",
                                     "nodemgr\\bin", "conduit\\bin"};

struct Homes {
  std::string product;
  std::string cluster;
  std::string product_final;  // as the file system names them (FinalPath)
  std::string cluster_final;
};

Homes& HomeRoots() {
  static Homes homes;
  return homes;
}

// A home to look for in module paths: its full form in lower case, with
// no closing backslash (a drive's root keeps its own).
std::string HomeRoot(const char* home) {
  if (!home || !*home) return std::string();
  std::string root = Lower(FullLongPath(home).c_str());
  while (root.size() > 3 && root.back() == '\\') root.pop_back();
  return root;
}

// The path of an existing file or folder as the file system names it, in
// lower case: the same under another drive letter for its folder, short
// names or another case. Empty when it cannot be told.
std::string FinalPath(const std::string& path) {
  if (path.empty()) return std::string();
  common::Handle h(CreateFileW(common::ExtendedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::string();
  std::string final_path = Lower(common::FinalPathAnsi(h.get()).c_str());
  while (final_path.size() > 3 && final_path.back() == '\\') final_path.pop_back();
  return final_path;
}

// A home as the environment or the command line gives it, or empty when
// it is not set or its name holds characters outside the ANSI code page.
std::string UsableHome(const char* what, const char* home) {
  if (!home || !*home || RefuseLostName(what, home)) return std::string();
  return home;
}

// A home the environment names, or empty (and said) when it is not usable.
std::string HomeVariable(const char* name) {
  const char* home = getenv(name);
  if (home && *home && !common::VariableCarriedByAnsi(common::WideFromAnsi(name).c_str())) {
    SayNeverSearched(name, home);
    return std::string();
  }
  return UsableHome(name, home);
}

// True when root names a folder on path: it occurs in it and a folder
// ends there (c:\drx is on c:\drx\bin\x.dll, not on c:\drx11\bin\x.dll).
bool FolderOnPath(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  for (size_t at = path.find(root); at != std::string::npos; at = path.find(root, at + 1)) {
    size_t end = at + root.size();
    if (root.back() == '\\' || end == path.size() || path[end] == '\\') return true;
  }
  return false;
}

}  // namespace

std::string FullLongPath(const std::string& path) {
  if (path.empty()) return path;
  std::string full;
  if (common::MakeAbsolute(path, &full, common::kMaxWidePath) != common::PathStatus::kOk) return path;
  DWORD n = GetLongPathNameA(full.c_str(), nullptr, 0);
  if (n == 0) return full;  // not there (yet): the full form is all there is
  std::string longer(n, '\0');
  n = GetLongPathNameA(full.c_str(), &longer[0], DWORD(longer.size()));
  if (n == 0 || n >= longer.size()) return full;
  longer.resize(n);
  return longer;
}

void SayNeverSearched(const char* what, const std::string& name) {
  static std::vector<std::string> said;
  std::string key = std::string(what) + "=" + name;
  if (std::find(said.begin(), said.end(), key) != said.end()) return;
  said.push_back(key);
  printf("%s %s holds characters outside the ANSI code page: no symbol or map file is searched for under it\n", what,
         name.c_str());
}

bool RefuseLostName(const char* what, const std::string& name) {
  if (!common::IsLostName(name)) return false;
  SayNeverSearched(what, name);
  return true;
}

const char* ProductHome() {
  static std::string home;
  home = HomeVariable("DROVIX_HOME");
  return home.empty() ? nullptr : home.c_str();
}

void LoadHomeEnv() {
  HomeRoots().product = HomeRoot(HomeVariable("DROVIX_HOME").c_str());
  HomeRoots().cluster = HomeRoot(HomeVariable("DRX_GVS_HOME").c_str());
  HomeRoots().product_final = FinalPath(HomeRoots().product);
  HomeRoots().cluster_final = FinalPath(HomeRoots().cluster);
}

int LoadModuleInfo(HANDLE process, SymModule* module) {
  static char drive[10240], dir[10240], fname[10240];
  SplitPath(module->path, drive, dir, fname, {});
  CopyBounded(module->fname, sizeof module->fname, fname);
  // The symbol files are named and placed after the module's long name: a
  // module loaded through its short name (a service's image path often
  // is one) has another file name and other folders in its path.
  const std::string long_path = Lower(FullLongPath(module->path).c_str());
  SplitPath(long_path.c_str(), drive, dir, fname, {});
  MODULEINFO info;
  if (!K32GetModuleInformation(process, reinterpret_cast<HMODULE>(module->handle), &info, sizeof info)) {
    ReportError("LoadModuleInfo:  failed to load information for %s", module->path);
    return 0;
  }
  module->base = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
  module->size = info.SizeOfImage;
  if (!module->files_searchable) return 1;  // said when the module table was read

  std::string beside = std::string(drive) + dir + fname + ".sym";
  if (LoadDrovixSymbols(module, beside.c_str())) return 1;

  const Homes& homes = HomeRoots();
  std::string h = HomeRoot(UsableHome("-h", RunOptions().home.c_str()).c_str());
  const std::string h_final = FinalPath(h);
  const std::string path = module->path;
  // A home set through another drive letter for the same folder than the
  // one the module was loaded through is found by the names the file
  // system gives both.
  const std::string final_path = FinalPath(module->path);
  const std::string* root = nullptr;
  const std::string* const candidates[] = {&homes.product, &homes.cluster, &h};
  const std::string* const finals[] = {&homes.product_final, &homes.cluster_final, &h_final};
  for (size_t k = 0; k < 3; ++k) {
    const std::string& candidate = *candidates[k];
    const std::string& candidate_final = *finals[k];
    if (FolderOnPath(long_path, candidate) || FolderOnPath(path, candidate) ||
        (!final_path.empty() && FolderOnPath(final_path, candidate_final))) {
      root = candidates[k];
      break;
    }
  }
  if (!root) {
    Trace("LoadDrovixSymbols:  no point in looking further, fullName %s, drxHome %s, gvsHome %s", module->path,
          homes.product.c_str(), homes.cluster.c_str());
    return 1;
  }
  for (const char* sub : kSymbolDirs) {
    std::string candidate = *root + "\\" + sub + "\\" + fname + ".sym";
    if (LoadDrovixSymbols(module, candidate.c_str())) break;
  }
  return 1;
}

int LoadDrovixSymbols(SymModule* module, const char* path) {
  // The wide call with the extended form: a path past MAX_PATH opens too.
  common::Handle file(CreateFileW(common::ExtendedPath(std::string(path)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
  if (!file.valid()) return 0;
  DWORD high = 0;
  DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    ReportError("LoadDrovixSymbols:  failed to determine file size %s", path);
    return 0;
  }
  if (high != 0 || size < 32) {
    SetLastError(ERROR_INVALID_DATA);
    ReportError("LoadDrovixSymbols:  invalid drovix symbol file %s", path);
    return 0;
  }
  common::Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) {
    ReportError("LoadDrovixSymbols:  failed to open map file %s", path);
    return 0;
  }
  const uint8_t* view = static_cast<const uint8_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) {
    ReportError("LoadDrovixSymbols:  failed to map file into memory %s", path);
    return 0;
  }
  SymFileLayout layout;
  bool valid = ReadSymLayout(view, size, &layout);
  // Every name must lie inside the string area.
  for (uint64_t i = 0; valid && i < layout.count; ++i) valid = SymRawName(view, layout, i) != nullptr;
  if (!valid) {
    SetLastError(ERROR_INVALID_DATA);
    ReportError("LoadDrovixSymbols:  invalid drovix symbol file %s", path);
    UnmapViewOfFile(view);
    return 0;
  }
  // The file, its mapping and the view stay open until the process ends.
  module->file = file.release();
  module->mapping = mapping.release();
  module->view = view;
  module->link_base = layout.link_base;
  module->header_word = layout.header_word;
  module->entry_count = layout.count;
  try {
    module->entries.assign(size_t(layout.count), SymEntry());
    module->sorted.assign(size_t(layout.count), nullptr);
  } catch (const std::bad_alloc&) {
    module->entries.clear();
    module->sorted.clear();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ReportError("LoadDrovixSymbols:  not enough memory to cache symbols %s", path);
    module->entry_count = 0;
    return 1;
  }
  for (uint64_t i = 0; i < layout.count; ++i) {
    SymEntry& e = module->entries[size_t(i)];
    uint64_t link = SymAddress(view, layout, i);
    e.address = link - layout.link_base + module->base;
    if (i + 1 < layout.count) {
      e.size = SymAddress(view, layout, i + 1) - link;
    } else {
      e.size = module->base + module->size - e.address;
    }
    UndecorateName(SymRawName(view, layout, i), e.name, sizeof e.name);
    module->sorted[size_t(i)] = &e;
  }
  std::sort(module->sorted.begin(), module->sorted.end(),
            [](const SymEntry* a, const SymEntry* b) { return a->address < b->address; });
  return 1;
}

}  // namespace stackpeek
