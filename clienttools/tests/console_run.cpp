#include "console_run.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace clienttest {
namespace {

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);
const DWORD_PTR kPseudoConsoleAttribute = 0x00020016;

// Collects what a pipe delivers, on a thread of its own.
class Drain {
 public:
  explicit Drain(HANDLE pipe) : pipe_(pipe) { thread_.reset(CreateThread(nullptr, 0, Main, this, 0, nullptr)); }
  ~Drain() { Finish(); }
  std::string Text() {
    std::lock_guard<std::mutex> g(lock_);
    return data_;
  }
  void Finish() {
    if (!thread_.valid()) return;
    if (WaitForSingleObject(thread_.get(), 5000) != WAIT_OBJECT_0) {
      CancelSynchronousIo(thread_.get());
      WaitForSingleObject(thread_.get(), 2000);
    }
    thread_.reset();
  }

 private:
  static DWORD WINAPI Main(LPVOID p) {
    auto* d = static_cast<Drain*>(p);
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(d->pipe_.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> g(d->lock_);
      d->data_.append(buf, got);
    }
    return 0;
  }
  drxtest::Handle pipe_;
  drxtest::Handle thread_;
  std::mutex lock_;
  std::string data_;
};

// The characters of the console host's output, without its control
// sequences; a cursor move right stands for as many blanks.
std::string ScreenText(const std::string& vt) {
  std::string text;
  for (size_t i = 0; i < vt.size(); i++) {
    if (vt[i] != '\x1b') {
      if (vt[i] != '\r') text += vt[i];
      continue;
    }
    if (i + 1 < vt.size() && vt[i + 1] == ']') {  // OSC, up to BEL
      size_t end = vt.find('\a', i);
      i = end == std::string::npos ? vt.size() : end;
      continue;
    }
    if (i + 1 >= vt.size() || vt[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < vt.size() && !(vt[j] >= 0x40 && vt[j] <= 0x7e)) j++;
    if (j < vt.size() && vt[j] == 'C') {
      int n = atoi(vt.substr(i + 2, j - i - 2).c_str());
      text.append(n > 0 ? n : 1, ' ');
    }
    i = j;
  }
  return text;
}

}  // namespace

ConsoleRunResult RunInConsole(const drxtest::RunSpec& request, const std::string& wait_for, const std::string& keys) {
  ConsoleRunResult r;
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  auto create = reinterpret_cast<CreatePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "CreatePseudoConsole")));
  auto close = reinterpret_cast<ClosePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "ClosePseudoConsole")));
  if (!create || !close) return r;

  drxtest::Handle keys_pipe, screen_pipe;
  void* console = nullptr;
  // Wine may end the console host while still starting it: try again.
  for (int attempt = 1;; attempt++) {
    drxtest::Handle keys_r, screen_w;
    if (!CreatePipe(keys_r.receive(), keys_pipe.receive(), nullptr, 0)) return r;
    if (!CreatePipe(screen_pipe.receive(), screen_w.receive(), nullptr, 0)) return r;
    if (SUCCEEDED(create(COORD{120, 40}, keys_r.get(), screen_w.get(), 0, &console))) break;
    if (attempt == 3) return r;
  }
  Drain screen(screen_pipe.release());

  // The console's command interpreter redirects the two output streams to
  // files, as a person at the console would; standard input stays the
  // console.
  drxtest::ScratchDir files("console");
  const std::string out_path = files / "out.txt", err_path = files / "err.txt";
  std::string cmd = "cmd.exe /s /c \"" + drxtest::CommandLine(request) + " <CON >\"" + out_path + "\" 2>\"" + err_path + "\"\"";

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_mem(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_mem.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, console, sizeof console, nullptr, nullptr);
  STARTUPINFOEXA si{};
  si.StartupInfo.cb = sizeof si;
  si.lpAttributeList = list;
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  std::string env = request.env.empty() ? std::string() : drxtest::EnvironmentBlock(request.env);
  PROCESS_INFORMATION pi{};
  BOOL ok = drxtest::StartProcess(nullptr, buf.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                                  env.empty() ? nullptr : env.data(), request.cwd.empty() ? nullptr : request.cwd.c_str(),
                                  &si.StartupInfo, &pi);
  r.run.start_error = ok ? 0 : GetLastError();
  DeleteProcThreadAttributeList(list);
  if (ok) {
    r.run.started = true;
    r.run.pid = pi.dwProcessId;
    drxtest::Handle process(pi.hProcess), thread(pi.hThread);
    for (DWORD waited = 0; waited < request.timeout_ms; waited += 20) {
      if (ScreenText(screen.Text()).find(wait_for) != std::string::npos) {
        r.saw_text = true;
        break;
      }
      if (WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0) break;
    }
    DWORD n = 0;
    ::WriteFile(keys_pipe.get(), keys.data(), static_cast<DWORD>(keys.size()), &n, nullptr);
    if (WaitForSingleObject(process.get(), request.timeout_ms) != WAIT_OBJECT_0) {
      r.run.timed_out = true;
      TerminateProcess(process.get(), 0xDEAD);
      WaitForSingleObject(process.get(), 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    r.run.exit_code = r.run.timed_out ? 0xDEAD : code;
  }
  r.run.out = drxtest::ReadFile(out_path).value_or("<missing>");
  r.run.err = drxtest::ReadFile(err_path).value_or("<missing>");
  Sleep(100);  // the host paints what is left
  close(console);
  screen.Finish();
  r.screen = ScreenText(screen.Text());
  return r;
}

}  // namespace clienttest
