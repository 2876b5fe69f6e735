/*
 * Runs a program through CreateProcessW, so its arguments reach it as UTF-16 text, and captures
 * its output through files. The environment changes are applied to this process and inherited by
 * the child. Output and error go to wide.out and wide.err in cwd, which are read back and then
 * deleted. PutWide writes bytes to a file named by a UTF-16 path.
 */
#include "wide_run.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "common/ansi_names.h"
#include "common/handle.h"
#include "drxtest.h"

namespace clienttest {

WideRunResult RunWide(const std::string& program, const std::wstring& args,
                      const std::map<std::string, std::optional<std::string>>& env, const std::string& cwd) {
  WideRunResult result;
  // The environment is this process's, changed for the run: no block of
  // ANSI text is made that would convert what the test set in UTF-16.
  std::vector<std::unique_ptr<drxtest::ScopedEnv>> changes;
  // The changes are held in the vector until the function returns, so they are in effect while the
  // child starts. The child inherits them because the environment argument at CreateProcessW is
  // nullptr.
  for (const auto& [name, value] : env) changes.push_back(std::make_unique<drxtest::ScopedEnv>(name, value));

  const std::string out_log = cwd + "\\wide.out", err_log = cwd + "\\wide.err";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  common::Handle out(CreateFileA(out_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  common::Handle err(CreateFileA(err_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  // Standard input is the NUL device, so any read by the child ends at once instead of waiting.
  common::Handle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                nullptr));
  // On any failed open, the default result is returned: exit code 0xDEAD and empty output.
  if (!out.valid() || !err.valid() || !in.valid()) return result;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = err.get();
  PROCESS_INFORMATION pi{};
  // Only the program name is quoted; args are appended as given. cmd must be writable because
  // CreateProcessW may change the buffer.
  std::wstring cmd = L"\"" + common::WideFromAnsi(program) + L"\" " + args;
  const std::wstring dir = common::WideFromAnsi(cwd);
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) return result;
  common::ProcessHandles started(pi);
  DWORD code = 0xDEAD;
  // The wait is 60 seconds. On timeout the child is terminated and code keeps 0xDEAD.
  if (WaitForSingleObject(started.process.get(), 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(started.process.get(), &code);
  } else {
    TerminateProcess(started.process.get(), 0xDEAD);
    WaitForSingleObject(started.process.get(), 5000);
  }
  result.exit_code = code;
  // The test closes its handles to the logs before reading them back.
  out.reset();
  err.reset();
  result.out = drxtest::ReadFile(out_log).value_or("");
  result.err = drxtest::ReadFile(err_log).value_or("");
  DeleteFileA(out_log.c_str());
  DeleteFileA(err_log.c_str());
  return result;
}

bool PutWide(const std::wstring& path, const std::string& bytes) {
  common::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file.valid()) return false;
  DWORD wrote = 0;
  // Empty bytes give true without a write. Otherwise the result is true only when one WriteFile
  // wrote every byte.
  return bytes.empty() ||
         (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
          wrote == bytes.size());
}

}  // namespace clienttest
