// A tool started with a command line of any characters: the test's other
// runs go through the ANSI calls, which would convert it before the tool
// sees it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace clienttest {

struct WideRunResult {
  uint32_t exit_code = 0xDEAD;  // never started, or ended for taking too long
  std::string out;
  std::string err;
};

// Runs "<program>" <args> in cwd, with the environment changes on top of
// this process's environment; standard input is the NUL device.
WideRunResult RunWide(const std::string& program, const std::wstring& args,
                      const std::map<std::string, std::optional<std::string>>& env, const std::string& cwd);

// Makes a file of the name (UTF-16) with the bytes; false when it cannot.
bool PutWide(const std::wstring& path, const std::string& bytes);

}  // namespace clienttest
