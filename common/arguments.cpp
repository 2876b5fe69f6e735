/*
 * Finds which main() arguments differ from the UTF-16 command line after ANSI conversion, and
 * reads environment variables as UTF-16. If the whole line converts exactly, every argument is
 * marked unchanged.
 */
#include "common/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/ansi_names.h"
#include "common/handle.h"

namespace common {

std::vector<bool> ArgumentsChangedByAnsi(int argc, char** argv) {
  std::vector<bool> changed(argc > 0 ? static_cast<size_t>(argc) : 0, false);
  const wchar_t* line = GetCommandLineW();
  std::string ansi;
  if (ExactAnsi(line, &ansi)) return changed;
  int wide_argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(line, &wide_argc);
  for (int i = 0; i < argc; ++i) {
    // A failed parse or a different argument count marks every argument as changed.
    changed[static_cast<size_t>(i)] =
        wide_argv == nullptr || wide_argc != argc || WideFromAnsi(argv[i]) != wide_argv[i];
  }
  if (wide_argv != nullptr) LocalFree(wide_argv);
  return changed;
}

int FirstArgumentChangedByAnsi(int argc, char** argv, int first, int last) {
  // 0 stands for "none found", including when the range is invalid.
  if (first < 0 || first > last || first >= argc) return 0;
  const std::vector<bool> changed = ArgumentsChangedByAnsi(argc, argv);
  for (int i = first; i <= last && i < argc; ++i) {
    if (changed[static_cast<size_t>(i)]) return i;
  }
  return 0;
}

std::optional<std::wstring> WideVariable(const wchar_t* name) {
  DWORD need = GetEnvironmentVariableW(name, nullptr, 0);
  // A result of 0 means the variable is unset or the call failed.
  if (need == 0) return std::nullopt;
  std::wstring value(need, L'\0');
  DWORD got = GetEnvironmentVariableW(name, &value[0], need);
  // A value that grew between the two calls gives nullopt.
  if (got >= need) return std::nullopt;
  value.resize(got);
  return value;
}

bool VariableCarriedByAnsi(const wchar_t* name) {
  std::optional<std::wstring> value = WideVariable(name);
  std::string ansi;
  // An unset variable counts as carried.
  return !value || ExactAnsi(*value, &ansi);
}

}  // namespace common
