/*
 * Serves fixed bytes to one client over a uniquely named pipe, runs a console program until its
 * prompt appears on standard error, and reads an argument string out of another process. PipePage
 * opens the pipe in its constructor and hands it to a thread running Serve; that thread alone
 * writes and closes it, and the destructor joins it. RunAtPrompt links the child to the test
 * through three anonymous pipes. RuntimeArgument finds msvcrt's __argv in the child at the same
 * offset from msvcrt's base that it has in this process.
 */
#include "pipe_page.h"

#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace clienttest {

PipePage::PipePage(const std::string& tag, std::string bytes, std::function<void(DWORD)> on_connect)
    : path_("\\\\.\\pipe\\" + drxtest::UniqueName(tag) + ".qsp"), bytes_(std::move(bytes)),
      on_connect_(std::move(on_connect)) {
  // Outbound only, one instance, 4096-byte buffers and the default timeout. A second client cannot
  // connect while the first holds the pipe.
  pipe_.reset(CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                               nullptr));
  // The thread starts only when the pipe was created, so an invalid pipe leaves nothing for the
  // destructor to join.
  if (pipe_.valid()) thread_ = std::thread([this] { Serve(); });
}

PipePage::~PipePage() {
  if (thread_.joinable()) {
    // A client that never came: connect to ourselves to end the wait.
    if (!served_) {
      // Opening the pipe completes ConnectNamedPipe in Serve, so the thread can return and the
      // join below does not wait forever. The handle closes at the end of this block.
      drxtest::Handle self(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    thread_.join();
  }
}

void PipePage::Serve() {
  // ERROR_PIPE_CONNECTED means the client connected between creation and this call, which still
  // counts as a connection.
  if (!ConnectNamedPipe(pipe_.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
  ULONG client = 0;
  // If the call fails, client stays 0 and on_connect gets 0.
  GetNamedPipeClientProcessId(pipe_.get(), &client);
  if (on_connect_) on_connect_(client);
  // Pieces of odd sizes, so that the reader's reads come back short.
  size_t done = 0;
  while (done < bytes_.size()) {
    size_t n = std::min<size_t>(1500, bytes_.size() - done);
    DWORD wrote = 0;
    if (!WriteFile(pipe_.get(), bytes_.data() + done, static_cast<DWORD>(n), &wrote, nullptr)) return;
    // The position moves by the count actually written, so a short write is resumed from where it
    // stopped.
    done += wrote;
    Sleep(5);
  }
  // Waits until the client has read what is buffered, so the close below does not cut off unread
  // bytes.
  FlushFileBuffers(pipe_.get());
  served_ = true;
  pipe_.reset();  // the reader's end of file
}

namespace {

// Loops until ReadFile fails or returns zero bytes, which happens once every writer of the pipe
// has closed it.
std::string ReadAll(HANDLE h) {
  std::string data;
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  return data;
}

}  // namespace

drxtest::RunResult RunAtPrompt(const drxtest::RunSpec& request, const std::string& prompt,
                               const std::function<void(DWORD)>& on_prompt, const std::string& answer) {
  drxtest::RunResult r;
  // The pipe handles are created inheritable. The lines after this make the test's own ends
  // non-inheritable, so the child gets only its ends and the test's close of in_w really ends the
  // child's input.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h1, h2;
  CreatePipe(&h1, &h2, &sa, 0);
  drxtest::Handle in_r(h1), in_w(h2);
  CreatePipe(&h1, &h2, &sa, 0);
  drxtest::Handle out_r(h1), out_w(h2);
  CreatePipe(&h1, &h2, &sa, 0);
  drxtest::Handle err_r(h1), err_w(h2);
  SetHandleInformation(in_w.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_r.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_r.get();
  si.hStdOutput = out_w.get();
  si.hStdError = err_w.get();
  std::string cmd = drxtest::CommandLine(request);
  // CreateProcess wants a writable, NUL-terminated command line, so the string is copied into a
  // buffer.
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  // An empty env makes the child inherit this process's environment, because nullptr is passed for
  // it.
  std::string env = request.env.empty() ? std::string() : drxtest::EnvironmentBlock(request.env);
  PROCESS_INFORMATION pi{};
  if (!drxtest::StartProcess(nullptr, buf.data(), nullptr, nullptr, TRUE, 0, env.empty() ? nullptr : env.data(),
                             request.cwd.empty() ? nullptr : request.cwd.c_str(), &si, &pi)) {
    r.start_error = GetLastError();
    return r;
  }
  r.started = true;
  r.pid = pi.dwProcessId;
  drxtest::Handle process(pi.hProcess), thread(pi.hThread);
  // The test closes its copies of the child's ends. Once the child exits, the reads below then see
  // end of file.
  in_r.reset();
  out_w.reset();
  err_w.reset();
  std::string err;
  char c;
  DWORD got = 0;
  while (err.find(prompt) == std::string::npos && ::ReadFile(err_r.get(), &c, 1, &got, nullptr) && got == 1) err += c;
  if (err.find(prompt) != std::string::npos && on_prompt) on_prompt(pi.dwProcessId);
  DWORD wrote = 0;
  ::WriteFile(in_w.get(), answer.data(), static_cast<DWORD>(answer.size()), &wrote, nullptr);
  in_w.reset();
  r.err = err + ReadAll(err_r.get());
  r.out = ReadAll(out_r.get());
  // The wait starts only after both streams have ended. A timeout terminates the child, and the
  // exit code is then reported as 0xDEAD whatever the process returned.
  if (WaitForSingleObject(process.get(), request.timeout_ms) != WAIT_OBJECT_0) {
    r.timed_out = true;
    TerminateProcess(process.get(), 0xDEAD);
    WaitForSingleObject(process.get(), 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  r.exit_code = r.timed_out ? 0xDEAD : code;
  return r;
}

std::optional<std::string> RuntimeArgument(DWORD pid, int index) {
  HMODULE crt = GetModuleHandleA("msvcrt.dll");
  // The address of __argv in this process's own msvcrt, when msvcrt is loaded here.
  auto* own = crt ? reinterpret_cast<char***>(GetProcAddress(crt, "__argv")) : nullptr;
  if (own == nullptr) return std::nullopt;
  // The variable lies at the same offset in the other process's runtime.
  drxtest::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
  if (!snap.valid()) return std::nullopt;
  MODULEENTRY32 m{};
  m.dwSize = sizeof m;
  BYTE* base = nullptr;
  // The module list is walked to the end, so the last entry named msvcrt.dll supplies the base.
  for (BOOL more = Module32First(snap.get(), &m); more; more = Module32Next(snap.get(), &m))
    if (_stricmp(m.szModule, "msvcrt.dll") == 0) base = m.modBaseAddr;
  if (base == nullptr) return std::nullopt;
  // If __argv lies 0x100 bytes past msvcrt's base here, it is read 0x100 bytes past the base found
  // in the other process.
  const BYTE* var = base + (reinterpret_cast<BYTE*>(own) - reinterpret_cast<BYTE*>(crt));
  drxtest::Handle process(OpenProcess(PROCESS_VM_READ, FALSE, pid));
  char** array = nullptr;
  char* arg = nullptr;
  SIZE_T got = 0;
  // Three reads in turn: the array pointer, then the entry at index, then the text of that entry.
  if (!process.valid() || !ReadProcessMemory(process.get(), var, &array, sizeof array, &got) || array == nullptr ||
      !ReadProcessMemory(process.get(), array + index, &arg, sizeof arg, &got) || arg == nullptr)
    return std::nullopt;
  std::string text;
  char c;
  while (text.size() < 4096 && ReadProcessMemory(process.get(), arg + text.size(), &c, 1, &got) && c != 0) text += c;
  return text;
}

}  // namespace clienttest
