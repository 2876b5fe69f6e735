// Test harness for GUI programs that make their own console and show
// message boxes (the installer bootstrap): an exact-command-line runner, a
// console driver that reads the program's screen and types into it (under
// Xvfb), and a message-box reader.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drxtest.h"
#include "host.h"

namespace drxtest {

// Starts command_line exactly as given (no quoting added), captures
// standard output and error as pipes and returns the full exit code.
RunResult RunExact(const std::string& command_line,
                   const std::map<std::string, std::optional<std::string>>& env = {},
                   const std::string& cwd = "", std::optional<std::string> stdin_data = std::nullopt,
                   DWORD timeout_ms = 60000);

// One message box of a process: caption and static text.
struct MessageBoxInfo {
  HWND window = nullptr;
  std::string caption;  // UTF-8
  std::string text;     // UTF-8
};

// The message boxes (#32770 dialogs) the process shows right now.
std::vector<MessageBoxInfo> FindMessageBoxes(DWORD pid);
// Waits for the first box of pid, up to timeout_ms.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, DWORD timeout_ms = 20000);
// Presses a button (IDOK, IDYES, IDNO ...) of a box.
void PressButton(const MessageBoxInfo& box, int id = IDOK);

// A program started without a console and without redirected handles, so
// that it allocates a console of its own (this needs an X display under
// Wine). The driver attaches to that console to read and type.
class ConsoleSession {
 public:
  ConsoleSession() = default;
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // With output_file, standard output and error go to that file instead
  // (the program still allocates its console).
  bool Start(const std::string& command_line,
             const std::map<std::string, std::optional<std::string>>& env = {},
             const std::string& cwd = "", const std::string& output_file = "");
  DWORD pid() const { return pid_; }
  // The screen's rows with trailing blanks cut, joined with "\n"; empty when
  // the program has no console (yet).
  std::string Screen();
  // The console's title; empty when the program has no console (yet).
  std::string Title();
  // Waits until text is on the screen; false after timeout_ms or when the
  // program ended without showing it.
  bool WaitForText(const std::string& text, DWORD timeout_ms = 20000);
  // Types text into the console's input; '\n' is the Enter key.
  bool Type(const std::string& text);
  // Waits for the program's end; nullopt after timeout_ms.
  std::optional<uint32_t> WaitExit(DWORD timeout_ms = 30000);
  // The last screen read before the program ended.
  const std::string& last_screen() const { return last_screen_; }

 private:
  template <class F>
  bool WithConsole(F f);
  Handle process_;
  DWORD pid_ = 0;
  std::string last_screen_;
};

}  // namespace drxtest
