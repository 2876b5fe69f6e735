// common_live_writer TARGET TAG READY: opens a replacing file for TARGET,
// writes "live" into it, makes the file READY and then waits to be ended,
// as a run still writing its file would.
#include <windows.h>

#include <cstdio>

#include "common/replacing_file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  common::ReplacingFile file;
  if (!file.Open(std::string(argv[1]), argv[2]) || !file.Write("live", 4)) return 1;
  HANDLE ready = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
