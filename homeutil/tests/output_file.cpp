#include "output_file.h"

#include <windows.h>

#include "drxtest.h"

namespace homeutiltest {

uint32_t RunWithOutputTo(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::string& out_path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  drxtest::Handle out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  drxtest::Handle null(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr));
  if (!out.valid() || !null.valid()) return 0xDEADu;
  drxtest::RunSpec spec;
  spec.program = drxtest::Program(program);
  spec.args = args;
  std::string line = drxtest::CommandLine(spec);
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  std::string block = drxtest::EnvironmentBlock(env);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null.get();
  si.hStdOutput = out.get();
  si.hStdError = null.get();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(spec.program.c_str(), buf.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr, &si, &pi))
    return 0xDEADu;
  drxtest::Handle process(pi.hProcess);
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 0xDEADu);
    return 0xDEADu;
  }
  DWORD code = 0xDEADu;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

bool FillDisk(const std::string& path) {
  drxtest::Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return false;
  std::string chunk(4096, 'x');
  DWORD written = 0;
  while (::WriteFile(f.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
         written == chunk.size()) {
  }
  while (::WriteFile(f.get(), "x", 1, &written, nullptr) && written == 1) {
  }
  return true;
}

}  // namespace homeutiltest
