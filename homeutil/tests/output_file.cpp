/*
 * Runs a built program with its standard output sent to a file, allowing sixty seconds, and
 * returns its exit code.
 */
#include "output_file.h"

#include "drxtest.h"

namespace homeutiltest {

uint32_t RunWithOutputTo(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::string& out_path) {
  drxtest::RunSpec launch;
  launch.program = drxtest::Program(program);
  launch.args = args;
  launch.env = env;
  launch.stdout_file = out_path;
  launch.timeout_ms = 60000;
  drxtest::RunResult r = drxtest::Run(launch);
  // 0xDEAD marks a run that never started or hit its limit.
  return r.started && !r.timed_out ? r.exit_code : 0xDEADu;
}

}  // namespace homeutiltest
