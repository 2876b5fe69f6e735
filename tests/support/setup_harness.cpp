/*
 * Drives programs under test in three ways: by exact command line, through their message boxes,
 * and through a console the program makes for itself. RunExact only fills a RunSpec and hands it
 * to Run. FindMessageBoxes walks the top-level windows with CollectBox and keeps the visible
 * dialog-class windows of one process; WaitForMessageBox polls it. ConsoleSession::Start launches
 * a detached process, optionally with a merged environment and an output file. Screen, Title and
 * Type all go through WithConsole, which swaps the caller's console for the child's and restores
 * the standard handles. WaitExit keeps reading the screen so that last_screen_ holds the final
 * contents.
 */
#include "setup_harness.h"

#include <algorithm>

namespace drxtest {

namespace {

// The first call measures the UTF-8 length and the second fills the string; the empty case returns
// early so the measuring call never gets a length of zero.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

struct BoxSearch {
  DWORD pid;
  std::vector<MessageBoxInfo>* out;
};

// Always returns TRUE, so EnumWindows visits every top-level window; windows of other processes,
// windows of another class and hidden windows are skipped.
BOOL CALLBACK CollectBox(HWND w, LPARAM lp) {
  auto* search = reinterpret_cast<BoxSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != search->pid) return TRUE;
  wchar_t cls[64] = {0};
  GetClassNameW(w, cls, 64);
  if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  MessageBoxInfo box;
  box.window = w;
  wchar_t buf[4096] = {0};
  GetWindowTextW(w, buf, 4096);
  box.caption = Utf8(buf);
  // Cleared so that a failed read of the text item leaves the text empty rather than repeating the
  // caption.
  buf[0] = 0;
  // The box's text is read from its dialog item with ID 0xFFFF.
  GetDlgItemTextW(w, 0xFFFF, buf, 4096);
  box.text = Utf8(buf);
  search->out->push_back(box);
  return TRUE;
}

}  // namespace

RunResult RunExact(const std::string& command_line,
                   const std::map<std::string, std::optional<std::string>>& env, const std::string& cwd,
                   std::optional<std::string> stdin_data, DWORD timeout_ms) {
  RunSpec launch;
  launch.raw_command_line = command_line;
  launch.env = env;
  launch.cwd = cwd;
  launch.stdin_data = std::move(stdin_data);
  launch.timeout_ms = timeout_ms;
  return Run(launch);
}

std::vector<MessageBoxInfo> FindMessageBoxes(DWORD pid) {
  std::vector<MessageBoxInfo> out;
  BoxSearch search{pid, &out};
  EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
  return out;
}

// A search runs before the time check, so a timeout of 0 still looks once. The unsigned
// subtraction stays right across a GetTickCount wrap: a start of 0xFFFFFF00 and a now of 0x100
// give 0x200 ms.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    std::vector<MessageBoxInfo> boxes = FindMessageBoxes(pid);
    if (!boxes.empty()) return boxes.front();
    if (GetTickCount() - start > timeout_ms) return std::nullopt;
    Sleep(50);
  }
}

// Posted, not sent, so this returns without waiting for the box to handle the click or close.
void PressButton(const MessageBoxInfo& box, int id) {
  PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Kills the program only while it still runs (a zero wait gives WAIT_TIMEOUT), then waits up to 5
// s for it to end.
ConsoleSession::~ConsoleSession() {
  if (process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 0xDEAD);
    WaitForSingleObject(process_.get(), 5000);
  }
}

