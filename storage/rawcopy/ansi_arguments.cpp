#include "ansi_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace rawcopy {

namespace {

std::wstring Widened(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

bool HeldByAnsi(const wchar_t* text) {
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, &ansi[0], n, nullptr, &lost);
  return !lost && Widened(ansi.c_str()) == text;
}

}  // namespace

std::vector<bool> ArgumentsChangedByAnsi(int argc, char** argv) {
  std::vector<bool> changed(static_cast<size_t>(argc), false);
  const wchar_t* line = GetCommandLineW();
  if (HeldByAnsi(line)) return changed;
  int wide_argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(line, &wide_argc);
  for (int i = 0; i < argc; ++i) {
    changed[static_cast<size_t>(i)] =
        wide_argv == nullptr || wide_argc != argc || Widened(argv[i]) != wide_argv[i];
  }
  if (wide_argv != nullptr) LocalFree(wide_argv);
  return changed;
}

}  // namespace rawcopy
