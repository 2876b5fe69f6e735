// A program run at a console that the test reads and types into, in one
// of three ways:
// - kPseudo: a pseudo console made by the test. What the program prints
//   to standard output and error is read from a pipe (Output); keys typed
//   reach its console input. For console programs that prompt.
// - kPseudoScreen: the same pseudo console, but the program's standard
//   handles are left to the console (a command interpreter started there
//   may redirect them itself): the test reads what the console paints
//   (Painted), as a person at it would see it.
// - kOwn: the program is started without a console and makes its own (a
//   GUI program's AllocConsole; needs an X display under Wine). The test
//   attaches to that console to read its screen (Screen, Title) and to
//   type. With RunSpec::stdout_file its standard output and error go to
//   that file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drxtest.h"

namespace drxtest {

class Console {
 public:
  enum class Kind { kPseudo, kPseudoScreen, kOwn };

  Console();
  ~Console();  // a program still running is ended
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Starts run (program and args, or raw_command_line; env, cwd; for kOwn
  // stdout_file). False when it cannot start; why is printed to stderr.
  bool Start(const RunSpec& run, Kind kind = Kind::kPseudo);
  bool Start(const std::string& program, const std::vector<std::string>& args);  // kPseudo
  DWORD pid() const;
  Kind kind() const { return kind_; }

  // kPseudo: standard output and error so far, line ends as LF.
  std::string Output();
  // kPseudo, kPseudoScreen: the text the console has painted so far, its
  // control sequences and carriage returns dropped (a cursor move right
  // is as many blanks); for kPseudoScreen all of it once WaitExit has
  // seen the end.
  std::string Painted();
  // kOwn: the screen's rows up to the cursor, trailing blanks cut, joined
  // with "\n"; empty when the program has no console (yet).
  std::string Screen();
  // kOwn: the console's title; empty when there is none (yet).
  std::string Title();
  // The screen last read while the program still had its console (kOwn).
  const std::string& last_screen() const { return last_screen_; }

  // Waits until text shows count times (kPseudo: in the output;
  // kPseudoScreen: in what is painted; kOwn: on the screen); false after
  // timeout_ms, or when the program ended without showing it.
  bool WaitForText(const std::string& text, int count = 1, DWORD timeout_ms = 20000);
  // Types keys into the console's input; '\n' and '\r' are the Enter key.
  bool Type(const std::string& keys);
  bool PressEnter() { return Type("\r"); }

  // Waits for the program's end: its full exit code, nullopt after
  // timeout_ms. kOwn keeps reading the screen meanwhile; kPseudoScreen
  // then closes the console, so that Painted holds all it showed.
  std::optional<uint32_t> WaitExit(DWORD timeout_ms = 30000);
  // WaitExit as a yes/no, the code in exit_code().
  bool Finish(DWORD timeout_ms = 20000);
  uint32_t exit_code() const { return exit_code_; }

 private:
  struct Impl;
  template <class F>
  bool WithConsole(F f);
  bool StartPseudo(const RunSpec& run);
  bool StartOwn(const RunSpec& run);
  std::string Seen();   // what WaitForText looks in
  void Drain();         // after the end: reads what is left to read
  void CloseConsole();
  Impl* impl_;
  Kind kind_ = Kind::kPseudo;
  uint32_t exit_code_ = 0;
  std::string last_screen_;
};

}  // namespace drxtest
