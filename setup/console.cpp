#include "console.h"

#include <windows.h>
#include <io.h>

#include <cstdio>

namespace setup {

namespace {

// Makes a runtime stream follow its standard handle once AllocConsole has
// given the process a console. A stream already on that handle (pipes or
// files the parent handed in) stays as it is; a console is opened again by
// its device name, so nothing depends on how the runtime lays out a stream.
void Rebind(DWORD which, FILE* stream, const char* device, const char* mode) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  int fd = _fileno(stream);
  if (fd >= 0 && reinterpret_cast<HANDLE>(_get_osfhandle(fd)) == h) return;
  DWORD console_mode = 0;
  if (!GetConsoleMode(h, &console_mode)) return;
  if (freopen(device, mode, stream)) setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

void SetUpConsole() {
  AllocConsole();
  SetConsoleTitleA("Drovix Kitsetter");
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info)) {
    SetConsoleScreenBufferSize(out, COORD{80, 2000});
    SMALL_RECT rect = info.srWindow;
    rect.Bottom = static_cast<SHORT>(rect.Top + 40);
    SetConsoleWindowInfo(out, TRUE, &rect);
  }
  Rebind(STD_OUTPUT_HANDLE, stdout, "CONOUT$", "w");
  Rebind(STD_INPUT_HANDLE, stdin, "CONIN$", "r");
  Rebind(STD_ERROR_HANDLE, stderr, "CONOUT$", "w");
}

}  // namespace setup
