// A product layout for end-to-end runs of setup: <root>\install\setup.exe
// with a self-describing catalogue, its parameter file and a TEMP of its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drxtest.h"
#include "host.h"
#include "message_boxes.h"

namespace setupfx {

// Every identifier as "[ID]" followed by " %s" / " %d" per argument and a
// line end; S_KST is "Kit"; the two texts that are joined with more text
// have no line end.
std::string FixtureCatalogue();
// Catalogue bytes from "KEY=text" records.
std::string Records(std::initializer_list<std::string> records);

using Env = std::map<std::string, std::optional<std::string>>;

struct FakeRun {
  std::string kind;  // installer or jar
  std::string cmdline, cwd, path, startf;
  std::vector<std::string> args;
};

// The command line exactly as given (setup's own quoting is under test),
// output captured, 60 s at most.
drxtest::RunResult RunCommand(const std::string& command_line, const Env& env, const std::string& cwd,
                              std::optional<std::string> stdin_data = std::nullopt);

class SetupTree {
 public:
  explicit SetupTree(const std::string& tag = "st", bool with_catalogue = true);
  const std::string& root() const { return root_.path(); }
  std::string install() const { return root_ / "install"; }
  std::string tmp() const { return root_ / "tmp"; }
  std::string exe() const { return install() + "\\setup.exe"; }
  std::string Put(const std::string& rel, const std::string& bytes) const { return root_.Put(rel, bytes); }
  void PutParam(const std::string& ini) const { Put("install\\drxparam.ini", ini); }
  void PutCatalogue(const std::string& name, const std::string& bytes) const {
    Put("install\\resource\\" + name, bytes);
  }
  // The command line: the quoted program path, a blank and the tail.
  std::string Command(const std::string& tail) const { return "\"" + exe() + "\" " + tail; }
  Env BaseEnv() const;
  // BaseEnv with extra on top.
  Env EnvWith(const Env& extra) const;
  drxtest::RunResult Run(const std::string& tail, const Env& extra = {},
                         std::optional<std::string> stdin_data = std::nullopt) const;
  // The same, started from the directory cwd.
  drxtest::RunResult RunFrom(const std::string& cwd, const std::string& tail, const Env& extra = {}) const;
  // An install log below TEMP, with CR LF read as LF.
  // A Java home with the stand-in java.exe and javaw.exe in its bin.
  std::string MakeJre(const std::string& rel) const;
  // The records the stand-in runtime wrote, in order.
  std::vector<struct FakeRun> FakeRuns() const;
  // Waits until the stand-in runtime has written n records (it may still be
  // running when setup returns).
  std::vector<struct FakeRun> WaitForFakeRuns(size_t n, DWORD timeout_ms = 20000) const;
  std::string FakeLogPath() const { return root_ / "fj.log"; }
  std::optional<std::string> Log(const std::string& stamp_dir, const std::string& name) const;

 private:
  drxtest::ScratchDir root_;
};

// Files by the wide calls, for names outside the ANSI code page and paths
// past MAX_PATH: the paths are full Windows paths, \\?\ is added here.
std::wstring Wide(const std::string& ansi);
// Makes the file's missing parent directories and the file.
bool PutW(const std::wstring& path, const std::string& bytes);
std::optional<std::string> ReadW(const std::wstring& path);
bool DirExistsW(const std::wstring& path);
// Removes dir and everything below it from the host side.
void RemoveFromHost(const std::string& dir);
// A directory below base whose path has at least length characters, in
// parts of 60 characters (made by the wide calls).
std::wstring DeepDir(const std::string& base, size_t length);

// Names of the entries of dir, sorted.
std::vector<std::string> Entries(const std::string& dir);

constexpr const char* kStamp = "2010-01-01_10-10-10AM";
// A silent run that pauses nowhere, with a runtime that is not there.
const std::string kTail = std::string("-silent -noWait -jreLoc C:\\nojre -timestamp ") + kStamp;
// The temporary installer directory and the install log of that stamp.
const std::string kDir = std::string("DrxInstall") + kStamp;
const std::string kLog = std::string("installActions") + kStamp + ".log";

}  // namespace setupfx
