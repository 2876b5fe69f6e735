// The heartbeat thread's code. The DLL is linked for the same base as the
// target program, so the loader has to move it.
#include "common/handle.h"
#include "fixture.h"

namespace {

Heartbeat* g_heartbeat = nullptr;

}  // namespace

extern "C" {

__declspec(dllexport) __attribute__((noinline)) void tick_loop(uint64_t mark, ThreadContext* ctx) {
  (void)mark;
  (void)ctx;
  Heartbeat* hb = g_heartbeat;
  LARGE_INTEGER now;
  for (;;) {
    QueryPerformanceCounter(&now);
    if (InterlockedExchange64(&hb->reset, 0) != 0) {
      hb->max_gap_qpc = 0;
    } else if (hb->last_qpc != 0 && now.QuadPart - hb->last_qpc > hb->max_gap_qpc) {
      hb->max_gap_qpc = now.QuadPart - hb->last_qpc;
    }
    hb->last_qpc = now.QuadPart;
    InterlockedIncrement64(&hb->ticks);
    Sleep(1);
  }
}

__declspec(dllexport) __attribute__((noinline)) void tick_main(ThreadContext* ctx) {
  tick_loop(ArgumentMark(kTickLoop, ctx->id, 0), ctx);
  ctx->id += 0;
}

__declspec(dllexport) __attribute__((noinline)) DWORD WINAPI tick_entry(LPVOID arg) {
  ThreadContext* ctx = static_cast<ThreadContext*>(arg);
  tick_main(ctx);
  return ctx->id;
}

DWORD tick_start(ThreadContext* ctx, Heartbeat* hb) {
  g_heartbeat = hb;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  hb->qpc_frequency = f.QuadPart;
  DWORD tid = 0;
  common::Handle thread(CreateThread(nullptr, 0, tick_entry, ctx, 0, &tid));
  return tid;
}

}  // extern "C"
