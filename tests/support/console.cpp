/*
 * Runs a program at a console that the test creates as a pseudo console, or that the program makes
 * for itself, and gives the test what it prints, what the console paints, and a way to type keys.
 * Reader threads copy each pipe into a string under a mutex, so Output, Painted and Seen take
 * snapshots while the program runs. Start picks StartPseudo or StartOwn by kind_, and every later
 * call branches on that kind. WaitForText and WaitExit poll the process handle and call Drain once
 * it has ended, which stops the readers so nothing left in a pipe is lost. For kOwn, each read or
 * batch of keys attaches the test to the program's console through WithConsole.
 */
#include "console.h"

#include <cstdlib>
#include <mutex>

#include "common/ansi_names.h"
#include "common/handle.h"

namespace drxtest {

namespace {

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);
// Attribute key under which StartPseudo puts the pseudo console handle into the child's thread
// attribute list.
const DWORD_PTR kPseudoConsoleAttribute = 0x00020016;

// Counts non-overlapping hits: each search resumes past the end of the last match, so "aa" occurs
// twice in "aaaa", not three times. Empty text counts as zero, because find("") would match at the
// same place forever.
int Count(const std::string& s, const std::string& text) {
  int n = 0;
  if (text.empty()) return 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

// Reads a pipe to its end on a thread of its own.
struct Reader {
  // Read end of the pipe; Main blocks on it until ReadFile fails or returns nothing.
  common::Handle pipe;
  common::Handle thread;
  // Guards data between Main appending to it and Snapshot copying it.
  std::mutex lock;
  std::string data;

  // Thread entry: appends each chunk until ReadFile fails, as it does once every write end is
  // closed or the read is cancelled by Stop.
  static DWORD WINAPI Main(LPVOID p) {
    auto* r = static_cast<Reader*>(p);
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(r->pipe.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
      std::lock_guard<std::mutex> g(r->lock);
      r->data.append(buf, got);
    }
    return 0;
  }
  // Main receives this pointer, so the Reader must stay where it is until Stop has waited for the
  // thread.
  void Start() { thread.reset(CreateThread(nullptr, 0, Main, this, 0, nullptr)); }
  std::string Snapshot() {
    std::lock_guard<std::mutex> g(lock);
    return data;
  }
  // Gives the thread five seconds to reach the pipe's end, then cancels its blocked ReadFile and
  // waits two more; the pipe is closed only after that wait. A second call finds no thread and an
  // empty pipe, so it does nothing.
  void Stop() {
    if (thread.valid()) {
      if (WaitForSingleObject(thread.get(), 5000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(thread.get());
        WaitForSingleObject(thread.get(), 2000);
      }
      thread.reset();
    }
    pipe.reset();
  }
};

// The characters of a console host's output without its control
// sequences; a cursor move right stands for as many blanks.
std::string TextWithoutSequences(const std::string& vt) {
  std::string text;
  for (size_t i = 0; i < vt.size(); i++) {
    if (vt[i] != '\x1b') {
      if (vt[i] != '\r') text += vt[i];
      continue;
    }
    // Without a closing BEL the whole rest of the input is dropped.
    if (i + 1 < vt.size() && vt[i + 1] == ']') {  // OSC, up to BEL
      size_t end = vt.find('\a', i);
      i = end == std::string::npos ? vt.size() : end;
      continue;
    }
    // A lone ESC, or ESC followed by anything but '[', drops only the ESC; the next character is
    // handled normally by the next pass.
    if (i + 1 >= vt.size() || vt[i + 1] != '[') continue;
    // CSI: parameter and intermediate bytes are skipped up to the final byte in 0x40..0x7E.
    size_t j = i + 2;
    while (j < vt.size() && !(vt[j] >= 0x40 && vt[j] <= 0x7e)) j++;
    // Only cursor-forward leaves text: ESC[5C gives five blanks, and ESC[C or ESC[0C gives one,
    // since atoi yields 0 for a missing count.
    if (j < vt.size() && vt[j] == 'C') {
      int n = atoi(vt.substr(i + 2, j - i - 2).c_str());
      text.append(n > 0 ? n : 1, ' ');
    }
    // The loop's i++ then steps past the final byte; a sequence cut off at the end just ends the
    // scan.
    i = j;
  }
  return text;
}

}  // namespace

struct Console::Impl {
  // Null for kOwn and after CloseConsole.
  void* console = nullptr;  // the pseudo console
  // Stays null for kOwn, so CloseConsole does nothing there.
  ClosePseudoConsoleFn close = nullptr;
  common::Handle keys;      // write end of the pseudo console's input
  common::Handle process;
  DWORD pid = 0;
  Reader out;               // kPseudo: the program's standard output and error
  Reader screen;            // kPseudo, kPseudoScreen: what the console paints
};

Console::Console() : impl_(new Impl) {}

// The program is ended first, with exit code 0xDEAD if it is still running, then the console and
// the key pipe are closed. The readers are stopped last, once the write ends of their pipes have
// gone, so their waits can return.
Console::~Console() {
  if (impl_->process.valid()) {
    if (WaitForSingleObject(impl_->process.get(), 0) != WAIT_OBJECT_0) TerminateProcess(impl_->process.get(), 0xDEAD);
    WaitForSingleObject(impl_->process.get(), 5000);
    impl_->process.reset();
  }
  CloseConsole();
  impl_->keys.reset();
  impl_->out.Stop();
  impl_->screen.Stop();
  delete impl_;
}

// console is cleared, so a second call (Drain, then the destructor) does nothing.
void Console::CloseConsole() {
  if (impl_->console && impl_->close) impl_->close(impl_->console);
  impl_->console = nullptr;
}

DWORD Console::pid() const { return impl_->pid; }

bool Console::Start(const std::string& program, const std::vector<std::string>& args) {
  RunSpec run;
  run.program = program;
  run.args = args;
  return Start(run, Kind::kPseudo);
}

// kind_ is set before starting, because StartPseudo reads it to decide whether the child gets a
// pipe for its standard handles.
bool Console::Start(const RunSpec& run, Kind kind) {
  kind_ = kind;
  return kind == Kind::kOwn ? StartOwn(run) : StartPseudo(run);
}

// Both pseudo console functions are looked up by name in kernel32; when either is missing, Start
// fails with a message. The console and its two pipes are made first, the screen reader is
// started, then the child is started with the console in its attribute list.
bool Console::StartPseudo(const RunSpec& run) {
  HMODULE k32 = GetModuleHandleA("kernel32.dll");
  auto create = reinterpret_cast<CreatePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "CreatePseudoConsole")));
  impl_->close = reinterpret_cast<ClosePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(k32, "ClosePseudoConsole")));
  if (!create || !impl_->close) {
    fprintf(stderr, "console: no pseudo consoles here\n");
    return false;
  }
  // The console host is a process of its own, which Wine may end while
  // still starting it on a loaded machine: a console that fails to come up
  // is made again, twice at most.
  for (int attempt = 1;; attempt++) {
    HANDLE keys_r, keys_w, screen_r, screen_w;
    // keys_r is the console's input and screen_w its output. After the host has them, the local
    // copies close when this iteration ends, and only keys_write and screen_read are kept.
    if (!CreatePipe(&keys_r, &keys_w, nullptr, 0)) return false;
    common::Handle keys_read(keys_r), keys_write(keys_w);
    if (!CreatePipe(&screen_r, &screen_w, nullptr, 0)) return false;
    common::Handle screen_read(screen_r), screen_write(screen_w);
    // A 120 by 40 console; on failure the pipes of this attempt are closed and fresh ones are made
    // for the next.
    HRESULT made = create(COORD{120, 40}, keys_r, screen_w, 0, &impl_->console);
    if (SUCCEEDED(made)) {
      impl_->keys = std::move(keys_write);
      impl_->screen.pipe = std::move(screen_read);
      break;
    }
    fprintf(stderr, "console: no pseudo console (0x%08lx)%s\n", static_cast<unsigned long>(made),
            attempt < 3 ? ", trying again" : "");
    if (attempt == 3) return false;
  }
  // Started before the child exists, so the host's output is read from its first byte.
  impl_->screen.Start();

  // kPseudo: standard output and error go to a pipe of their own.
  common::Handle out_write;
  if (kind_ == Kind::kPseudo) {
    // Inheritable, because the child gets the write end as its standard output and error; the read
    // end is then made non-inheritable so only the write end reaches the child.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out_r, out_w;
    if (!CreatePipe(&out_r, &out_w, &sa, 0)) return false;
    out_write.reset(out_w);
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    impl_->out.pipe.reset(out_r);
  }

  // The first call only reports the size needed for one attribute; the second fills the buffer.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_mem(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_mem.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  // The console handle value itself is the attribute's data, with the size of a pointer.
  UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, impl_->console, sizeof impl_->console, nullptr,
                            nullptr);
  STARTUPINFOEXA si{};
  si.StartupInfo.cb = sizeof si;
  if (kind_ == Kind::kPseudo) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nullptr;
    si.StartupInfo.hStdOutput = out_write.get();
    si.StartupInfo.hStdError = out_write.get();
  }
  si.lpAttributeList = list;
  std::string cmd = CommandLine(run);
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  std::string env = run.env.empty() ? std::string() : EnvironmentBlock(run.env);
  PROCESS_INFORMATION pi{};
  // Handles are inherited only when out_write exists, that is, for kPseudo.
  BOOL ok = StartProcess(run.application_name.empty() ? nullptr : run.application_name.c_str(), buf.data(), nullptr,
                         nullptr, out_write.valid(), EXTENDED_STARTUPINFO_PRESENT, env.empty() ? nullptr : env.data(),
                         run.cwd.empty() ? nullptr : run.cwd.c_str(), &si.StartupInfo, &pi);
  // Kept at once, before DeleteProcThreadAttributeList can change the last error.
  DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(list);
  // Dropping the parent's copy of the write end lets the out reader see the pipe end once the
  // child's copies are gone.
  out_write.reset();
  if (!ok) {
    fprintf(stderr, "console: cannot start %s: error %lu\n", buf.data(), static_cast<unsigned long>(start_error));
    return false;
  }
  common::ProcessHandles started(pi);
  impl_->process = std::move(started.process);
  impl_->pid = pi.dwProcessId;
  // Only kPseudo has an out pipe.
  if (impl_->out.pipe.valid()) impl_->out.Start();
  return true;
}

