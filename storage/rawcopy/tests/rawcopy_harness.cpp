/*
 * Helpers that let the rawcopy tests run the program and fake its devices under Wine. Rawcopy
 * hands narrow arguments to drxtest::Run, while RawcopyWide builds a wide command line itself and
 * collects output through a temporary file. DosDevice moves any existing dosdevices link aside to
 * a ".saved" name, then Repoint points it at the target; the destructor removes the link and puts
 * the saved one back. The expected order is: construct, check ok(), optionally Repoint, then
 * destroy. The remaining functions are small file utilities used by the assertions.
 */
#include "rawcopy_harness.h"

#include <algorithm>
#include <cctype>

namespace rawcopy_test {

namespace {

// Returns an empty string when WINEPREFIX is unset, so DosDevice then does nothing and ok() stays
// false.
std::string PrefixDir() {
  auto prefix = drxtest::GetEnv("WINEPREFIX");
  return prefix ? *prefix : std::string();
}

}  // namespace

drxtest::RunResult Rawcopy(const std::vector<std::string>& args, const std::string& cwd) {
  drxtest::RunSpec launch;
  launch.program = drxtest::Program("rawcopy");
  launch.args = args;
  launch.cwd = cwd;
  return drxtest::Run(launch);
}

std::wstring Wide(const std::string& ansi) {
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
  // n includes the terminating null. The buffer holds at least one character so the resize below
  // never underflows; a failed conversion yields an empty string.
  std::wstring w(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

std::string Ansi(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // Same sizing as Wide: the null counted in n is dropped afterwards.
  std::string a(n > 0 ? n : 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &a[0], n, nullptr, nullptr);
  a.resize(a.size() - 1);
  return a;
}

drxtest::RunResult RawcopyWide(const std::vector<std::wstring>& args) {
  drxtest::RunResult result;
  std::wstring cmd = L"\"" + Wide(drxtest::Program("rawcopy")) + L"\"";
  for (const std::wstring& a : args) cmd += L" \"" + a + L"\"";
  char folder[MAX_PATH], name[MAX_PATH];
  // Without a temporary file the default result is returned, with started never set.
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "rcw", 0, name) == 0) return result;
  // The output handle must be inheritable, and CreateProcessW passes TRUE for handle inheritance,
  // so the child writes into this file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  drxtest::Handle out(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                  0, nullptr));
  if (!out.valid()) return result;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out.get();
  si.hStdError = out.get();
  PROCESS_INFORMATION pi;
  if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    result.started = true;
    drxtest::Handle thread(pi.hThread);
    drxtest::Handle process(pi.hProcess);
    // The child gets 30 seconds. On timeout it is terminated and timed_out is set, while exit_code
    // keeps its default.
    if (WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.get(), &code);
      result.exit_code = code;
    } else {
      result.timed_out = true;
      TerminateProcess(process.get(), 0xDEAD);
    }
  } else {
    result.start_error = GetLastError();
  }
  // The handle is closed before the file is read back; the file is then deleted.
  out.reset();
  result.out = drxtest::ReadFile(name).value_or("");
  DeleteFileA(name);
  return result;
}

DosDevice::DosDevice(const std::string& link_name, const std::string& windows_target) {
  std::string prefix = PrefixDir();
  if (prefix.empty()) return;
  // link_ is set only once a prefix exists; the destructor skips its cleanup when link_ is empty.
  link_ = prefix + "/dosdevices/" + link_name;
  // A link that was there already is kept aside and put back afterwards.
  std::string saved = drxtest::ShellQuote(link_ + ".saved");
  // If moving the old link aside fails, ok_ stays false. link_ is already set, so the destructor
  // still removes the link and restores ".saved".
  if (drxtest::HostShell("if [ -L " + drxtest::ShellQuote(link_) + " ]; then mv -Tf " + drxtest::ShellQuote(link_) + " " + saved +
                "; fi") != 0) {
    return;
  }
  ok_ = Repoint(windows_target);
}

DosDevice::~DosDevice() {
  if (link_.empty()) return;
  std::string saved = drxtest::ShellQuote(link_ + ".saved");
  drxtest::HostShell("rm -f " + drxtest::ShellQuote(link_) + "; if [ -L " + saved + " ]; then mv -Tf " + saved + " " +
            drxtest::ShellQuote(link_) + "; fi");
}

bool DosDevice::Repoint(const std::string& windows_target) {
  std::string target = drxtest::HostPath(windows_target);
  if (target.empty() || link_.empty()) return false;
  // The link is built under ".new" and renamed over the real name. mv -T treats the destination as
  // a plain name rather than a folder to move into, so the swap is a single rename.
  std::string tmp = link_ + ".new";
  return drxtest::HostShell("ln -sfn " + drxtest::ShellQuote(target) + " " + drxtest::ShellQuote(tmp) + " && mv -Tf " +
                   drxtest::ShellQuote(tmp) + " " + drxtest::ShellQuote(link_)) == 0;
}

drxtest::RunResult RunWithoutConsole(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& input, DWORD timeout_ms) {
  // One folder is shared by every call, each call takes a unique file name, and the file is
  // deleted after the run.
  static drxtest::ScratchDir input_dir("stdin");
  std::string input_path = input_dir / drxtest::UniqueName("in");
  drxtest::WriteFile(input_path, input);
  drxtest::RunSpec run;
  run.program = program;
  run.args = args;
  run.stdin_file = input_path;
  run.console = drxtest::RunSpec::Console::kNone;
  run.merge_stderr = true;
  run.timeout_ms = timeout_ms;
  drxtest::RunResult r = drxtest::Run(run);
  DeleteFileA(input_path.c_str());
  return r;
}

// ------------------------------------------------------------ files

std::string ReadOrMissing(const std::string& path) { return drxtest::ReadFile(path).value_or("<missing>"); }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int Count(const std::string& s, const std::string& text) {
  int n = 0;
  // Each search resumes past the end of the last match, so matches never overlap: Count("aaaa",
  // "aa") is 2.
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  // The values repeat every 251 bytes. For example, seed 5 gives byte 246 the value 0, so 512-byte
  // sectors at different offsets hold different data.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
  return s;
}

uint64_t WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The two halves form one 64-bit FILETIME count; SetWriteTime splits it back the same way.
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool SetWriteTime(const std::string& path, uint64_t time) {
  drxtest::Handle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!h.valid()) return false;
  FILETIME ft{static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
  return SetFileTime(h.get(), nullptr, nullptr, &ft) != 0;
}

std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  common::FindHandle h(FindFirstFileA(drxtest::Join(dir, "*").c_str(), &data));
  if (!h.valid()) return names;
  do {
    // Folders, including "." and "..", are skipped. Names are upper-cased, then sorted, so the
    // comparisons ignore case.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string n = data.cFileName;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(n);
  } while (FindNextFileA(h.get(), &data));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rawcopy_test
