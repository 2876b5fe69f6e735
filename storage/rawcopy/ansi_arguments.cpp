/*
 * Marks each argument whose ANSI form differs from the wide command line, by converting the ANSI
 * argument back to wide and comparing it with CommandLineToArgvW's split of the same line.
 */
#include "ansi_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/ansi_names.h"

namespace rawcopy {

std::vector<bool> ArgumentsChangedByAnsi(int argc, char** argv) {
  std::vector<bool> changed(static_cast<size_t>(argc), false);
  const wchar_t* line = GetCommandLineW();
  std::string ansi;
  // When the whole wide line converts exactly, no argument can differ, so every entry stays false.
  if (common::ExactAnsi(line, &ansi)) return changed;
  int wide_argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(line, &wide_argc);
  for (int i = 0; i < argc; ++i) {
    changed[static_cast<size_t>(i)] =
        wide_argv == nullptr || wide_argc != argc || common::WideFromAnsi(argv[i]) != wide_argv[i];
  }
  if (wide_argv != nullptr) LocalFree(wide_argv);
  return changed;
}

}  // namespace rawcopy
