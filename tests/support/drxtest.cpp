/*
 * Helpers for the tests: paths beside the test executable, whole-file reads and writes, folder
 * trees, line splitting, command lines, environment blocks, child processes with captured output,
 * and registry values put back after a test. Run goes through RunOnce, which connects pipes or
 * files to the child's standard handles. RunOnce starts the child through StartProcess, feeds and
 * drains those pipes on Worker threads, and waits with a timeout. Run repeats a child that died
 * during DLL setup, and StartProcess repeats CreateProcessA on ERROR_INTERNAL_ERROR. Process only
 * starts a program for the test to wait on or kill, and RegKeyFixture saves each value before its
 * first change, restoring them in its destructor.
 */
#include "drxtest.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/file_identity.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "host.h"

namespace drxtest {

namespace {

// A test executable's standard output is a pipe to CTest, which the C
// runtime buffers: a process that dies before exit would take every line
// it printed with it. Unbuffered, the log shows how far it came.
const bool kUnbufferedOutput = [] {
  // Runs during static initialisation, before main prints anything.
  setvbuf(stdout, nullptr, _IONBF, 0);
  return true;
}();

// Folder of the running executable; a name with no separator gives ".".
std::string ModuleDir() {
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string p(buf, n);
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Returns p unchanged when GetFullPathNameA fails, or when it reports a bigger buffer is needed.
std::string FullPath(const std::string& p) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return p;
  return std::string(buf, n);
}

// A worker thread made with CreateThread, so that a blocked read or write
// can be cancelled by its handle.
class Worker {
 public:
  template <class F>
  explicit Worker(F f) : fn_(new Fn<F>(std::move(f))) {
    thread_ = CreateThread(nullptr, 0, &Worker::Entry, fn_, 0, nullptr);
  }
  // Waits without limit; call Finish with a time first where the thread may block.
  ~Worker() { Finish(INFINITE); delete fn_; }
  // Waits up to ms, then cancels pending I/O and waits a little more.
  void Finish(DWORD ms) {
    if (!thread_) return;
    // After the time runs out, pending synchronous I/O is cancelled, and a thread still running
    // two seconds later is terminated.
    if (WaitForSingleObject(thread_, ms) != WAIT_OBJECT_0) {
      CancelSynchronousIo(thread_);
      if (WaitForSingleObject(thread_, 2000) != WAIT_OBJECT_0) TerminateThread(thread_, 1);
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }

 private:
  struct Base { virtual ~Base() = default; virtual void Run() = 0; };
  template <class F> struct Fn : Base { explicit Fn(F f) : f_(std::move(f)) {} void Run() override { f_(); } F f_; };
  static DWORD WINAPI Entry(LPVOID p) { static_cast<Base*>(p)->Run(); return 0; }
  Base* fn_;
  HANDLE thread_ = nullptr;
};

// Appends until ReadFile fails, as it does once every write end is closed or the read is
// cancelled.
void DrainInto(HANDLE h, std::string* data) {
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data->append(buf, got);
}

// Case-insensitive ordering of environment names, as Windows keeps them.
struct EnvLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  }
};

// Starts from this process's environment and applies changes: a value sets or replaces, nullopt
// removes. Names compare case-insensitively, so "path" replaces "Path" and keeps the spelling
// "Path". Entries beginning with '=' come first in their old order, then name=value entries sorted
// case-insensitively. Each entry ends with a NUL, plus one more at the end. Example: {"FOO": "1"}
// adds FOO=1 in its sorted place.
std::string BuildEnvironmentImpl(const std::map<std::string, std::optional<std::string>>& changes) {
  std::map<std::string, std::string, EnvLess> vars;
  std::vector<std::string> drive_vars;  // "=C:=C:\..." entries keep their place first
  LPCH block = GetEnvironmentStringsA();
  for (LPCH p = block; *p; p += strlen(p) + 1) {
    std::string entry(p);
    // A name beginning with '=' would split at that first '='; such entries are kept whole.
    if (entry[0] == '=') {
      drive_vars.push_back(entry);
      continue;
    }
    size_t eq = entry.find('=');
    // Entries without '=' are dropped.
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  FreeEnvironmentStringsA(block);
  for (const auto& [name, value] : changes) {
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  std::string out;
  for (const auto& d : drive_vars) { out += d; out.push_back('\0'); }
  for (const auto& [name, value] : vars) {
    out += name + "=" + value;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

// Makes UniqueName results differ within one process.
std::atomic<int> g_unique{0};

}  // namespace

// ---------------------------------------------------------------- paths

std::string TestDir() { return ModuleDir(); }
// bin is a sibling of the test folder.
std::string BinDir() { return FullPath(ModuleDir() + "\\..\\bin"); }
std::string Program(const std::string& name) {
  std::string n = name;
  // ".exe" is added unless the name already ends in it, in any case: "tool" becomes tool.exe, and
  // "tool.EXE" is kept as it is.
  if (n.size() < 4 || _stricmp(n.c_str() + n.size() - 4, ".exe") != 0) n += ".exe";
  return Join(BinDir(), n);
}
std::string TestProgram(const std::string& name) {
  std::string n = name;
  if (n.size() < 4 || _stricmp(n.c_str() + n.size() - 4, ".exe") != 0) n += ".exe";
  return Join(TestDir(), n);
}
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  bool a_sep = a.back() == '\\' || a.back() == '/';
  bool b_sep = b.front() == '\\' || b.front() == '/';
  if (a_sep && b_sep) return a + b.substr(1);
  if (a_sep || b_sep) return a + b;
  return a + "\\" + b;
}

// ---------------------------------------------------------------- files

bool WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces any existing file. Writes go in pieces of at most 1 MiB so each count fits a DWORD,
  // and a write of zero bytes counts as failure instead of looping.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(h, bytes.data() + done, want, &n, nullptr) || n == 0) { ok = false; break; }
    done += n;
  }
  CloseHandle(h);
  return ok;
}

std::optional<std::string> ReadFile(const std::string& path) {
  // Full sharing, so a file another process holds open can still be read. nullopt only when the
  // open fails; a read error part way returns what was read so far.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

bool FileExists(const std::string& path) {
  // A missing path is neither a file nor a folder.
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeDirs(const std::string& path) {
  if (path.empty() || DirExists(path)) return true;
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    if (!(parent.size() == 2 && parent[1] == ':') && !MakeDirs(parent)) return false;
  }
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// One folder's entries, then the folder, through the wide calls on the
// extended path: names the ANSI calls hand back as '?' and folders past
// MAX_PATH go as well. An entry that links elsewhere is left for the host
// (under Wine a Unix link to a file shows as a plain file, and deleting it
// deletes what it leads to). False when something stays.
bool RemoveTreeWide(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  common::FindHandle find(FindFirstFileW((path + L"\\*").c_str(), &fd));
  bool whole = true;
  if (find.valid()) {
    common::FolderLinks links(path);
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring entry = path + L"\\" + name;
      DWORD attrs = fd.dwFileAttributes;
      bool directory = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // Reparse points, and files that lead elsewhere, are left in place and make the result
      // false, but the walk goes on.
      if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) || (!directory && links.IsLinkElsewhere(name, attrs))) {
        whole = false;
        continue;
      }
      if (directory) {
        // The recursive call comes first, so the subtree is still tried once whole is already
        // false.
        whole = RemoveTreeWide(entry) && whole;
      } else {
        // A read-only file cannot be deleted, so its attributes are reset first.
        SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        whole = DeleteFileW(entry.c_str()) && whole;
      }
    } while (FindNextFileW(find.get(), &fd));
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return RemoveDirectoryW(path.c_str()) && whole;
}

}  // namespace