// The child starts with no console, plus the caller's creation flags. Handles are inherited only
// when stdout_file is given, and then standard output and error both go to that file, created
// afresh.
bool Console::StartOwn(const RunSpec& run) {
  std::string env = run.env.empty() ? std::string() : EnvironmentBlock(run.env);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  common::Handle out;
  if (run.stdout_file) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    out.reset(CreateFileA(run.stdout_file->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                          CREATE_ALWAYS, 0, nullptr));
    if (!out.valid()) {
      fprintf(stderr, "console: cannot make %s: error %lu\n", run.stdout_file->c_str(),
              static_cast<unsigned long>(GetLastError()));
      return false;
    }
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out.get();
  }
  std::string cmd = CommandLine(run);
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  PROCESS_INFORMATION pi{};
  if (!StartProcess(run.application_name.empty() ? nullptr : run.application_name.c_str(), buf.data(), nullptr,
                    nullptr, out.valid(), DETACHED_PROCESS | run.creation_flags, env.empty() ? nullptr : env.data(),
                    run.cwd.empty() ? nullptr : run.cwd.c_str(), &si, &pi)) {
    fprintf(stderr, "console: cannot start %s: error %lu\n", buf.data(), static_cast<unsigned long>(GetLastError()));
    return false;
  }
  common::ProcessHandles started(pi);
  impl_->process = std::move(started.process);
  impl_->pid = pi.dwProcessId;
  return true;
}

