// cmdlaunch: runs the command read from a file, in the working directory
// named on the command line, with its own directory first on PATH.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "command_file.h"
#include "common/ansi_names.h"
#include "common/arguments.h"
#include "common/handle.h"
#include "../shared/as_typed.h"

namespace cmdlaunch {

namespace {

constexpr int kFailure = 1;

// Wide, so that a directory whose name the code page cannot carry reaches
// PATH as it is, not with '?' in the place of its characters.
std::wstring OwnDirectory() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      std::wstring path(buf.data(), n);
      size_t slash = path.find_last_of(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

// The most characters an environment variable's value can hold.
constexpr size_t kMaxVariable = 32766;

// PATH becomes <own directory>;<old PATH>, or the directory alone. False
// when that does not fit in a variable: the child would not find the
// launcher's directory first.
bool PutOwnDirectoryFirstOnPath() {
  std::wstring dir = OwnDirectory();
  auto old = common::WideVariable(L"PATH");
  std::wstring path = old && !old->empty() ? dir + L";" + *old : dir;
  if (path.size() > kMaxVariable) return false;
  return SetEnvironmentVariableW(L"PATH", path.c_str()) != 0;
}

std::optional<std::string> ReadCommandFile(const std::string& name) {
  common::Handle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return std::nullopt;
  // The whole file or nothing: a size past 32 bits is not cut to its low
  // part, and a read that stops short does not leave a part to be used.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > MAXDWORD) return std::nullopt;
  DWORD want = static_cast<DWORD>(size.QuadPart);
  std::string text(want, '\0');
  DWORD got = 0;
  if (want > 0 && (!ReadFile(file.get(), &text[0], want, &got, nullptr) || got != want)) text.clear();
  return text;
}

std::optional<std::string> RuntimeLookup(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The names of the variables, as the launcher was started with them, whose
// values the code page cannot carry: the runtime's ANSI copy holds '?' or
// a look-alike letter (an 's' for an acute 's') in their place, and a
// reference to one would name another program or file.
std::vector<std::wstring> VariablesNotCarried() {
  std::vector<std::wstring> names;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return names;
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    const wchar_t* eq = wcschr(p + 1, L'=');  // "=C:=..." entries start with '='
    if (eq == nullptr) continue;
    std::string ansi;
    if (!common::ExactAnsi(eq + 1, &ansi)) names.emplace_back(p, static_cast<size_t>(eq - p));
  }
  FreeEnvironmentStringsW(block);
  return names;
}

bool NamedIn(const std::vector<std::wstring>& names, const std::string& name) {
  const std::wstring wide = common::WideFromAnsi(name);
  for (const std::wstring& n : names)
    if (_wcsicmp(n.c_str(), wide.c_str()) == 0) return true;
  return false;
}

// True when `name` is found the way the system finds a program to start:
// in the usual search path, with ".exe" added to a name without one, and
// not a directory.
bool FindsProgram(const std::string& name) {
  std::vector<char> found(MAX_PATH);
  for (;;) {
    DWORD n = SearchPathA(nullptr, name.c_str(), ".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return false;
    if (n < found.size()) break;
    found.resize(n + 1);
  }
  DWORD attrs = GetFileAttributesA(found.data());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

int RunAndWait(std::string command) {
  // A longer command is not started: the system may start it cut short
  // instead of refusing it (one of 70,000 characters ran cut to its first
  // 4,464 under Wine).
  if (command.size() >= kMaxCommandLine) return kFailure;
  STARTUPINFOA si;
  GetStartupInfoA(&si);
  PROCESS_INFORMATION pi;
  std::vector<char> buf(command.begin(), command.end());
  buf.push_back('\0');
  if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return kFailure;
  common::ProcessHandles child(pi);
  child.thread.reset();
  DWORD code = kFailure;
  if (WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.process.get(), &code))
    code = kFailure;
  return static_cast<int>(code);
}

}  // namespace

int launcher_main(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  // A working directory or command file the code page cannot carry would
  // be another one.
  if (!homeutil::CommandTailCarriedAsTyped()) return kFailure;
  // Taken before PATH changes: the runtime's copy is of this environment.
  const std::vector<std::wstring> not_carried = VariablesNotCarried();
  LaunchLine line = ParseLaunchLine(command_line ? command_line : "");
  if (line.workdir.empty()) return kFailure;
  if (!SetCurrentDirectoryA(line.workdir.c_str())) return kFailure;
  if (!PutOwnDirectoryFirstOnPath()) return kFailure;
  if (line.command_file.empty()) return kFailure;

  auto text = ReadCommandFile(line.command_file);
  if (!text) return kFailure;
  auto tmpl = ExtractTemplate(*text);
  if (!tmpl) return kFailure;

  bool lost = false, too_long = false;
  auto lookup = [&](const std::string& name) {
    if (NamedIn(not_carried, name)) lost = true;
    return RuntimeLookup(name);
  };
  auto command = ExpandCommand(*tmpl, line.extra, LookupWithinCommandLine(lookup, &too_long), FindsProgram);
  if (!command || lost || too_long) return kFailure;
  return RunAndWait(*command);
}

}  // namespace cmdlaunch

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  return cmdlaunch::launcher_main(instance, previous, command_line, show);
}
