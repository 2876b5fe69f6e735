#include "output_file.h"

#include "drxtest.h"

namespace homeutiltest {

uint32_t RunWithOutputTo(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::string& out_path) {
  drxtest::RunSpec spec;
  spec.program = drxtest::Program(program);
  spec.args = args;
  spec.env = env;
  spec.stdout_file = out_path;
  spec.timeout_ms = 60000;
  drxtest::RunResult r = drxtest::Run(spec);
  return r.started && !r.timed_out ? r.exit_code : 0xDEADu;
}

}  // namespace homeutiltest