// The test gives up its own console before attaching to the program's, and frees that one again
// after f; the test then has no console. The standard handles are saved and put back around this.
// When the attach fails, as when the program has no console yet or has ended, f does not run and
// the result is false.
template <class F>
bool Console::WithConsole(F f) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  bool ok = AttachConsole(impl_->pid) != 0;
  if (ok) {
    f();
    FreeConsole();
  }
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  return ok;
}

// CR before LF is dropped; a lone CR stays.
std::string Console::Output() { return Lf(impl_->out.Snapshot()); }

std::string Console::Painted() { return TextWithoutSequences(impl_->screen.Snapshot()); }

std::string Console::Seen() {
  switch (kind_) {
    case Kind::kPseudo: return Output();
    case Kind::kPseudoScreen: return Painted();
    case Kind::kOwn: return Screen();
  }
  return std::string();
}

// Reads rows 0 through the cursor row, each the buffer's width; trailing blanks and NULs are cut,
// and rows are joined with "\n", with none after the last. last_screen_ changes only on a
// non-empty read, so it still holds the final screen after the console is gone.
std::string Console::Screen() {
  if (kind_ != Kind::kOwn) return std::string();
  std::string screen;
  WithConsole([&] {
    common::Handle con(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!con.valid()) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con.get(), &info)) return;
    SHORT width = info.dwSize.X;
    // Rows below the cursor are never read.
    SHORT last = info.dwCursorPosition.Y;
    std::vector<wchar_t> row(width);
    for (SHORT y = 0; y <= last; ++y) {
      DWORD got = 0;
      // A failed read leaves got at 0 and gives an empty row.
      ReadConsoleOutputCharacterW(con.get(), row.data(), width, COORD{0, y}, &got);
      std::wstring w(row.data(), got);
      while (!w.empty() && (w.back() == L' ' || w.back() == 0)) w.pop_back();
      screen += common::Utf8FromWide(w) + (y < last ? "\n" : "");
    }
  });
  if (!screen.empty()) last_screen_ = screen;
  return screen;
}

