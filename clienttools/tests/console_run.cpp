#include "console_run.h"

#include "console.h"

namespace clienttest {

ConsoleRunResult RunInConsole(const drxtest::RunSpec& request, const std::string& wait_for, const std::string& keys) {
  ConsoleRunResult r;
  // The console's command interpreter redirects the two output streams to
  // files, as a person at the console would; standard input stays the
  // console.
  drxtest::ScratchDir files("console");
  const std::string out_path = files / "out.txt", err_path = files / "err.txt";
  drxtest::RunSpec run;
  run.raw_command_line =
      "cmd.exe /s /c \"" + drxtest::CommandLine(request) + " <CON >\"" + out_path + "\" 2>\"" + err_path + "\"\"";
  run.env = request.env;
  run.cwd = request.cwd;
  drxtest::Console console;
  if (console.Start(run, drxtest::Console::Kind::kPseudoScreen)) {
    r.run.started = true;
    r.run.pid = console.pid();
    r.saw_text = console.WaitForText(wait_for, 1, request.timeout_ms);
    console.Type(keys);
    if (console.Finish(request.timeout_ms)) {
      r.run.exit_code = console.exit_code();
    } else {
      r.run.timed_out = true;
      r.run.exit_code = 0xDEAD;
    }
    r.screen = console.Painted();
  }
  r.run.out = drxtest::ReadFile(out_path).value_or("<missing>");
  r.run.err = drxtest::ReadFile(err_path).value_or("<missing>");
  return r;
}

}  // namespace clienttest
