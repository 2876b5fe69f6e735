// A stand-in for a hung server process: worker threads parked in known
// call chains, a heartbeat thread in a relocated DLL, and a list of
// critical sections laid out as the native layer lays out its own.
//
//   sp_target <tag> [ready=<file>] [hb=<file>] [workers=<n>] [depth=<n>]
//             [load=<dll>] [loadw=<hex>] [heavy=<n>] [busy=<n>] [stack=<KiB>]
//             [renamer=1]
//
// load= loads one more DLL by the path given, as it is spelled; loadw=
// one by a path given as the hex digits of its UTF-16 units. heavy=
// adds parked threads named H001.. that keep stack= KiB of their stacks
// in use; busy= then adds threads named B001.. that never stand still:
// each keeps as much of its stack in use below a loop that calls down and
// back up a chain of varying depth and frame sizes, writing over the
// stack it has just left. renamer=1 adds a thread R001 that takes the name
// LATE once it runs after the heartbeat record's rename field is set.
//
// Once every thread is parked it writes the ready file (key=value lines).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handle.h"
#include "common/replacing_file.h"
#include "fixture.h"

namespace {

HANDLE g_never = nullptr;
volatile LONG g_parked = 0;

// A list head and debug records as the native layer keeps them.
struct DebugRecord {
  uint16_t type;
  uint16_t creator_back_trace_index;
  uint32_t pad;
  CRITICAL_SECTION* critical_section;
  LIST_ENTRY link;
  uint32_t entry_count;
  uint32_t contention_count;
  uint32_t flags;
  uint16_t creator_back_trace_index_high;
  uint16_t spare;
};
static_assert(sizeof(DebugRecord) == 48, "debug record");

}  // namespace

// Frames of two sizes, each filled and calling either next: where one
// call kept its return address, the next may keep anything. (Fixed sizes
// below a page: a frame of a size known only at run time would be probed
// by a routine the walk cannot unwind.)
template <size_t kPad>
__attribute__((noinline)) void spin_frame(int left, ThreadContext* ctx, uint32_t seed) {
  volatile uint8_t pad[kPad];
  for (size_t i = 0; i < kPad; ++i) pad[i] = uint8_t(seed >> (i % 24));
  uint32_t next = seed * 1103515245u + 12345u;
  if (left > 0) ((next >> 16) & 1 ? spin_frame<96> : spin_frame<544>)(left - 1, ctx, next);
  ctx->id += pad[seed % kPad] * 0;
}

