// The test target as a fixture: started with an exact command line, known
// once it has written its ready file, ended when the fixture goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drxtest.h"
#include "target/fixture.h"

namespace sptest {

class Target {
 public:
  // exe: the target program to start (a copy of it in a fake home, say);
  // empty for the one built beside the tests.
  Target(const std::string& tag, const std::vector<std::string>& extra = {}, const std::string& exe = "");
  // Started through the wide call from a program whose path the ANSI code
  // page may not hold; command_line() is then the ANSI form of its own.
  Target(const std::string& tag, const std::wstring& wide_exe);
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool ok() const { return ok_; }
  DWORD pid() const { return pid_; }
  const std::string& command_line() const { return command_line_; }
  const std::string& exe() const { return exe_; }
  std::string Info(const std::string& key) const;
  uint64_t Hex(const std::string& key) const;
  DWORD Tid(const std::string& thread_name) const;
  std::vector<DWORD> Tids() const;

  // Heartbeat: the number of ticks so far; waits until it grows.
  LONG64 Ticks() const { return hb_ ? hb_->ticks : -1; }
  bool WaitForTicks(LONG64 beyond, DWORD timeout_ms = 10000) const;
  // The thread's suspend count now (suspends and resumes it once to see it).
  int SuspendCount(DWORD tid) const;
  // Resumes the thread until it runs.
  void Thaw(DWORD tid) const;
  // Asks the renaming thread (renamer=1) to take the name LATE once it runs.
  void AskRename() const {
    if (hb_) hb_->rename = 1;
  }
  // Ends the process now, as a crash would.
  void End() const;

 private:
  void Start(const std::vector<std::string>& extra, const std::wstring& wide_exe);
  drxtest::ScratchDir dir_{"sptarget"};
  std::string exe_;
  std::string command_line_;
  PROCESS_INFORMATION pi_ = {};
  DWORD pid_ = 0;
  bool ok_ = false;
  std::map<std::string, std::string> info_;
  drxtest::Handle hb_file_;
  drxtest::Handle hb_mapping_;
  Heartbeat* hb_ = nullptr;
};

// stackpeek's output with CRs dropped.
struct Peek {
  std::string out;
  uint32_t exit_code = 0;
  std::vector<std::string> lines;
};
Peek RunPeek(const std::vector<std::string>& args,
             const std::map<std::string, std::optional<std::string>>& env = {});
// The same with the words typed in UTF-16, as a console hands them over:
// each is quoted, and one may hold characters the ANSI code page has no
// place for.
Peek RunPeekWide(const std::vector<std::wstring>& args);

// The lines of one thread's section of the stack dump.
std::vector<std::string> DumpSection(const Peek& peek, DWORD tid);
// The CPU table row of a thread ("" when there is none).
std::string CpuRow(const Peek& peek, DWORD tid);

// Writers of the product's symbol files and linker map files.
struct SymSpec {
  std::string name;
  uint64_t address;  // at link time
};
std::string SymFile(const std::vector<SymSpec>& symbols, uint64_t link_base, bool header_word_zero = false);
std::string MapFile(uint64_t preferred, const std::vector<SymSpec>& symbols);

}  // namespace sptest
