#include "rawcopy_harness.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace rawcopy_test {

namespace {

// A writable command line: the program and its arguments, quoted.
std::vector<char> CommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = drxtest::QuoteArg(program);
  for (const auto& a : args) cmd += " " + drxtest::QuoteArg(a);
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  return buf;
}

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
  std::wstring w(n > 0 ? n : 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &w[0], n);
  w.resize(w.size() - 1);
  return w;
}

std::string Ansi(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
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
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "rcw", 0, name) == 0) return result;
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
  out.reset();
  result.out = drxtest::ReadFile(name).value_or("");
  DeleteFileA(name);
  return result;
}

DosDevice::DosDevice(const std::string& link_name, const std::string& windows_target) {
  std::string prefix = PrefixDir();
  if (prefix.empty()) return;
  link_ = prefix + "/dosdevices/" + link_name;
  // A link that was there already is kept aside and put back afterwards.
  std::string saved = drxtest::ShellQuote(link_ + ".saved");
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
  std::string tmp = link_ + ".new";
  return drxtest::HostShell("ln -sfn " + drxtest::ShellQuote(target) + " " + drxtest::ShellQuote(tmp) + " && mv -Tf " +
                   drxtest::ShellQuote(tmp) + " " + drxtest::ShellQuote(link_)) == 0;
}

// ------------------------------------------------------------ console

namespace {

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);
const DWORD_PTR kPseudoConsoleAttribute = 0x00020016;

struct Reader {
  HANDLE pipe = nullptr;
  HANDLE thread = nullptr;
  std::mutex lock;
  std::string data;

  static DWORD WINAPI Main(LPVOID p) {
    auto* r = static_cast<Reader*>(p);
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(r->pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> g(r->lock);
      r->data.append(buf, got);
    }
    return 0;
  }
  void Start() { thread = CreateThread(nullptr, 0, Main, this, 0, nullptr); }
  std::string Snapshot() {
    std::lock_guard<std::mutex> g(lock);
    return data;
  }
  void Stop() {
    if (thread) {
      if (WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(thread);
        WaitForSingleObject(thread, 2000);
      }
      CloseHandle(thread);
      thread = nullptr;
    }
    if (pipe) CloseHandle(pipe);
    pipe = nullptr;
  }
};

}  // namespace

struct ConsoleSession::Impl {
  void* console = nullptr;
  HANDLE keys = nullptr;  // write end of the console's input
  HANDLE process = nullptr;
  Reader out;             // the program's standard output
  Reader screen;          // what the console paints (drained, not checked)
  ClosePseudoConsoleFn close = nullptr;
};

ConsoleSession::ConsoleSession() : impl_(new Impl) {}

ConsoleSession::~ConsoleSession() {
  if (impl_->process) {
    if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) TerminateProcess(impl_->process, 0xDEAD);
    WaitForSingleObject(impl_->process, 5000);
    CloseHandle(impl_->process);
  }
  if (impl_->console && impl_->close) impl_->close(impl_->console);
  if (impl_->keys) CloseHandle(impl_->keys);
  impl_->out.Stop();
  impl_->screen.Stop();
  delete impl_;
}

bool ConsoleSession::Start(const std::string& program, const std::vector<std::string>& args) {
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  auto create = reinterpret_cast<CreatePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "CreatePseudoConsole")));
  impl_->close = reinterpret_cast<ClosePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "ClosePseudoConsole")));
  if (!create || !impl_->close) return false;

  HANDLE keys_r, keys_w, screen_r, screen_w;
  // The console host is a process of its own, which Wine may end while
  // still starting it on a loaded machine: a console that fails to come up
  // is made again, twice at most.
  for (int attempt = 1;; attempt++) {
    if (!CreatePipe(&keys_r, &keys_w, nullptr, 0)) return false;
    if (!CreatePipe(&screen_r, &screen_w, nullptr, 0)) return false;
    HRESULT made = create(COORD{120, 40}, keys_r, screen_w, 0, &impl_->console);
    CloseHandle(keys_r);
    CloseHandle(screen_w);
    if (SUCCEEDED(made)) break;
    CloseHandle(keys_w);
    CloseHandle(screen_r);
    fprintf(stderr, "console session: no pseudo console (0x%08lx)%s\n", static_cast<unsigned long>(made),
            attempt < 3 ? ", trying again" : "");
    if (attempt == 3) return false;
  }
  impl_->keys = keys_w;
  impl_->screen.pipe = screen_r;
  impl_->screen.Start();

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out_r, out_w;
  if (!CreatePipe(&out_r, &out_w, &sa, 0)) return false;
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  impl_->out.pipe = out_r;

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_mem(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_mem.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, impl_->console, sizeof impl_->console, nullptr,
                            nullptr);
  STARTUPINFOEXA si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nullptr;
  si.StartupInfo.hStdOutput = out_w;
  si.StartupInfo.hStdError = out_w;
  si.lpAttributeList = list;
  std::vector<char> buf = CommandLine(program, args);
  PROCESS_INFORMATION pi{};
  BOOL ok = drxtest::StartProcess(nullptr, buf.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                           nullptr, &si.StartupInfo, &pi);
  DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(list);
  CloseHandle(out_w);
  if (!ok) {
    fprintf(stderr, "console session: cannot start %s: error %lu\n", buf.data(), static_cast<unsigned long>(start_error));
    return false;
  }
  CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  impl_->out.Start();
  return true;
}

bool ConsoleSession::WaitForText(const std::string& text, int count, DWORD timeout_ms) {
  for (DWORD waited = 0;; waited += 10) {
    if (Count(Output(), text) >= count) return true;
    if (waited >= timeout_ms) return false;
    if (WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) {
      // Ended: whatever it printed is in the pipe already or on its way.
      impl_->out.Stop();
      return Count(Output(), text) >= count;
    }
    Sleep(10);
  }
}

void ConsoleSession::Type(const std::string& keys) {
  DWORD n = 0;
  ::WriteFile(impl_->keys, keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
}

bool ConsoleSession::Finish(DWORD timeout_ms) {
  if (WaitForSingleObject(impl_->process, timeout_ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(impl_->process, &code);
  exit_code_ = code;
  impl_->out.Stop();
  return true;
}

std::string ConsoleSession::Output() { return drxtest::Lf(impl_->out.Snapshot()); }

drxtest::RunResult RunWithoutConsole(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& input, DWORD timeout_ms) {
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
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
  return s;
}

uint64_t WriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool SetWriteTime(const std::string& path, uint64_t time) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME ft{static_cast<DWORD>(time & 0xFFFFFFFFu), static_cast<DWORD>(time >> 32)};
  BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  return ok != 0;
}

std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(drxtest::Join(dir, "*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string n = data.cFileName;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(n);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rawcopy_test
