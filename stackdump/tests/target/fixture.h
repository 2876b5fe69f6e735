// What the test target shares with its relocated DLL and with the tests.
#pragma once

#include <windows.h>

#include <cstdint>

// A worker's context. Only the function four frames from the outermost
// (worker_main, tick_main) receives it as its first argument: the others
// receive other values there, so that a dump that shows one frame's values
// beside its neighbour's gives no thread name.
struct ThreadContext {
  uint32_t id;
  char name[16];
  HANDLE never;  // an event that is never set
  int depth;     // extra frames above the innermost function
};

// What a worker thread starts with: the start function's only argument.
struct ThreadStart {
  ThreadContext* ctx;
};

// The values a parked function receives besides the context: level is the
// function's place in the chain (1 for the innermost), slot its argument.
constexpr uint64_t ArgumentMark(int level, uint32_t id, int slot) {
  return 0x4D41524B00000000ull | (uint64_t(level) << 24) | (uint64_t(id & 0xFFFF) << 8) | uint64_t(slot);
}
enum ChainLevel { kStageThree = 1, kStageDeep = 2, kStageTwo = 3, kWorkerMain = 4, kTickLoop = 5 };

// The heartbeat record, in a file mapping: the tick thread updates it
// every millisecond.
struct Heartbeat {
  volatile LONG64 ticks;
  volatile LONG64 last_qpc;
  volatile LONG64 max_gap_qpc;  // longest gap between two ticks since reset
  volatile LONG64 qpc_frequency;
  volatile LONG64 reset;        // set to 1 to restart max_gap_qpc
  volatile LONG64 rename;       // set to 1: the renaming thread takes another name once it runs
};

extern "C" __declspec(dllexport) DWORD tick_start(ThreadContext* ctx, Heartbeat* hb);
