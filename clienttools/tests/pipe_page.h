// A page that is a named pipe the test serves, a run that stops at its
// password prompt, and a look into the arguments of such a process while
// it waits.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "drxtest.h"

namespace clienttest {

// \\.\pipe\<name>: one client is served the bytes in pieces, then the pipe
// is closed, which is where the reader's file ends. While the client is
// connected and nothing is written yet, on_connect runs with the client's
// process id.
class PipePage {
 public:
  PipePage(const std::string& tag, std::string bytes, std::function<void(DWORD)> on_connect = nullptr);
  ~PipePage();  // waits for the serving thread
  PipePage(const PipePage&) = delete;
  PipePage& operator=(const PipePage&) = delete;
  const std::string& path() const { return path_; }
  bool served() const { return served_; }

 private:
  void Serve();
  std::string path_;
  std::string bytes_;
  std::function<void(DWORD)> on_connect_;
  drxtest::Handle pipe_;
  bool served_ = false;
  std::thread thread_;
};

// Starts the program of request with its standard input a pipe the test
// holds. Once standard error shows prompt, on_prompt runs with the
// process id; then answer is written, the input closed, and the end
// awaited. Standard output and error are in the result.
drxtest::RunResult RunAtPrompt(const drxtest::RunSpec& request, const std::string& prompt,
                               const std::function<void(DWORD)>& on_prompt, const std::string& answer);

// The text of the runtime's copy of argument index (msvcrt's __argv) in
// another process of the same runtime, read where that runtime keeps it;
// nullopt when it cannot be read.
std::optional<std::string> RuntimeArgument(DWORD pid, int index);

}  // namespace clienttest
