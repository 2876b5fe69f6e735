// common_live_writer TARGET TAG READY [GO]: opens a replacing file for
// TARGET, writes "live" into it and makes the file READY, as a run still
// writing its file would. With GO it puts its file in place once GO
// exists (exit 0 when that worked); without, it waits to be ended.
#include <windows.h>

#include <cstdio>

#include "common/replacing_file.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  common::ReplacingFile file;
  if (!file.Open(std::string(argv[1]), argv[2]) || !file.Write("live", 4)) return 1;
  HANDLE ready = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  if (argc == 4) Sleep(INFINITE);
  while (GetFileAttributesA(argv[4]) == INVALID_FILE_ATTRIBUTES) Sleep(10);
  return file.Commit() ? 0 : 3;
}
