// A program run at a console (a pseudo console the test reads and types
// into) with its standard output and error redirected to files by the
// console's command interpreter: what a person at the console sees, and
// what the redirections take.
#pragma once

#include <string>

#include "drxtest.h"

namespace clienttest {

struct ConsoleRunResult {
  drxtest::RunResult run;  // exit code and the two redirected files
  std::string screen;      // text painted on the console, layout dropped
  bool saw_text = false;   // `wait_for` appeared before the keys were typed
};

// Starts the program (program, args, env and cwd of request) in a pseudo
// console with standard input from it, waits until the screen shows
// wait_for, types keys ('\r' is Enter) and waits for the end.
ConsoleRunResult RunInConsole(const drxtest::RunSpec& request, const std::string& wait_for, const std::string& keys);

}  // namespace clienttest