extern "C" {

CRITICAL_SECTION g_cs_owned;
CRITICAL_SECTION g_cs_spin;
LIST_ENTRY g_cs_list;
DebugRecord g_cs_records[2];
LIST_ENTRY g_cs_empty_list;
LIST_ENTRY g_cs_bad_list;
LIST_ENTRY g_cs_cycle_list;
DebugRecord g_cs_cycle_records[2];

// Each function takes four arguments, all different from its caller's, so
// that every frame of the dump shows its own.
__attribute__((noinline)) void stage_three(uint64_t mark, ThreadContext* ctx, uint64_t mark2, uint64_t mark3) {
  InterlockedIncrement(&g_parked);
  WaitForSingleObject(ctx->never, INFINITE);
  ctx->id += uint32_t(mark + mark2 + mark3) * 0;
}

__attribute__((noinline)) void stage_deep(uint64_t mark, ThreadContext* ctx, int left, uint64_t mark3) {
  if (left > 0) {
    stage_deep(mark, ctx, left - 1, mark3);
  } else {
    stage_three(ArgumentMark(kStageThree, ctx->id, 0), ctx, ArgumentMark(kStageThree, ctx->id, 2),
                ArgumentMark(kStageThree, ctx->id, 3));
  }
  ctx->id += 0;
}

__attribute__((noinline)) void stage_two(uint64_t mark, ThreadContext* ctx, uint64_t mark2, uint64_t mark3) {
  stage_deep(ArgumentMark(kStageDeep, ctx->id, 0), ctx, ctx->depth, ArgumentMark(kStageDeep, ctx->id, 3));
  ctx->id += uint32_t(mark + mark2 + mark3) * 0;
}

__attribute__((noinline)) void worker_main(ThreadContext* ctx, uint64_t mark1, uint64_t mark2, uint64_t mark3) {
  stage_two(ArgumentMark(kStageTwo, ctx->id, 0), ctx, ArgumentMark(kStageTwo, ctx->id, 2),
            ArgumentMark(kStageTwo, ctx->id, 3));
  ctx->id += uint32_t(mark1 + mark2 + mark3) * 0;
}

__attribute__((noinline)) DWORD WINAPI thread_entry(LPVOID arg) {
  ThreadContext* ctx = static_cast<ThreadStart*>(arg)->ctx;
  worker_main(ctx, ArgumentMark(kWorkerMain, ctx->id, 1), ArgumentMark(kWorkerMain, ctx->id, 2),
              ArgumentMark(kWorkerMain, ctx->id, 3));
  return ctx->id;
}

volatile LONG g_busy = 0;

__attribute__((noinline)) void spin_loop(ThreadContext* ctx) {
  InterlockedIncrement(&g_busy);
  uint32_t x = ctx->id;
  for (uint32_t n = 1;; ++n) {
    x = x * 1103515245u + 12345u;
    spin_frame<96>(int((x >> 16) % 12), ctx, x);
  }
}

__attribute__((noinline)) void busy_stack(ThreadContext* ctx, uint64_t kib, uint64_t mark2, uint64_t mark3) {
  volatile uint8_t* block = static_cast<volatile uint8_t*>(__builtin_alloca(kib * 1024));
  for (uint64_t at = 0; at < kib * 1024; at += 4096) block[at] = 1;
  if (ctx->name[0] == 'H') {
    InterlockedIncrement(&g_busy);
    WaitForSingleObject(ctx->never, INFINITE);
  } else {
    spin_loop(ctx);
  }
  ctx->id += uint32_t(mark2 + mark3 + block[0]) * 0;
}

__attribute__((noinline)) void busy_main(ThreadContext* ctx, uint64_t mark1, uint64_t mark2, uint64_t mark3) {
  busy_stack(ctx, uint64_t(ctx->depth), mark2, mark3);
  ctx->id += uint32_t(mark1) * 0;
}

__attribute__((noinline)) DWORD WINAPI busy_entry(LPVOID arg) {
  ThreadContext* ctx = static_cast<ThreadStart*>(arg)->ctx;
  busy_main(ctx, ArgumentMark(kWorkerMain, ctx->id, 1), ArgumentMark(kWorkerMain, ctx->id, 2),
            ArgumentMark(kWorkerMain, ctx->id, 3));
  return ctx->id;
}

Heartbeat* g_hb = nullptr;

// A thread named R001 that takes the name LATE as soon as it runs after
// the heartbeat record asks it to.
__attribute__((noinline)) void rename_loop(ThreadContext* ctx) {
  InterlockedIncrement(&g_busy);
  while (!g_hb->rename) Sleep(1);
  memcpy(ctx->name, "LATE", 4);
  WaitForSingleObject(ctx->never, INFINITE);
}

__attribute__((noinline)) void rename_main(ThreadContext* ctx, uint64_t mark1, uint64_t mark2, uint64_t mark3) {
  rename_loop(ctx);
  ctx->id += uint32_t(mark1 + mark2 + mark3) * 0;
}

__attribute__((noinline)) DWORD WINAPI rename_entry(LPVOID arg) {
  ThreadContext* ctx = static_cast<ThreadStart*>(arg)->ctx;
  rename_main(ctx, 1, 2, 3);
  return ctx->id;
}

}  // extern "C"

