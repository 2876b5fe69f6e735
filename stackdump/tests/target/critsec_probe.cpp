// Runs the critical-section report against a target whose list head is
// registered with the symbol handler by hand:
//   sp_critsec_probe <pid> <head address in hex>|none
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "capture.h"
#include "common/handle.h"
#include "instance.h"
#include "symbols.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  DWORD pid = DWORD(strtoul(argv[1], nullptr, 10));
  common::Handle owner(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
  if (!owner.valid()) return 3;
  HANDLE process = owner.get();
  if (!stackpeek::InitSymbols(process)) return 4;
  if (strcasecmp(argv[2], "none") != 0) {
    uint64_t head = strtoull(argv[2], nullptr, 16);
    uint64_t ntdll = 0;
    for (const auto& m : stackpeek::ModuleTable()) {
      if (strcasecmp(m.name, "ntdll") == 0) ntdll = m.base;
    }
    if (!ntdll) return 5;
    if (!SymAddSymbol(process, ntdll, "RtlCriticalSectionList", head, 16, 0)) return 6;
  }
  int whole = stackpeek::DumpCriticalSections(process);
  printf("result=%d\n", whole);
  return 0;
}
