// The Linux host behind Wine, for fixtures that Windows cannot make:
// Unix paths, host commands, symbolic links and small tmpfs disks.
#pragma once

#include <windows.h>

#include <string>

namespace drxtest {

// The Linux path of a Windows path under Wine; empty elsewhere.
std::string HostPath(const std::wstring& windows_path);
std::string HostPath(const std::string& windows_path);  // in the ANSI code page
// s quoted for the host's /bin/sh (single quotes).
std::string ShellQuote(const std::string& s);
// Runs command (no double quotes in it) with the host's /bin/sh and waits
// for it; its exit status, or -1 when it cannot run or does not end within
// timeout_ms.
int HostShell(const std::string& command, DWORD timeout_ms = 20000);
// A Unix symbolic link at link to target, made on the host side (Wine
// follows it on every access; CreateSymbolicLink makes something else).
bool HostSymlink(const std::string& target, const std::string& link);

// A tmpfs of the given size mounted on a directory (needs root on the
// host): a disk that fills up. Unmounted with the object.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& windows_dir, unsigned kilobytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
  std::string host_dir_;
  bool mounted_ = false;
};

}  // namespace drxtest
