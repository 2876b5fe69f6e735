// Times address resolution for the symbol benchmark: captures every
// thread of a process, then resolves every frame through a map file and
// through the system debugger library.
//   sp_resolve_bench <pid> <map file>
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "common/handle.h"
#include "map_file_load.h"
#include "options.h"
#include "symbols.h"
#include "target.h"

using namespace stackpeek;

namespace {

double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  DWORD pid = DWORD(strtoul(argv[1], nullptr, 10));
  NativeLayer& native = Native();
  native.library.reset(LoadLibraryA("ntdll"));
  native.query_information_process = GetProcAddress(native.library.get(), "NtQueryInformationProcess");
  native.open_thread = GetProcAddress(native.library.get(), "NtOpenThread");
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process || !InitSymbols(process)) return 3;

  static ThreadRecord records[2000];
  int count = GetThreadList(pid, records, 2000);
  std::vector<uint64_t> addresses;
  alignas(16) static CONTEXT context;
  for (int i = 0; i < count; ++i) {
    common::Handle owner(OpenThreadById(records[i].tid, pid));
    if (!owner.valid()) continue;
    HANDLE thread = owner.get();
    SuspendThread(thread);
    memset(&context, 0, sizeof context);
    context.ContextFlags = 0x10001F;
    if (GetThreadContext(thread, &context)) {
      int n = WalkStack(process, thread, &context, records[i].frames, kMaxFrames);
      for (int f = 0; f < n; ++f) addresses.push_back(records[i].frames[f].pc);
    }
    ResumeThread(thread);
  }

  // Our way: load the map file for the program's module, then decode.
  LARGE_INTEGER t0, t1, t2, t3, t4;
  QueryPerformanceCounter(&t0);
  ModuleRecord* program = nullptr;
  for (ModuleRecord& m : ModuleTable()) {
    if (strcasecmp(m.name, "sp_target") == 0) program = &m;
  }
  if (!program) return 4;
  MapSymbol* symbols = nullptr;
  int loaded = 0;
  if (!LoadMap(argv[2], program->base, &symbols, &loaded) || loaded == 0) return 5;
  program->map_symbols = reinterpret_cast<uintptr_t>(symbols);
  program->map_count = loaded;
  AddMapSentinel(program);
  QueryPerformanceCounter(&t1);
  char text[kFrameTextSize];
  size_t named = 0;
  for (uint64_t a : addresses) {
    DecodeAddress(a, text, true, false, process);
    if (strchr(text, '+')) ++named;
  }
  QueryPerformanceCounter(&t2);

  // The debugger library's way, for the same addresses: with what it has
  // loaded already, and set up afresh (its own load included).
  alignas(8) static uint8_t buffer[10240];
  auto* symbol = reinterpret_cast<IMAGEHLP_SYMBOL64*>(buffer);
  auto resolve_all = [&]() {
    size_t found = 0;
    for (uint64_t a : addresses) {
      memset(buffer, 0, 64);
      symbol->SizeOfStruct = 32;
      symbol->MaxNameLength = 10208;
      DWORD64 displacement = 0;
      if (SymGetSymFromAddr64(process, a, &displacement, symbol)) ++found;
    }
    return found;
  };
  QueryPerformanceCounter(&t3);
  size_t found = resolve_all();
  QueryPerformanceCounter(&t4);
  LARGE_INTEGER t5, t6;
  QueryPerformanceCounter(&t5);
  SymCleanup(process);
  SymInitialize(process, nullptr, TRUE);
  size_t found_fresh = resolve_all();
  QueryPerformanceCounter(&t6);
  printf("threads=%d frames=%zu map_symbols=%d\n", count, addresses.size(), loaded);
  printf("map: load %.1f ms, resolve %.1f ms (%zu named), total %.1f ms\n", Ms(t0, t1), Ms(t1, t2), named,
         Ms(t0, t2));
  printf("debugger library: resolve %.1f ms (%zu named) with its symbols loaded; set up and resolve %.1f ms (%zu named)\n",
         Ms(t3, t4), found, Ms(t5, t6), found_fresh);
  return 0;
}
