// The launcher's command line, command file and reference expansion on
// arbitrary text. The input is "<command line>\0<file text>".
#include <cstddef>
#include <cstdint>
#include <string>

#include "command_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string line = input.substr(0, nul);
  std::string file = nul == std::string::npos ? input : input.substr(nul + 1);

  cmdlaunch::LaunchLine parsed = cmdlaunch::ParseLaunchLine(line);
  auto tmpl = cmdlaunch::ExtractTemplate(file);
  if (!tmpl) return 0;
  if (tmpl->find(')') != std::string::npos) __builtin_trap();  // a template ends at ")"
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name.size() % 2) return std::nullopt;
    return std::string(name.rbegin(), name.rend());
  };
  std::string command = cmdlaunch::ComposeCommand(*tmpl, parsed.extra);
  std::string expanded = cmdlaunch::ExpandReferences(command, lookup);
  if (expanded.find('%') != std::string::npos) __builtin_trap();  // no reference survives
  // A program is any name of an odd length, so that both outcomes occur.
  auto finds_program = [](const std::string& name) { return name.size() % 2 == 1; };
  auto run = cmdlaunch::ExpandCommand(*tmpl, parsed.extra, lookup, finds_program);
  if (run) {
    // What runs begins with what the template alone names.
    std::string named = cmdlaunch::ExpandReferences(*tmpl, lookup);
    if (run->compare(0, named.size(), named) != 0) __builtin_trap();
    size_t program = named.find_first_not_of(" \t");
    if (program == std::string::npos) __builtin_trap();
    if (named[program] == '"' && named.find('"', program + 1) == std::string::npos) __builtin_trap();
    if (run->find('%') != std::string::npos) __builtin_trap();
  }
  return 0;
}