std::string Console::Title() {
  if (kind_ != Kind::kOwn) return std::string();
  // Zero-filled, so a failed attach leaves an empty title.
  char title[1024] = {0};
  WithConsole([&] { GetConsoleTitleA(title, sizeof title); });
  return title;
}

// Polls every 10 ms, or every 50 ms for kOwn, where each look attaches to the console. The end is
// checked before counting, so text printed just before the end is still found once Drain has
// collected it. After that the loop stops instead of waiting out the timeout. The DWORD
// subtraction stays right across GetTickCount's wraparound.
bool Console::WaitForText(const std::string& text, int count, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    bool ended = !impl_->process.valid() || WaitForSingleObject(impl_->process.get(), 0) == WAIT_OBJECT_0;
    // Ended: whatever it printed is in the pipe already or on its way.
    if (ended) Drain();
    if (Count(Seen(), text) >= count) return true;
    if (ended || GetTickCount() - start > timeout_ms) return false;
    Sleep(kind_ == Kind::kOwn ? 50 : 10);
  }
}

bool Console::Type(const std::string& keys) {
  // Pseudo consoles get the bytes raw on their input pipe, with each '\n' turned into '\r' so it
  // reads as Enter; true only when every byte is written.
  if (kind_ != Kind::kOwn) {
    std::string bytes = keys;
    for (char& c : bytes) {
      if (c == '\n') c = '\r';
    }
    DWORD n = 0;
    return ::WriteFile(impl_->keys.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
           n == bytes.size();
  }
  // kOwn: each character becomes a key-down and a key-up record, with no control key state. The
  // virtual key is the low byte of VkKeyScanW, and '\n' or '\r' becomes VK_RETURN carrying '\r'.
  std::wstring w = common::WideFromUtf8(keys);
  bool written = false;
  bool attached = WithConsole([&] {
    common::Handle con(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!con.valid()) return;
    std::vector<INPUT_RECORD> records;
    for (wchar_t c : w) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.wRepeatCount = 1;
      if (c == L'\n' || c == L'\r') {
        r.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        r.Event.KeyEvent.uChar.UnicodeChar = L'\r';
      } else {
        r.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(VkKeyScanW(c) & 0xFF);
        r.Event.KeyEvent.uChar.UnicodeChar = c;
      }
      r.Event.KeyEvent.bKeyDown = TRUE;
      records.push_back(r);
      r.Event.KeyEvent.bKeyDown = FALSE;
      records.push_back(r);
    }
    DWORD done = 0;
    written = WriteConsoleInputW(con.get(), records.data(), static_cast<DWORD>(records.size()), &done) != 0;
  });
  return attached && written;
}

// nullopt at once when nothing was started. For kOwn the wait wakes every 100 ms to read the
// screen, so last_screen_ holds the last screen before the console went away. At the end the code
// is kept for exit_code() and Drain collects what is left.
std::optional<uint32_t> Console::WaitExit(DWORD timeout_ms) {
  if (!impl_->process.valid()) return std::nullopt;
  DWORD start = GetTickCount();
  // kOwn keeps a copy of the screen while the console still exists.
  while (WaitForSingleObject(impl_->process.get(), kind_ == Kind::kOwn ? 100 : 10) == WAIT_TIMEOUT) {
    if (kind_ == Kind::kOwn) Screen();
    if (GetTickCount() - start > timeout_ms) return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.get(), &code);
  exit_code_ = code;
  Drain();
  return code;
}

// kPseudo: stopping the out reader waits for the rest of the output. kPseudoScreen: after a pause
// for the host to paint, closing the console ends its output pipe, so the screen reader's wait
// returns. A second Drain finds no console and no reader thread.
void Console::Drain() {
  if (kind_ == Kind::kPseudo) impl_->out.Stop();
  if (kind_ == Kind::kPseudoScreen && impl_->console) {
    // The host paints what is left, then ends with its console; its
    // output pipe ends with it.
    Sleep(100);
    CloseConsole();
    impl_->screen.Stop();
  }
}

// The code is kept only in exit_code_; false on timeout or when nothing was started.
bool Console::Finish(DWORD timeout_ms) { return WaitExit(timeout_ms).has_value(); }

}  // namespace drxtest
