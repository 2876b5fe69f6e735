// What the rawcopy tests stand in for real hardware with, under Wine:
// devices and drive letters are links in the prefix's dosdevices folder, a
// removable disk is a directory (a size-limited tmpfs when its capacity
// matters) that a drive letter is re-pointed to.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drxtest.h"
#include "host.h"

namespace rawcopy_test {

// Runs rawcopy with these arguments (in cwd when given) and captures its
// output.
drxtest::RunResult Rawcopy(const std::vector<std::string>& args, const std::string& cwd = "");

// A device link in $WINEPREFIX/dosdevices ("r::" for \\.\R:,
// "physicaldrive5"), removed again by the destructor, which puts back a
// link of that name that was there before. A drive letter for a folder is
// drxtest::DriveLetter's.
class DosDevice {
 public:
  DosDevice(const std::string& link_name, const std::string& windows_target);
  ~DosDevice();
  DosDevice(const DosDevice&) = delete;
  DosDevice& operator=(const DosDevice&) = delete;
  bool ok() const { return ok_; }
  // Points the link somewhere else in one step (a disk change).
  bool Repoint(const std::string& windows_target);

 private:
  std::string link_;
  bool ok_ = false;
};

// Runs rawcopy with a command line of wide characters (each argument
// quoted), as a shell that passes names outside the ANSI code page would;
// standard output and error are captured together.
drxtest::RunResult RawcopyWide(const std::vector<std::wstring>& args);
std::wstring Wide(const std::string& ansi);
// The text as the ANSI code page holds it (the default character, or a
// look-alike, where it has none).
std::string Ansi(const std::wstring& wide);

// Runs a program without a console, its standard input read from a file
// that holds input (so that it ends where input ends), its standard output
// and error captured together.
drxtest::RunResult RunWithoutConsole(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& input, DWORD timeout_ms = 30000);

// A file's bytes, or "<missing>".
std::string ReadOrMissing(const std::string& path);
// The text as rawcopy shows a path: upper case.
std::string Upper(std::string s);

// Counts how often text occurs in s.
int Count(const std::string& s, const std::string& text);

// Bytes 0..n-1 with byte i = (i + seed) mod 251.
std::string Pattern(size_t n, unsigned seed = 0);

// Last-write time of a file, or zero.
uint64_t WriteTime(const std::string& path);
bool SetWriteTime(const std::string& path, uint64_t time);

// Names of the files directly in dir, sorted, upper-cased.
std::vector<std::string> ListFiles(const std::string& dir);

}  // namespace rawcopy_test
