// What the test target shares with its relocated DLL and with the tests.
#pragma once

#include <windows.h>

#include <cstdint>

// Every parked function takes this as its first argument, so that it is the
// value in the home slot of each frame.
struct ThreadContext {
  uint32_t id;
  char name[16];
  HANDLE never;  // an event that is never set
  int depth;     // extra frames above the innermost function
};

// The heartbeat record, in a file mapping: the tick thread updates it
// every millisecond.
struct Heartbeat {
  volatile LONG64 ticks;
  volatile LONG64 last_qpc;
  volatile LONG64 max_gap_qpc;  // longest gap between two ticks since reset
  volatile LONG64 qpc_frequency;
  volatile LONG64 reset;        // set to 1 to restart max_gap_qpc
};

extern "C" __declspec(dllexport) DWORD tick_start(ThreadContext* ctx, Heartbeat* hb);
