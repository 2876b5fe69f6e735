// Helpers for the test executables, which run under Wine (or Windows):
// start a program as a user or a script would, capture what it prints,
// make scratch directories and registry fixtures that clean up after
// themselves.
#pragma once

#include <windows.h>

#include "common/handle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drxtest {

// ---------------------------------------------------------------- paths

// Directory of the running test executable (build/tests).
std::string TestDir();
// build/bin: the programs and stand-in DLLs, side by side.
std::string BinDir();
// Full path of a program in bin ("prcspawn" -> ...\bin\prcspawn.exe).
std::string Program(const std::string& name);
// Full path of a helper program built beside the tests.
std::string TestProgram(const std::string& name);
// Joins with exactly one backslash.
std::string Join(const std::string& a, const std::string& b);

// ---------------------------------------------------------------- files

bool WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
bool MakeDirs(const std::string& path);
bool RemoveTree(const std::string& path);
// "a\r\nb\r\n" -> "a\nb\n"
std::string Lf(const std::string& s);
std::vector<std::string> Lines(const std::string& s);  // split at \n, CR dropped

// A fresh directory under the test tree, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "t");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return Join(path_, rel); }
  // Writes a file below the directory, making its parents.
  std::string Put(const std::string& rel, const std::string& bytes) const;

 private:
  std::string path_;
};

// ------------------------------------------------------------- processes

// CreateProcessA, tried again (twice at most) when Wine ended the new
// process while still setting it up, before it ran any of its code: that
// fails with ERROR_INTERNAL_ERROR, about once in a thousand starts on a
// loaded machine. Every other failure is returned as it is.
BOOL StartProcess(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                  LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD flags, LPVOID environment,
                  LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info);

// Quotes one argument by the runtime's rules (CommandLineToArgvW's inverse).
std::string QuoteArg(const std::string& arg);

struct RunSpec {
  std::string program;                   // full path, or empty with raw_command_line
  std::vector<std::string> args;         // quoted by QuoteArg after the program
  std::optional<std::string> raw_command_line;  // exact text, passed unchanged
  std::string application_name;          // optional lpApplicationName
  // Environment changes on top of this process's environment:
  // a value sets the variable, std::nullopt removes it.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;                       // empty: the test's own
  std::optional<std::string> stdin_data; // nullopt: stdin is the NUL device (or stdin_file)
  // Set (and no stdin_data): standard input is this file, read from its
  // start, so that the program sees a file and reaches its end.
  std::optional<std::string> stdin_file;
  bool capture = true;                   // pipes for stdout/stderr
  // Set: standard output goes to this file, made anew (stderr is still
  // captured); a file on a full disk shows how a program takes lost output.
  std::optional<std::string> stdout_file;
  DWORD timeout_ms = 30000;              // the child is ended after this
  DWORD creation_flags = 0;
  // The child's console: this process's, none at all (DETACHED_PROCESS:
  // console calls fail, a GUI program may make one of its own), or one
  // that is never shown (CREATE_NO_WINDOW). Added to creation_flags.
  enum class Console { kInherit, kNone, kHidden };
  Console console = Console::kInherit;
  // Standard error goes where standard output goes (one stream, in the
  // order written); RunResult::err stays empty.
  bool merge_stderr = false;
  std::optional<WORD> show_window;       // STARTF_USESHOWWINDOW when set
};

// Writes to the file (made anew) until its disk takes no more; false when
// the file cannot be made.
bool FillDisk(const std::string& path);

struct RunResult {
  bool started = false;
  DWORD start_error = 0;    // GetLastError of CreateProcess
  bool timed_out = false;
  // Full 32 bits; 0xDEAD when the program never started or was ended
  // for taking too long, so that no check of a clean exit passes then.
  uint32_t exit_code = 0xDEAD;
  DWORD pid = 0;
  std::string out;          // standard output, bytes as written
  std::string err;          // standard error, bytes as written
};

RunResult Run(const RunSpec& run);

// The command line RunSpec describes.
std::string CommandLine(const RunSpec& run);
// An environment block: this process's environment with the changes.
std::string EnvironmentBlock(const std::map<std::string, std::optional<std::string>>& changes);

// Convenience: program in bin with arguments.
RunResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env = {});

// Owns a HANDLE; closes it once (the programs' own owner).
using Handle = common::Handle;

// A process started and left running: its standard input is the NUL
// device, its output goes where the test's own goes. The handles are
// closed with the object; the process is ended then if still running.
class Process {
 public:
  Process() = default;
  Process(Process&&) = default;
  Process& operator=(Process&&) = default;
  ~Process();
  static Process Start(const RunSpec& run);  // see started()/start_error()
  bool started() const { return process_.valid(); }
  DWORD start_error() const { return start_error_; }
  HANDLE handle() const { return process_.get(); }
  DWORD pid() const { return pid_; }
  bool Wait(DWORD ms) const;          // true once it has ended
  uint32_t ExitCode() const;          // STILL_ACTIVE while it runs
  void Kill();

 private:
  Handle process_;
  DWORD pid_ = 0;
  DWORD start_error_ = 0;
};

// Environment of this process, changed for the scope of the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::optional<std::string> GetEnv(const std::string& name);

// ------------------------------------------------------------- registry

// A registry key made for one test and deleted, with its subkeys, after it;
// parent keys it had to make are removed too when they are empty by then.
// Keys that already existed are left as they were found (values set through
// the fixture are removed or restored).
class RegKeyFixture {
 public:
  RegKeyFixture(HKEY root, const std::string& subkey);
  ~RegKeyFixture();
  RegKeyFixture(const RegKeyFixture&) = delete;
  RegKeyFixture& operator=(const RegKeyFixture&) = delete;
  bool SetString(const std::string& name, const std::string& value, DWORD type = REG_SZ);
  bool SetDword(const std::string& name, DWORD value);
  bool SetBinary(const std::string& name, const std::string& bytes, DWORD type = REG_BINARY);
  bool Delete(const std::string& name);
  HKEY key() const { return key_; }
  const std::string& subkey() const { return subkey_; }

 private:
  struct Saved { std::string name; bool existed; DWORD type; std::string data; };
  void Remember(const std::string& name);
  HKEY root_;
  std::string subkey_;
  HKEY key_ = nullptr;
  bool created_ = false;
  std::vector<std::string> created_parents_;
  std::vector<Saved> saved_;
};

std::optional<std::string> RegReadString(HKEY root, const std::string& subkey,
                                         const std::string& name);
bool RegKeyExists(HKEY root, const std::string& subkey);

// A name no other test run uses at the same time ("<tag>_<pid>_<n>").
std::string UniqueName(const std::string& tag);

}  // namespace drxtest