namespace {

std::string Arg(int argc, char** argv, const char* key, const char* fallback) {
  size_t n = strlen(key);
  for (int i = 2; i < argc; ++i) {
    if (strncmp(argv[i], key, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  }
  return fallback;
}

void BuildCriticalSectionList() {
  InitializeCriticalSection(&g_cs_owned);
  InitializeCriticalSectionAndSpinCount(&g_cs_spin, 4000);
  EnterCriticalSection(&g_cs_owned);
  EnterCriticalSection(&g_cs_owned);
  g_cs_list.Flink = &g_cs_records[0].link;
  g_cs_records[0].critical_section = &g_cs_owned;
  g_cs_records[0].link.Flink = &g_cs_records[1].link;
  g_cs_records[0].link.Blink = &g_cs_list;
  g_cs_records[1].critical_section = &g_cs_spin;
  g_cs_records[1].link.Flink = &g_cs_list;
  g_cs_records[1].link.Blink = &g_cs_records[0].link;
  g_cs_list.Blink = &g_cs_records[1].link;
  g_cs_empty_list.Flink = g_cs_empty_list.Blink = &g_cs_empty_list;
  // A link into unreadable memory, and a list that never comes back to its head.
  g_cs_bad_list.Flink = g_cs_bad_list.Blink = reinterpret_cast<LIST_ENTRY*>(0x10);
  g_cs_cycle_list.Flink = &g_cs_cycle_records[0].link;
  g_cs_cycle_records[0].critical_section = &g_cs_owned;
  g_cs_cycle_records[0].link.Flink = &g_cs_cycle_records[1].link;
  g_cs_cycle_records[1].critical_section = &g_cs_spin;
  g_cs_cycle_records[1].link.Flink = &g_cs_cycle_records[0].link;
}

Heartbeat* MapHeartbeat(const std::string& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!path.empty()) {
    file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  if (!mapping) return nullptr;
  return static_cast<Heartbeat*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 4096));
}

uint64_t Rva(const void* p) {
  return uint64_t(reinterpret_cast<uintptr_t>(p)) - uint64_t(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
}

}  // namespace

int main(int argc, char** argv) {
  const char* tag = argc > 1 ? argv[1] : "TST";
  std::string ready = Arg(argc, argv, "ready", "");
  std::string hb_path = Arg(argc, argv, "hb", "");
  int workers = atoi(Arg(argc, argv, "workers", "3").c_str());
  int depth = atoi(Arg(argc, argv, "depth", "0").c_str());
  if (workers < 0) workers = 0;
  std::string load = Arg(argc, argv, "load", "");
  if (!load.empty() && !LoadLibraryA(load.c_str())) return 3;
  // loadw=: a path of any characters, as the hex digits of its UTF-16 units.
  std::string loadw = Arg(argc, argv, "loadw", "");
  if (!loadw.empty()) {
    std::wstring path;
    for (size_t i = 0; i + 4 <= loadw.size(); i += 4) path.push_back(wchar_t(strtoul(loadw.substr(i, 4).c_str(), nullptr, 16)));
    if (!LoadLibraryW(path.c_str())) return 3;
  }

  g_never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  BuildCriticalSectionList();
  Heartbeat* hb = MapHeartbeat(hb_path);
  if (!hb) return 2;

  static ThreadContext tick_ctx = {0, "TICK", g_never, 0};
  DWORD tick_tid = tick_start(&tick_ctx, hb);

  std::vector<ThreadContext*> contexts;
  std::vector<ThreadStart*> starts;
  std::vector<DWORD> tids;
  // A thread of the chain that entry starts, with its context.
  auto start_thread = [&](LPTHREAD_START_ROUTINE entry, uint32_t id, const char* name, int depth_or_kib) {
    ThreadContext* ctx = new ThreadContext();
    ctx->id = id;
    snprintf(ctx->name, sizeof ctx->name, "%s", name);
    ctx->never = g_never;
    ctx->depth = depth_or_kib;
    DWORD tid = 0;
    ThreadStart* start = new ThreadStart{ctx};
    common::Handle thread(CreateThread(nullptr, 0, entry, start, 0, &tid));
    contexts.push_back(ctx);
    starts.push_back(start);
    tids.push_back(tid);
  };
  char name[16];
  for (int i = 0; i < workers; ++i) {
    if (workers < 10) {
      snprintf(name, sizeof name, "WRK%d", i + 1);
    } else {
      snprintf(name, sizeof name, "W%03d", (i + 1) % 1000);
    }
    start_thread(thread_entry, uint32_t(i + 1), name, depth);
  }
  int heavy = atoi(Arg(argc, argv, "heavy", "0").c_str());
  int busy = atoi(Arg(argc, argv, "busy", "0").c_str());
  int stack_kib = atoi(Arg(argc, argv, "stack", "64").c_str());
  for (int i = 0; i < heavy + busy; ++i) {
    if (i < heavy) {
      snprintf(name, sizeof name, "H%03d", (i + 1) % 1000);
    } else {
      snprintf(name, sizeof name, "B%03d", (i - heavy + 1) % 1000);
    }
    start_thread(busy_entry, uint32_t(1000 + i + 1), name, stack_kib);  // the KiB its stack keeps in use
  }
  // renamer=1: one more thread, named R001, last in the list.
  int renamer = atoi(Arg(argc, argv, "renamer", "0").c_str()) != 0;
  g_hb = hb;
  if (renamer) start_thread(rename_entry, 2001, "R001", 0);
  while (g_parked < workers || g_busy < heavy + busy + renamer || hb->ticks < 2) Sleep(1);

  if (!ready.empty()) {
    std::string text;
    char line[256];
    snprintf(line, sizeof line, "pid=%lu\ntag=%s\nmain=%lu\nbase=%llx\n", GetCurrentProcessId(), tag,
             GetCurrentThreadId(), (unsigned long long)(uintptr_t)GetModuleHandleA(nullptr));
    text += line;
    HMODULE dll = GetModuleHandleA("sp_fixdll.dll");
    snprintf(line, sizeof line, "dll=%llx\n", (unsigned long long)(uintptr_t)dll);
    text += line;
    snprintf(line, sizeof line, "rva.stage_three=%llx\nrva.stage_two=%llx\nrva.worker_main=%llx\nrva.thread_entry=%llx\n",
             (unsigned long long)Rva((void*)stage_three), (unsigned long long)Rva((void*)stage_two),
             (unsigned long long)Rva((void*)worker_main), (unsigned long long)Rva((void*)thread_entry));
    text += line;
    snprintf(line, sizeof line, "rva.stage_deep=%llx\ncs_list=%llx\ncs_empty=%llx\ncs_owned=%llx\ncs_spin=%llx\n",
             (unsigned long long)Rva((void*)stage_deep), (unsigned long long)(uintptr_t)&g_cs_list,
             (unsigned long long)(uintptr_t)&g_cs_empty_list, (unsigned long long)(uintptr_t)&g_cs_owned,
             (unsigned long long)(uintptr_t)&g_cs_spin);
    text += line;
    snprintf(line, sizeof line, "cs_bad=%llx\ncs_cycle=%llx\n", (unsigned long long)(uintptr_t)&g_cs_bad_list,
             (unsigned long long)(uintptr_t)&g_cs_cycle_list);
    text += line;
    for (const char* fn : {"tick_loop", "tick_main", "tick_entry"}) {
      snprintf(line, sizeof line, "dllrva.%s=%llx\n", fn,
               (unsigned long long)((uintptr_t)GetProcAddress(dll, fn) - (uintptr_t)dll));
      text += line;
    }
    snprintf(line, sizeof line, "thread.TICK=%lu\n", tick_tid);
    text += line;
    for (size_t i = 0; i < tids.size(); ++i) {
      snprintf(line, sizeof line, "thread.%s=%lu\nctx.%s=%llx\nstart.%s=%llx\nid.%s=%u\n", contexts[i]->name, tids[i],
               contexts[i]->name, (unsigned long long)(uintptr_t)contexts[i], contexts[i]->name,
               (unsigned long long)(uintptr_t)starts[i], contexts[i]->name, contexts[i]->id);
      text += line;
    }
    // The test reads the file once it has its name: whole, or not at all.
    if (!common::ReplaceFileWith(ready, "sptarget", text.data(), text.size())) return 3;
  }
  WaitForSingleObject(g_never, INFINITE);
  return 0;
}
