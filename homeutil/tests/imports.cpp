// The import table of a PE image, read from the file itself.
#include "imports.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace homeutiltest {

// Follows e_lfanew to the 64-bit NT headers and the section table after the optional header, then
// walks the import descriptors, taking the by-name imports of each whose DLL name matches.
std::set<std::string> ImportsFrom(const std::string& image, const char* dll) {
  std::set<std::string> names;
  // Gives a pointer only when len bytes from off lie inside the image, so a truncated file yields
  // an empty or shorter set.
  auto at = [&](size_t off, size_t len) { return off + len <= image.size() ? image.data() + off : nullptr; };
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
  if (!dos) return names;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS64)));
  if (!nt) return names;
  auto sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      at(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader,
         sizeof(IMAGE_SECTION_HEADER) * nt->FileHeader.NumberOfSections));
  if (!sections) return names;
  // Maps an RVA through the section holding it: RVA 0x2010 in a section at 0x2000 with raw data at
  // 0x600 gives 0x610; no section gives image.size(), which every bound check refuses.
  auto file_offset = [&](DWORD rva) -> size_t {
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto& sec = sections[i];
      if (rva >= sec.VirtualAddress && rva < sec.VirtualAddress + sec.Misc.VirtualSize)
        return rva - sec.VirtualAddress + sec.PointerToRawData;
    }
    return image.size();
  };
  auto cstr = [&](DWORD rva) -> std::string {
    size_t off = file_offset(rva);
    return off < image.size() ? std::string(image.data() + off) : std::string();
  };
  DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (size_t off = file_offset(rva);; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(off, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    // A zero Name ends the descriptor array.
    if (!d || d->Name == 0) break;
    if (_stricmp(cstr(d->Name).c_str(), dll) != 0) continue;
    for (size_t t = file_offset(d->OriginalFirstThunk);; t += sizeof(ULONGLONG)) {
      auto thunk = reinterpret_cast<const ULONGLONG*>(at(t, sizeof(ULONGLONG)));
      if (!thunk || *thunk == 0) break;
      if (*thunk & IMAGE_ORDINAL_FLAG64) continue;
      // The low 32 bits are the RVA of a hint/name entry: a two-byte hint, then the name.
      names.insert(cstr(static_cast<DWORD>(*thunk) + 2));  // skip the hint
    }
  }
  return names;
}

}  // namespace homeutiltest