// Nothing at the path counts as removed. A plain file is deleted directly and a folder is walked
// with RemoveTreeWide. A link, or a folder that walk could not empty, goes to the host's rm -rf,
// and the result is whether the path is gone afterwards.
bool RemoveTree(const std::string& path) {
  std::wstring extended = common::ExtendedPath(path);
  if (extended.empty()) return false;
  DWORD attrs = GetFileAttributesW(extended.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return true;
  bool directory = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) || (!directory && common::IsLinkElsewhere(extended));
  if (!link && !directory) {
    SetFileAttributesW(extended.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(extended.c_str()) != 0;
  }
  if (!link && RemoveTreeWide(extended)) return true;
  // Links, and whatever Windows could not remove: the host removes them
  // and never follows a link.
  std::string host = HostPath(common::OrdinaryPath(extended));
  if (host.empty()) return false;
  HostShell("rm -rf " + ShellQuote(host));
  return GetFileAttributesW(extended.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Only CR directly before LF is dropped: "a\r\nb\rc" becomes "a\nb\rc".
std::string Lf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

// Splits at LF, cutting one CR before it; a trailing empty piece is not a line. So "a\n\nb\n"
// gives a, an empty line and b, while "" gives no lines.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A UniqueName folder under TestDir\scratch; anything left there is removed first, so the folder
// starts empty.
ScratchDir::ScratchDir(const std::string& tag) {
  std::string base = Join(TestDir(), "scratch");
  MakeDirs(base);
  path_ = Join(base, UniqueName(tag));
  RemoveTree(path_);
  MakeDirs(path_);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::string ScratchDir::Put(const std::string& rel, const std::string& bytes) const {
  std::string full = Join(path_, rel);
  // Parent folders are found from the last backslash only; a rel written with '/' gets no parent
  // folders made.
  size_t slash = full.find_last_of('\\');
  if (slash != std::string::npos) MakeDirs(full.substr(0, slash));
  WriteFile(full, bytes);
  return full;
}

// ------------------------------------------------------------- processes

std::string QuoteArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
      backslashes = 0;
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string CommandLine(const RunSpec& run) {
  // When set, raw_command_line is used as given and program and args are ignored.
  if (run.raw_command_line) return *run.raw_command_line;
  std::string cmd = QuoteArg(run.program);
  for (const auto& a : run.args) cmd += " " + QuoteArg(a);
  return cmd;
}

std::string EnvironmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
  return BuildEnvironmentImpl(changes);
}

namespace {

// kNone starts the child with no console and kHidden with a console but no window; kInherit adds
// no flag, so the child shares the caller's console.
DWORD ConsoleFlags(const RunSpec& run) {
  switch (run.console) {
    case RunSpec::Console::kNone: return DETACHED_PROCESS;
    case RunSpec::Console::kHidden: return CREATE_NO_WINDOW;
    case RunSpec::Console::kInherit: break;
  }
  return 0;
}

// Standard input as RunSpec says when it is no pipe: the file, else NUL.
HANDLE OpenInput(const RunSpec& run, SECURITY_ATTRIBUTES* sa) {
  // The handle is inheritable through sa, for the child's standard input.
  if (run.stdin_file) {
    return CreateFileA(run.stdin_file->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       sa, OPEN_EXISTING, 0, nullptr);
  }
  return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, sa, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// A process still running when the Process goes is terminated.
Process::~Process() { Kill(); }

// On failure the Process has no handle and start_error_ holds the error. Standard output and error
// are the test's own, and standard input is stdin_file or NUL. Only the process handle is kept;
// the thread handle is closed at once.
Process Process::Start(const RunSpec& run) {
  Process p;
  std::string cmd = CommandLine(run);
  std::vector<char> cmdbuf(cmd.begin(), cmd.end());
  cmdbuf.push_back('\0');
  std::string env;
  if (!run.env.empty()) env = EnvironmentBlock(run.env);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // The parent's copy closes when Start returns; the child keeps its inherited one.
  Handle in(OpenInput(run, &sa));
  if (!in.valid()) {
    p.start_error_ = GetLastError();
    return p;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (run.show_window) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = *run.show_window;
  }
  PROCESS_INFORMATION pi{};
  if (!StartProcess(run.application_name.empty() ? nullptr : run.application_name.c_str(), cmdbuf.data(),
                      nullptr, nullptr, TRUE, run.creation_flags | ConsoleFlags(run), env.empty() ? nullptr : env.data(),
                      run.cwd.empty() ? nullptr : run.cwd.c_str(), &si, &pi)) {
    p.start_error_ = GetLastError();
    return p;
  }
  CloseHandle(pi.hThread);
  p.process_.reset(pi.hProcess);
  p.pid_ = pi.dwProcessId;
  return p;
}

// False for a Process that never started, and on timeout.
bool Process::Wait(DWORD ms) const {
  return process_.valid() && WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0;
}

// 0 both when nothing was started and when the code cannot be read; a process still running gives
// STILL_ACTIVE.
uint32_t Process::ExitCode() const {
  DWORD code = 0;
  if (!process_.valid() || !GetExitCodeProcess(process_.get(), &code)) return 0;
  return code;
}

// A process that has ended is not terminated; either way the handle is released, so later Wait and
// ExitCode calls report nothing.
void Process::Kill() {
  if (!process_.valid()) return;
  if (!Wait(0)) {
    TerminateProcess(process_.get(), 0xDEAD);
    WaitForSingleObject(process_.get(), 5000);
  }
  process_.reset();
}

// Writes 4 KiB pieces until one fails or is short, then single bytes until those fail too, so the
// tail smaller than a piece is also used. The file stays on disk.
bool FillDisk(const std::string& path) {
  Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return false;
  std::string chunk(4096, 'x');
  DWORD written = 0;
  while (::WriteFile(f.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
         written == chunk.size()) {
  }
  while (::WriteFile(f.get(), "x", 1, &written, nullptr) && written == 1) {
  }
  return true;
}

// Up to three tries of CreateProcessA: only ERROR_INTERNAL_ERROR leads to another, and any other
// error returns at once. The last error is set again, so the caller's GetLastError sees the
// failure itself.
BOOL StartProcess(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process_attributes,
                  LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles, DWORD flags, LPVOID environment,
                  LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  for (int attempt = 1;; attempt++) {
    if (CreateProcessA(application, command_line, process_attributes, thread_attributes, inherit_handles, flags,
                       environment, directory, startup, info)) {
      return TRUE;
    }
    DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
      SetLastError(error);
      return FALSE;
    }
    fprintf(stderr, "drxtest: %s ended while being started; starting it again\n", command_line);
  }
}

namespace {

// Output goes to stdout_file when set, else to a pipe when capture is on, else to the test's own
// output. Standard error gets its own pipe only with capture and no merge_stderr, and merge_stderr
// sends it wherever output goes. Each pipe end that the parent keeps is made non-inheritable, so
// the child holds only its own ends.
RunResult RunOnce(const RunSpec& run) {
  RunResult r;
  std::string cmd = CommandLine(run);

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle out_r, out_w, err_r, err_w, in_r, in_w;
  HANDLE h1, h2;
  if (run.stdout_file) {
    out_w.reset(CreateFileA(run.stdout_file->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out_w.valid()) {
      r.start_error = GetLastError();
      return r;
    }
  } else if (run.capture) {
    CreatePipe(&h1, &h2, &sa, 0);
    out_r.reset(h1); out_w.reset(h2);
    SetHandleInformation(out_r.get(), HANDLE_FLAG_INHERIT, 0);
  }
  if (run.capture && !run.merge_stderr) {
    CreatePipe(&h1, &h2, &sa, 0);
    err_r.reset(h1); err_w.reset(h2);
    SetHandleInformation(err_r.get(), HANDLE_FLAG_INHERIT, 0);
  }
  // With stdin_data the child reads a pipe fed by a writer thread; otherwise it reads stdin_file
  // or NUL.
  if (run.stdin_data) {
    CreatePipe(&h1, &h2, &sa, 0);
    in_r.reset(h1); in_w.reset(h2);
    SetHandleInformation(in_w.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    in_r.reset(OpenInput(run, &sa));
    if (!in_r.valid()) {
      r.start_error = GetLastError();
      return r;
    }
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_r.get();
  si.hStdOutput = run.capture || run.stdout_file ? out_w.get() : GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = run.capture ? err_w.get() : GetStdHandle(STD_ERROR_HANDLE);
  if (run.merge_stderr) si.hStdError = si.hStdOutput;
  if (run.show_window) {
    si.dwFlags |= STARTF_USESHOWWINDOW;
    si.wShowWindow = *run.show_window;
  }

  std::string env;
  if (!run.env.empty()) env = EnvironmentBlock(run.env);
  std::vector<char> cmdbuf(cmd.begin(), cmd.end());
  cmdbuf.push_back('\0');
  PROCESS_INFORMATION pi{};
  BOOL ok = StartProcess(run.application_name.empty() ? nullptr : run.application_name.c_str(),
                           cmdbuf.data(), nullptr, nullptr, TRUE, run.creation_flags | ConsoleFlags(run),
                           env.empty() ? nullptr : env.data(),
                           run.cwd.empty() ? nullptr : run.cwd.c_str(), &si, &pi);
  if (!ok) {
    r.start_error = GetLastError();
    fprintf(stderr, "drxtest: cannot start %s: error %lu\n", cmd.c_str(), static_cast<unsigned long>(r.start_error));
    return r;
  }
  r.started = true;
  r.pid = pi.dwProcessId;
  // Both handles are closed when RunOnce returns.
  Handle process(pi.hProcess), thread(pi.hThread);
  // Our copies of the child's ends must go, or the readers never see the end.
  out_w.reset();
  err_w.reset();
  in_r.reset();

  std::string out_data, err_data;
  std::unique_ptr<Worker> out_reader, err_reader, writer;
  if (run.capture) {
    HANDLE o = out_r.get(), e = err_r.get();
    // Each stream has its own reader thread, so one full pipe cannot stall the child while the
    // other is read. The strings outlive the threads because Finish ends them before the strings
    // are moved out.
    if (o) out_reader = std::make_unique<Worker>([o, &out_data] { DrainInto(o, &out_data); });
    if (e) err_reader = std::make_unique<Worker>([e, &err_data] { DrainInto(e, &err_data); });
  }
  if (run.stdin_data) {
    HANDLE w = in_w.get();
    const std::string* data = &*run.stdin_data;
    // data points into run, which outlives the writer; a failed write, as when the child closes
    // its input, stops it.
    writer = std::make_unique<Worker>([w, data] {
      size_t done = 0;
      while (done < data->size()) {
        DWORD n = 0;
        if (!::WriteFile(w, data->data() + done, static_cast<DWORD>(data->size() - done), &n, nullptr)) break;
        done += n;
      }
    });
  }

  // On timeout the child is terminated, so the exit code read next is 0xDEAD.
  if (WaitForSingleObject(process.get(), run.timeout_ms) != WAIT_OBJECT_0) {
    r.timed_out = true;
    TerminateProcess(process.get(), 0xDEAD);
    WaitForSingleObject(process.get(), 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  r.exit_code = code;
  // A child that never read all its input leaves the writer blocked, and a
  // grandchild may still hold the output pipes: wait a little, then cancel.
  if (writer) writer->Finish(2000);
  // Closed only after the writer has finished or been cancelled, since the writer uses this
  // handle.
  in_w.reset();
  // A timed-out run waits one second for the readers, a normal one ten.
  if (out_reader) out_reader->Finish(r.timed_out ? 1000 : 10000);
  if (err_reader) err_reader->Finish(r.timed_out ? 1000 : 10000);
  r.out = std::move(out_data);
  r.err = std::move(err_data);
  return r;
}

}  // namespace

RunResult Run(const RunSpec& run) {
  // A heavily loaded Wine now and then ends a new process while its DLLs
  // are still being set up (STATUS_DLL_INIT_FAILED), before any of the
  // program's code has run: nothing was read, written or changed, and the
  // run is made again, twice at most. A program whose own library fails
  // that way fails every time and is reported as it is.
  constexpr DWORD kDllInitFailed = 0xC0000142;
  for (int attempt = 1;; ++attempt) {
    RunResult r = RunOnce(run);
    // Any run that did not start, timed out, printed anything or ended with another code is
    // returned at once.
    if (!r.started || r.timed_out || r.exit_code != kDllInitFailed || !r.out.empty() || !r.err.empty() ||
        attempt == 3) {
      return r;
    }
    fprintf(stderr, "drxtest: %s ended while Wine set it up (0x%lx), attempt %d\n", CommandLine(run).c_str(),
            static_cast<unsigned long>(r.exit_code), attempt);
  }
}

RunResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env) {
  RunSpec s;
  // name is looked up in BinDir, with ".exe" added when missing.
  s.program = Program(name);
  s.args = args;
  s.env = env;
  return Run(s);
}

// nullopt when the variable is absent; a variable set to empty also returns 0, with another last
// error, and gives "". need counts the terminating NUL, while the second call returns the length
// without it, hence the resize.
std::optional<std::string> GetEnv(const std::string& name) {
  DWORD need = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (need == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::string v(need, '\0');
  DWORD n = GetEnvironmentVariableA(name.c_str(), v.data(), need);
  v.resize(n);
  return v;
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(name), old_(GetEnv(name)) {
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), old_ ? old_->c_str() : nullptr); }

// ------------------------------------------------------------- registry

RegKeyFixture::RegKeyFixture(HKEY root, const std::string& subkey) : root_(root), subkey_(subkey) {
  // Parents that do not exist yet are made here and removed again after.
  for (size_t pos = subkey_.find('\\'); pos != std::string::npos; pos = subkey_.find('\\', pos + 1)) {
    // Each prefix before a backslash is a parent; the missing ones are listed shallowest first so
    // the destructor removes them deepest first. Example: a\b\c with only a present lists a\b.
    std::string parent = subkey_.substr(0, pos);
    if (!RegKeyExists(root_, parent)) {
      created_parents_.push_back(parent);
    }
  }
  DWORD disp = 0;
  // KEY_WOW64_64KEY keeps 32- and 64-bit builds on the same view of the registry.
  if (RegCreateKeyExA(root_, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                      nullptr, &key_, &disp) != ERROR_SUCCESS) {
    key_ = nullptr;
  }
  // A new key is deleted whole later, while an existing one only gets its values back. A failed
  // create leaves disp at 0, so created_ is false.
  created_ = disp == REG_CREATED_NEW_KEY;
}

RegKeyFixture::~RegKeyFixture() {
  if (key_ && !created_) {
    // Values are put back newest first; a value that did not exist before is deleted again.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->existed) {
        RegSetValueExA(key_, it->name.c_str(), 0, it->type,
                       reinterpret_cast<const BYTE*>(it->data.data()), static_cast<DWORD>(it->data.size()));
      } else {
        RegDeleteValueA(key_, it->name.c_str());
      }
    }
  }
  if (key_) RegCloseKey(key_);
  // A key made by the fixture goes with all its subkeys.
  if (created_) RegDeleteTreeA(root_, subkey_.c_str()), RegDeleteKeyA(root_, subkey_.c_str());
  // Only empty ones go: another test may have made keys below them meanwhile.
  for (auto it = created_parents_.rbegin(); it != created_parents_.rend(); ++it) RegDeleteKeyA(root_, it->c_str());
}

// Only the first change of a name is remembered, so the destructor restores the value from before
// the fixture, not one in between. Nothing is saved for a key the fixture made, since it is
// deleted whole.
void RegKeyFixture::Remember(const std::string& name) {
  if (created_ || !key_) return;
  for (const auto& s : saved_) if (s.name == name) return;
  Saved s{name, false, 0, {}};
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    s.existed = true;
    s.type = type;
    s.data.resize(size);
    // The second query may report a smaller size, and data is cut to it.
    RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(s.data.data()), &size);
    s.data.resize(size);
  }
  saved_.push_back(s);
}

bool RegKeyFixture::SetString(const std::string& name, const std::string& value, DWORD type) {
  if (!key_) return false;
  Remember(name);
  // The size counts the terminating NUL, which string values store.
  return RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool RegKeyFixture::SetDword(const std::string& name, DWORD value) {
  if (!key_) return false;
  Remember(name);
  return RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool RegKeyFixture::SetBinary(const std::string& name, const std::string& bytes, DWORD type) {
  if (!key_) return false;
  Remember(name);
  return RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool RegKeyFixture::Delete(const std::string& name) {
  if (!key_) return false;
  Remember(name);
  LONG rc = RegDeleteValueA(key_, name.c_str());
  // A value that was not there counts as deleted.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

// nullopt when the key or value is missing or the read fails. Data of any type is read as bytes,
// with trailing NULs cut, so a string comes back without its terminator.
std::optional<std::string> RegReadString(HKEY root, const std::string& subkey, const std::string& name) {
  HKEY k;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> out;
  if (RegQueryValueExA(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string v(size, '\0');
    if (RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &size) ==
        ERROR_SUCCESS) {
      v.resize(size);
      while (!v.empty() && v.back() == '\0') v.pop_back();
      out = v;
    }
  }
  RegCloseKey(k);
  return out;
}

bool RegKeyExists(HKEY root, const std::string& subkey) {
  HKEY k;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

// tag_pid_counter_ticks: the pid keeps processes running at once apart, and the counter keeps
// calls in one process apart. The ticks, taken modulo 100000, keep apart a later process that gets
// the same pid.
std::string UniqueName(const std::string& tag) {
  return tag + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(g_unique++) + "_" +
         std::to_string(GetTickCount() % 100000);
}

}  // namespace drxtest
