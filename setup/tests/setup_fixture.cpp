#include "setup_fixture.h"

#include <algorithm>
#include <cstring>

#include "host.h"
#include "message_ids.h"

namespace setupfx {

namespace {

// Adds the prefix only when it is absent, so a path that is already long passes through unchanged.
std::wstring Long(const std::wstring& path) { return path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path; }

}  // namespace

std::wstring Wide(const std::string& ansi) {
  // The first call returns the length including the terminator, so "abc" gives n=4 and a string of
  // 3. Empty or failed input gives n<=1 and an empty string.
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], n);
  return w;
}

bool PutW(const std::wstring& path, const std::string& bytes) {
  std::wstring full = Long(path);
  // The search starts at index 7 so the prefix and the drive root are never taken as parents. For
  // \\?\C:\a\b.txt the first backslash found is at index 8, which makes \\?\C:\a. Failures on
  // directories that already exist are ignored, and CreateFileW reports any real failure.
  for (size_t at = full.find(L'\\', 7); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
    CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  }
  drxtest::Handle h(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return false;
  DWORD done = 0;
  return WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
}

std::optional<std::string> ReadW(const std::wstring& path) {
  drxtest::Handle h(CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return std::nullopt;
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h.get(), buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

bool DirExistsW(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(Long(path).c_str());
  // A missing path gives INVALID_FILE_ATTRIBUTES, and a plain file lacks the directory bit; both
  // give false.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveFromHost(const std::string& dir) {
  drxtest::HostShell("rm -rf " + drxtest::ShellQuote(drxtest::HostPath(dir)));
}

std::wstring DeepDir(const std::string& base, size_t length) {
  std::wstring deep = Wide(base);
  while (deep.size() < length) deep += L"\\" + std::wstring(60, L'd');
  std::wstring full = Long(deep);
  // Makes every parent the same way PutW does, then makes the deepest directory itself.
  for (size_t at = full.find(L'\\', 7); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
    CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(full.c_str(), nullptr);
  return deep;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  common::FindHandle f(FindFirstFileA((dir + "\\*").c_str(), &fd));
  if (!f) return out;
  do {
    if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..")) out.push_back(fd.cFileName);
  } while (FindNextFileA(f.get(), &fd));
  // Sorted so tests can compare listings regardless of the order the directory enumeration
  // returns.
  std::sort(out.begin(), out.end());
  return out;
}

std::string Records(std::initializer_list<std::string> records) {
  std::string out;
  for (const std::string& r : records) {
    out += r;
    // Each record ends in a NUL, so a catalogue is a run of NUL-terminated KEY=text strings.
    out.push_back('\0');
  }
  return out;
}

std::string FixtureCatalogue() {
  std::string out;
  for (const setup::MessageId& m : setup::kMessageIds) {
    std::string id = m.id;
    std::string text;
    if (id == "S_KST") {
      text = "Kit";
    } else {
      text = "[" + id + "]";
      // Each 's' in args gives " %s" and any other character gives " %d". For example, id S_X with
      // args "sd" becomes "[S_X] %s %d\n".
      for (const char* a = m.args; *a; ++a) text += *a == 's' ? " %s" : " %d";
      if (id != "S_BOOTSTRAPMSG" && id != "S_BOOTSTRAPONLYMSG") text += "\n";
    }
    out += id + "=" + text;
    out.push_back('\0');
  }
  return out;
}

SetupTree::SetupTree(const std::string& tag, bool with_catalogue) : root_(tag) {
  drxtest::MakeDirs(install());
  drxtest::MakeDirs(tmp());
  CopyFileA(drxtest::Program("setup").c_str(), exe().c_str(), FALSE);
  if (with_catalogue) PutCatalogue("cons.nls", FixtureCatalogue());
}

Env SetupTree::BaseEnv() const {
  return {{"TEMP", tmp()}, {"TMP", tmp()}, {"FAKEJAVA_LOG", FakeLogPath()}};
}

std::string SetupTree::MakeJre(const std::string& rel) const {
  std::string home = root_ / rel;
  drxtest::MakeDirs(home + "\\bin");
  std::string fake = drxtest::TestDir() + "\\fakejre\\bin\\";
  CopyFileA((fake + "java.exe").c_str(), (home + "\\bin\\java.exe").c_str(), FALSE);
  CopyFileA((fake + "javaw.exe").c_str(), (home + "\\bin\\javaw.exe").c_str(), FALSE);
  return home;
}

std::vector<FakeRun> SetupTree::FakeRuns() const {
  std::vector<FakeRun> runs;
  std::optional<std::string> text = drxtest::ReadFile(FakeLogPath());
  if (!text) return runs;
  for (const std::string& line : drxtest::Lines(*text)) {
    // Returns a pointer just past key when the line starts with it; otherwise returns null.
    auto value = [&](const char* key) -> const char* {
      size_t n = strlen(key);
      return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
    };
    if (const char* v = value("BEGIN ")) {
      runs.push_back(FakeRun{v, "", "", "", "", {}});
    } else if (runs.empty()) {
      continue;
    } else if (const char* v = value("CMDLINE=")) {
      runs.back().cmdline = v;
    } else if (const char* v = value("CWD=")) {
      runs.back().cwd = v;
    } else if (const char* v = value("PATH=")) {
      runs.back().path = v;
    } else if (const char* v = value("STARTF=")) {
      // Unlike the other fields, startf keeps its key in front of the value.
      runs.back().startf = std::string("STARTF=") + v;
    } else if (line.compare(0, 4, "ARG[") == 0) {
      // The argument is whatever follows the first "]=", appended in log order.
      runs.back().args.push_back(line.substr(line.find("]=") + 2));
    }
  }
  return runs;
}

Env SetupTree::EnvWith(const Env& extra) const {
  Env env = BaseEnv();
  // Entries in extra replace the base values that have the same name.
  for (const auto& kv : extra) env[kv.first] = kv.second;
  return env;
}

drxtest::RunResult RunCommand(const std::string& command_line, const Env& env, const std::string& cwd,
                              std::optional<std::string> stdin_data) {
  drxtest::RunSpec launch;
  launch.raw_command_line = command_line;
  launch.env = env;
  launch.cwd = cwd;
  launch.stdin_data = std::move(stdin_data);
  launch.timeout_ms = 60000;
  return drxtest::Run(launch);
}

drxtest::RunResult SetupTree::Run(const std::string& tail, const Env& extra,
                                  std::optional<std::string> stdin_data) const {
  // Starts in the install directory; RunFrom lets the test choose the directory instead.
  return RunCommand(Command(tail), EnvWith(extra), install(), std::move(stdin_data));
}

drxtest::RunResult SetupTree::RunFrom(const std::string& cwd, const std::string& tail, const Env& extra) const {
  return RunCommand(Command(tail), EnvWith(extra), cwd);
}

std::optional<std::string> SetupTree::Log(const std::string& stamp_dir, const std::string& name) const {
  std::optional<std::string> text = drxtest::ReadFile(tmp() + "\\" + stamp_dir + "\\" + name);
  if (text) *text = drxtest::Lf(*text);
  return text;
}

}  // namespace setupfx

namespace setupfx {

std::vector<FakeRun> SetupTree::WaitForFakeRuns(size_t n, DWORD timeout_ms) const {
  DWORD start = GetTickCount();
  for (;;) {
    std::vector<FakeRun> runs = FakeRuns();
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps. On timeout
    // this returns whatever records exist, possibly fewer than n, so callers must check the size.
    if (runs.size() >= n || GetTickCount() - start > timeout_ms) return runs;
    Sleep(50);
  }
}

}  // namespace setupfx
