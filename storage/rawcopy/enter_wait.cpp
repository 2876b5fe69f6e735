#include "enter_wait.h"

#include <windows.h>

#include <conio.h>

#include <cstdio>

namespace rawcopy {

namespace {

constexpr int kCarriageReturn = 13;
// _getch gives EOF forever once the console is gone; a few in a row end it.
constexpr int kEndOfInputRepeats = 3;

bool HaveConsoleInput() {
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  bool console = GetConsoleMode(in, &mode) != 0;
  CloseHandle(in);
  return console;
}

bool WaitForConsoleKey() {
  int eof = 0;
  for (;;) {
    int c = _getch();
    if (c == kCarriageReturn) return true;
    if (c == EOF) {
      if (++eof >= kEndOfInputRepeats) return false;
    } else {
      eof = 0;
    }
  }
}

bool WaitForInputLine() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return any;
    if (c == '\n') return true;
    any = true;
  }
}

}  // namespace

bool WaitForEnter() {
  fflush(stdout);
  bool pressed = HaveConsoleInput() ? WaitForConsoleKey() : WaitForInputLine();
  if (pressed) {
    printf("\n");
    fflush(stdout);
  }
  return pressed;
}

}  // namespace rawcopy