bool ConsoleSession::Start(const std::string& command_line,
                           const std::map<std::string, std::optional<std::string>>& env,
                           const std::string& cwd, const std::string& output_file) {
  // An empty block passes nullptr, so the child inherits this process's environment unchanged.
  std::string block;
  if (!env.empty()) {
    std::map<std::string, std::string> vars;
    LPCH all = GetEnvironmentStringsA();
    std::vector<std::string> entries;
    for (LPCH p = all; *p; p += strlen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsA(all);
    std::vector<std::string> kept;
    for (const std::string& e : entries) {
      // The search starts at index 1 so that entries whose name begins with '=' keep that '=' in
      // their name.
      size_t eq = e.find('=', 1);
      std::string name = eq == std::string::npos ? e : e.substr(0, eq);
      bool changed = false;
      // Matching ignores case: with env {"PATH": "x", "TMP": nullopt}, an inherited "Path=..." and
      // "TMP=..." are both dropped, and only "PATH=x" is added back.
      for (const auto& kv : env) changed |= _stricmp(kv.first.c_str(), name.c_str()) == 0;
      if (!changed) kept.push_back(e);
    }
    for (const auto& kv : env) {
      if (kv.second) kept.push_back(kv.first + "=" + *kv.second);
    }
    std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
      return _stricmp(a.c_str(), b.c_str()) < 0;
    });
    // Each entry ends with its own NUL, and one more NUL ends the block.
    for (const std::string& e : kept) block += e + '\0';
    block += '\0';
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  Handle out;
  if (!output_file.empty()) {
    // The handle is inheritable, and handles are inherited only when an output file is given (the
    // out.valid() argument).
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    out.reset(CreateFileA(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                          0, nullptr));
    if (!out.valid()) return false;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out.get();
  }
  PROCESS_INFORMATION pi{};
  // The command line goes in as a writable, NUL-terminated copy, not as command_line's own buffer.
  std::vector<char> cmd(command_line.begin(), command_line.end());
  cmd.push_back('\0');
  // DETACHED_PROCESS gives the child no console to inherit, so it must allocate one of its own.
  if (!drxtest::StartProcess(nullptr, cmd.data(), nullptr, nullptr, out.valid(), DETACHED_PROCESS,
                      block.empty() ? nullptr : block.data(), cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    return false;
  }
  // The thread handle is not needed; the process handle is now owned by process_ and closed with
  // it.
  CloseHandle(pi.hThread);
  process_.reset(pi.hProcess);
  pid_ = pi.dwProcessId;
  return true;
}

// A process has at most one console, so the caller's console is freed before attaching to the
// child's. When attaching fails, for example because the child has no console yet, f does not run
// and the result is false. The saved standard handles are put back in every case.
template <class F>
bool ConsoleSession::WithConsole(F f) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  bool ok = AttachConsole(pid_) != 0;
  if (ok) {
    f();
    FreeConsole();
  }
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  return ok;
}

// Only rows 0 through the cursor's row are read, so blank rows below the cursor never appear.
// Trailing spaces and NULs are cut from each row, and no newline follows the last row.
std::string ConsoleSession::Screen() {
  std::string screen;
  WithConsole([&] {
    HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (con == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(con, &info)) {
      SHORT width = info.dwSize.X;
      SHORT last = info.dwCursorPosition.Y;
      std::vector<std::string> rows;
      std::vector<wchar_t> row(width);
      for (SHORT y = 0; y <= last; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(con, row.data(), width, COORD{0, y}, &got);
        std::wstring w(row.data(), got);
        while (!w.empty() && (w.back() == L' ' || w.back() == 0)) w.pop_back();
        rows.push_back(Utf8(w));
      }
      for (size_t i = 0; i < rows.size(); ++i) screen += rows[i] + (i + 1 < rows.size() ? "\n" : "");
    }
    CloseHandle(con);
  });
  // Only a non-empty read replaces last_screen_, so a read after the console is gone keeps the
  // earlier copy.
  if (!screen.empty()) last_screen_ = screen;
  return screen;
}

std::string ConsoleSession::Title() {
  // Zero-filled so that a failed attach or read returns an empty title.
  char title[1024] = {0};
  WithConsole([&] { GetConsoleTitleA(title, sizeof title); });
  return title;
}

bool ConsoleSession::WaitForText(const std::string& text, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    // Whether the process ended is taken before the screen is read, so output written just before
    // the end is still searched once before returning false.
    bool ended = WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    if (Screen().find(text) != std::string::npos) return true;
    if (ended || GetTickCount() - start > timeout_ms) return false;
    Sleep(50);
  }
}

bool ConsoleSession::Type(const std::string& text) {
  std::wstring w = Wide(text);
  bool written = false;
  bool ok = WithConsole([&] {
    HANDLE con = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (con == INVALID_HANDLE_VALUE) return;
    std::vector<INPUT_RECORD> records;
    // Each character becomes a key-down record followed by an identical key-up record. The low
    // byte of VkKeyScanW's result is the virtual-key code.
    for (wchar_t c : w) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.wRepeatCount = 1;
      if (c == L'\n') {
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
    written = WriteConsoleInputW(con, records.data(), static_cast<DWORD>(records.size()), &done) != 0;
    CloseHandle(con);
  });
  // True only when the attach worked and WriteConsoleInputW succeeded.
  return ok && written;
}

std::optional<uint32_t> ConsoleSession::WaitExit(DWORD timeout_ms) {
  // Without a started process there is nothing to wait for.
  if (!process_.valid()) return std::nullopt;
  DWORD start = GetTickCount();
  // Keep a copy of the screen while the console still exists.
  while (WaitForSingleObject(process_.get(), 100) == WAIT_TIMEOUT) {
    Screen();
    if (GetTickCount() - start > timeout_ms) return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

}  // namespace drxtest
