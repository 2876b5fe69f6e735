#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/ansi_names.h"
#include "drxtest.h"

namespace drxtest {

std::string HostPath(const std::wstring& windows_path) {
  using Fn = char*(CDECL*)(LPCWSTR);
  static Fn to_unix = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return "";
  char* name = to_unix(windows_path.c_str());
  if (!name) return "";
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::string HostPath(const std::string& windows_path) { return HostPath(common::WideFromAnsi(windows_path)); }

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

int HostShell(const std::string& command, DWORD timeout_ms) {
  static ScratchDir status_dir("host");
  std::string status = status_dir / UniqueName("rc");
  std::string host_status = HostPath(status);
  if (host_status.empty() || command.find('"') != std::string::npos) return -1;
  // The script goes to the shell as one argument: no double quotes inside,
  // backslashes stay as they are.
  std::string cmd = "Z:\\bin\\sh -c \"(" + command + ") </dev/null >/dev/null 2>&1; echo $? > " +
                    ShellQuote(host_status + ".t") + " && mv " + ShellQuote(host_status + ".t") + " " +
                    ShellQuote(host_status) + "\"";
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Starting a host program forks the Wine process, which a loaded machine
  // refuses now and then: it is tried again, twice at most.
  for (int attempt = 1;; ++attempt) {
    if (StartProcess(nullptr, buf.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) break;
    DWORD error = GetLastError();
    fprintf(stderr, "drxtest: the host shell did not start (error %lu), attempt %d\n", error, attempt);
    if (attempt == 3) return -1;
    Sleep(100);
  }
  // A host process has no handles here: Wine leaves in pi what its stack
  // held, which may be any handle of ours, so none of it is closed. Nor
  // can Wine wait for such a process: the status file tells its end.
  for (DWORD waited = 0; waited < timeout_ms; waited += 10) {
    if (std::optional<std::string> text = ReadFile(status)) {
      DeleteFileA(status.c_str());
      return atoi(text->c_str());
    }
    Sleep(10);
  }
  return -1;
}

bool HostSymlink(const std::string& target, const std::string& link) {
  std::string t = HostPath(target), l = HostPath(link);
  if (t.empty() || l.empty()) return false;
  return HostShell("ln -s " + ShellQuote(t) + " " + ShellQuote(l)) == 0;
}

SmallTmpfs::SmallTmpfs(const std::string& windows_dir, unsigned kilobytes) : dir_(windows_dir) {
  MakeDirs(dir_);
  host_dir_ = HostPath(dir_);
  mounted_ = !host_dir_.empty() &&
             HostShell("mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs " + ShellQuote(host_dir_)) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  if (mounted_) HostShell("umount " + ShellQuote(host_dir_));
}

}  // namespace drxtest
