// prcspawn, started the way the cluster services start it: the test
// process is the caller. It creates the named pipes, passes their names and
// its own process id, and receives the child's handle through the pipe.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <cstddef>
#include <regex>
#include <memory>
#include <set>

#include "common/ansi_names.h"
#include "drxtest.h"
#include "host.h"
#include "imports.h"
#include "output_file.h"

using drxtest::Handle;
using drxtest::Lines;
using drxtest::ScratchDir;

namespace {

constexpr DWORD kWait = 30000;

std::string Hex(DWORD v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%lx", v);
  return buf;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Child() { return drxtest::TestProgram("spawnchild"); }

// Access mask the handle was granted, as the object manager records it.
ACCESS_MASK GrantedAccess(HANDLE h) {
  using Fn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  if (query == nullptr || query(h, ObjectBasicInformation, &info, sizeof info, nullptr) != 0) return 0;
  return info.GrantedAccess;
}

// The handle values a process keeps a few dozen handles under: the small
// ones. (The system-wide handle list is not used: under Wine, reading it
// while other processes start can stall them.)
constexpr uintptr_t kHandleScan = 1024;

HANDLE HandleAt(uintptr_t v) { return reinterpret_cast<HANDLE>(v); }

// The handles open in this process.
std::set<uintptr_t> OwnHandles() {
  std::set<uintptr_t> out;
  for (uintptr_t v = 4; v < kHandleScan; v += 4) {
    DWORD flags;
    if (GetHandleInformation(HandleAt(v), &flags)) out.insert(v);
  }
  return out;
}

// The access of every handle that process `p` holds to this process. A
// copy made here with query access tells which of its handles name us.
std::vector<ACCESS_MASK> AccessToUsHeldBy(const drxtest::Process& p) {
  std::vector<ACCESS_MASK> out;
  for (uintptr_t v = 4; v < kHandleScan; v += 4) {
    drxtest::Handle probe;
    if (!DuplicateHandle(p.handle(), HandleAt(v), GetCurrentProcess(), probe.receive(),
                         PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0))
      continue;
    bool us = GetProcessId(probe.get()) == GetCurrentProcessId();
    drxtest::Handle same;
    if (us && DuplicateHandle(p.handle(), HandleAt(v), GetCurrentProcess(), same.receive(), 0, FALSE,
                              DUPLICATE_SAME_ACCESS))
      out.push_back(GrantedAccess(same.get()));
  }
  return out;
}

// Polls for the handles `p` has to this process while it holds its handle
// message back (DRX_STANDIN_DELAY), until it has one or ends.
std::vector<ACCESS_MASK> AccessToUsWhileHeldBack(const drxtest::Process& p) {
  std::vector<ACCESS_MASK> held;
  for (int i = 0; i < 50 && held.empty() && !p.Wait(0); ++i) {
    Sleep(50);
    held = AccessToUsHeldBy(p);
  }
  return held;
}

// Closes the child's handle that a handle message gave this process.
void CloseSentHandle(const std::string& received) {
  ASSERT_GE(received.size(), 8u);
  HANDLE h;
  memcpy(&h, received.data(), 8);
  drxtest::Handle sent(h);
}

// One server end of a named pipe, read and written with overlapped I/O so
// that nothing in the test can hang on a prcspawn that went away.
class ServerPipe {
 public:
  ServerPipe(const std::string& name, DWORD access = PIPE_ACCESS_DUPLEX) : name_(name) {
    pipe_.reset(CreateNamedPipeA(name.c_str(), access | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    event_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  }
  bool ok() const { return pipe_.valid(); }
  const std::string& name() const { return name_; }

  // Waits for the client, or for `peer` to end first.
  bool Connect(HANDLE peer) {
    OVERLAPPED ov{};
    ov.hEvent = event_.get();
    ResetEvent(event_.get());
    if (ConnectNamedPipe(pipe_.get(), &ov)) return true;
    DWORD e = GetLastError();
    if (e == ERROR_PIPE_CONNECTED) return true;
    if (e != ERROR_IO_PENDING) return false;
    HANDLE both[2] = {event_.get(), peer};
    DWORD w = WaitForMultipleObjects(2, both, FALSE, kWait);
    if (w == WAIT_OBJECT_0) return true;
    CancelIo(pipe_.get());
    DWORD n;
    GetOverlappedResult(pipe_.get(), &ov, &n, TRUE);
    return false;
  }

  // Everything until every client end is closed.
  std::string ReadToEnd() {
    std::string out;
    char buf[4096];
    for (;;) {
      OVERLAPPED ov{};
      ov.hEvent = event_.get();
      ResetEvent(event_.get());
      DWORD n = 0;
      if (!ReadFile(pipe_.get(), buf, sizeof buf, &n, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING) break;
        if (WaitForSingleObject(event_.get(), kWait) != WAIT_OBJECT_0) {
          CancelIo(pipe_.get());
          GetOverlappedResult(pipe_.get(), &ov, &n, TRUE);
          break;
        }
        if (!GetOverlappedResult(pipe_.get(), &ov, &n, FALSE)) break;
      }
      out.append(buf, n);
    }
    return out;
  }

  void Write(const std::string& data) {
    OVERLAPPED ov{};
    ov.hEvent = event_.get();
    ResetEvent(event_.get());
    DWORD n = 0;
    if (!WriteFile(pipe_.get(), data.data(), static_cast<DWORD>(data.size()), &n, &ov) &&
        GetLastError() == ERROR_IO_PENDING) {
      WaitForSingleObject(event_.get(), kWait);
      GetOverlappedResult(pipe_.get(), &ov, &n, FALSE);
    }
  }

 private:
  std::string name_;
  Handle pipe_;
  Handle event_;
};

// The trace directory of one run, and the log prcspawn writes there.
class TraceDir {
 public:
  TraceDir() { drxtest::MakeDirs(scratch_ / "gvs\\gvsdata\\host1\\output"); }
  std::map<std::string, std::optional<std::string>> Env(const char* flag = "true") const {
    return {{"PRCSPAWN_ENV_TRACE_DEBUG", std::string(flag)},
            {"DRX_GVS_HOME", scratch_ / "gvs"},
            {"HOSTNAME", std::string("host1")}};
  }
  std::string LogPath(DWORD pid) const {
    return scratch_ / ("gvs\\gvsdata\\host1\\output\\prcspawn_" + std::to_string(pid) + ".log");
  }
  // The messages of the log, each checked for the time and thread prefix.
  std::vector<std::string> Messages(DWORD pid) const {
    std::vector<std::string> out;
    auto text = drxtest::ReadFile(LogPath(pid));
    if (!text) return out;
    static const std::regex prefix(R"(^\[\d{1,2}:\d{1,2}:\d{1,2}:\d{1,3}\]\[tid=\d+\]\[PRCPAWN\]: (.*)$)");
    for (const auto& line : Lines(*text)) {
      std::smatch m;
      if (std::regex_match(line, m, prefix)) out.push_back(m[1]);
      else out.push_back("<bad prefix> " + line);
    }
    return out;
  }
  const ScratchDir& scratch() const { return scratch_; }

 private:
  ScratchDir scratch_{"trace"};
};

// One call of prcspawn as its caller makes it.
struct Spawn {
  drxtest::Process process;
  uint32_t exit_code = 0;
  std::string received;  // everything that came on the output pipe

  uint64_t HandleValue() const {
    uint64_t v = 0;
    if (received.size() >= 8) memcpy(&v, received.data(), 8);
    return v;
  }
  HANDLE ChildHandle() const { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(HandleValue())); }
};

std::string PipeName(const char* tag) { return "\\\\.\\pipe\\" + drxtest::UniqueName(tag); }

// Runs prcspawn with the quoted leading words and the child command, the
// pipes served by this process; writes `input` once prcspawn has gone.
Spawn RunWithPipes(const std::string& mode, ServerPipe& in, ServerPipe& out, const std::string& child,
                   const std::map<std::string, std::optional<std::string>>& env = {},
                   const std::string& input = "", const std::string& pid_text = Hex(GetCurrentProcessId())) {
  Spawn s;
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(mode) + " " + Quoted(in.name()) +
                          " " + Quoted(out.name()) + " " + Quoted(pid_text) + " " + child;
  run.env = env;
  s.process = drxtest::Process::Start(run);
  EXPECT_TRUE(s.process.started()) << s.process.start_error();
  bool connected = in.Connect(s.process.handle()) && out.Connect(s.process.handle());
  EXPECT_TRUE(s.process.Wait(kWait));
  s.exit_code = s.process.ExitCode();
  if (connected) {
    if (!input.empty()) in.Write(input);
    s.received = out.ReadToEnd();
  }
  return s;
}

// The cases of both current modes.
class CurrentModes : public ::testing::TestWithParam<const char*> {};

TEST_P(CurrentModes, ChildGetsThePipesAndTheCallerGetsItsHandle) {
  const std::string mode = GetParam();
  const bool winlp = mode == "winlp";
  TraceDir trace;
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  ASSERT_TRUE(in.ok() && out.ok());
  std::string child = Quoted(Child()) + " echo a b";
  Spawn s = RunWithPipes(mode, in, out, child, trace.Env(), "hello\n");

  // The handle message comes first and names the child in this process.
  ASSERT_GE(s.received.size(), 8u);
  drxtest::Handle h(s.ChildHandle());
  ASSERT_NE(s.exit_code, 0u);
  EXPECT_EQ(GetProcessId(h.get()), s.exit_code);
  EXPECT_EQ(GrantedAccess(h.get()), winlp ? 0x1040u : 0x1FFFFFu);
  EXPECT_EQ(s.received.substr(8), "pid=" + std::to_string(s.exit_code) + " argc=3 [a] [b] got:hello\nerr:hello\n");
  // The child's exit code can be read through the handle (the limited
  // handle of winlp cannot be waited on, but the child has closed its pipes).
  if (!winlp) {
    EXPECT_EQ(WaitForSingleObject(h.get(), kWait), WAIT_OBJECT_0);
  }
  DWORD code = STILL_ACTIVE;
  for (int i = 0; i < 300 && GetExitCodeProcess(h.get(), &code) && code == STILL_ACTIVE; ++i) Sleep(10);
  EXPECT_EQ(code, 7u);

  std::vector<std::string> want = {
      "started " + drxtest::Program("prcspawn"),
      "Trace loc: [" + trace.LogPath(s.process.pid()) + "]",
      "main_12_1 enter.",
  };
  std::vector<std::string> got = trace.Messages(s.process.pid());
  ASSERT_GE(got.size(), 15u) << ::testing::PrintToString(got);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), want);
  EXPECT_TRUE(std::regex_match(got[3], std::regex(R"(running as user: \[.*\]\.)"))) << got[3];
  EXPECT_EQ(got[4], std::string("running in winlp mode: [") + (winlp ? "TRUE" : "FALSE") + "].");
  EXPECT_EQ(got[5], "cmdline recd from caller = " + child);
  EXPECT_EQ(got[6], "arg2/stdin named pipe details recd from caller : [" + in.name() + "].");
  EXPECT_EQ(got[7], "arg3/stdout named pipe details recd from caller: [" + out.name() + "].");
  EXPECT_EQ(got[8], "arg4/ grandparent process id: [" + Hex(GetCurrentProcessId()) + "].");
  EXPECT_EQ(got[9], "waiting on stdin named pipe to become valid[...]");
  EXPECT_EQ(got[10], winlp ? "process creation flag: PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_DUP_HANDLE."
                           : "process creation flag: PROCESS_ALL_ACCESS.");
  EXPECT_EQ(got[11], "grandparent pid: [" + std::to_string(GetCurrentProcessId()) + "].");
  EXPECT_TRUE(std::regex_match(got[12], std::regex(R"(parent process handle = \[[0-9A-F]{16}\] pi\.hproc = \[[0-9A-F]{16}\]\.)")))
      << got[12];
  EXPECT_EQ(got[13], "successfully send child handle back to the grandparent.");
  EXPECT_EQ(got[14], "main_12_1 exiting.");
  EXPECT_EQ(got.size(), 15u);

  // Lines end in CRLF, as the runtime's text mode writes them.
  auto raw = drxtest::ReadFile(trace.LogPath(s.process.pid()));
  ASSERT_TRUE(raw);
  EXPECT_NE(raw->find("main_12_1 exiting.\r\n"), std::string::npos);
}

// The child writes at once; the handle message is held back long enough
// for a running child to write first. The first bytes are still the handle.
TEST_P(CurrentModes, NothingTheChildWritesComesBeforeTheHandle) {
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  Spawn s = RunWithPipes(GetParam(), in, out, Quoted(Child()) + " early",
                         {{"DRX_STANDIN_DELAY", std::string("WriteFile:2000")}});
  ASSERT_EQ(s.received.size(), 16u);
  EXPECT_NE(s.received.substr(0, 8), "EARLY!!!");
  EXPECT_EQ(GetProcessId(s.ChildHandle()), s.exit_code);
  EXPECT_EQ(s.received.substr(8), "EARLY!!!");
  CloseSentHandle(s.received);
}

// While prcspawn holds the handle message back, the one handle it has to
// this process (the caller) allows handle duplication and nothing more.
TEST_P(CurrentModes, CallerIsOpenedForHandleDuplicationOnly) {
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(GetParam()) + " " + Quoted(in.name()) +
                          " " + Quoted(out.name()) + " " + Quoted(Hex(GetCurrentProcessId())) + " " +
                          Quoted(Child()) + " early";
  run.env = {{"DRX_STANDIN_DELAY", std::string("WriteFile:3000")}};
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(in.Connect(p.handle()) && out.Connect(p.handle()));
  EXPECT_EQ(AccessToUsWhileHeldBack(p), std::vector<ACCESS_MASK>{PROCESS_DUP_HANDLE});
  ASSERT_TRUE(p.Wait(kWait));
  CloseSentHandle(out.ReadToEnd());
}

TEST_P(CurrentModes, UnquotedLeadingWordsStillFindTheChildCommand) {
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  drxtest::RunSpec run;
  // The caller did not quote its words: the child command must not be
  // taken from a fixed offset into them.
  run.raw_command_line = drxtest::Program("prcspawn") + " " + GetParam() + " " + in.name() + " " + out.name() +
                          " " + Hex(GetCurrentProcessId()) + " " + Quoted(Child()) + " echo x";
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(in.Connect(p.handle()) && out.Connect(p.handle()));
  ASSERT_TRUE(p.Wait(kWait));
  in.Write("q\n");
  std::string got = out.ReadToEnd();
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got.substr(8), "pid=" + std::to_string(p.ExitCode()) + " argc=2 [x] got:q\nerr:q\n");
  CloseSentHandle(got);
}

// A program path whose quotes do not end where its word ends can be read
// two ways: the runtime may read the path on to the next blank outside
// quotes, or stop at the closing quote (unquoted: at the first blank). The
// leading words and the child command would then come from different
// readings (in the first case the child would become the caller's id, a
// program in the working directory), so such a line starts nothing. A
// path that both readings end at the same place is used as ever.
TEST_P(CurrentModes, ProgramPathReadTwoWaysStartsNothing) {
  TraceDir trace;
  ScratchDir cwd("spawncwd");
  const std::string pid = Hex(GetCurrentProcessId());
  ASSERT_TRUE(CopyFileA(Child().c_str(), (cwd / (pid + ".exe")).c_str(), FALSE));
  const std::string marker = cwd / "marker";
  struct Case {
    std::string path;
    bool runs;
  } cases[] = {
      {Quoted(drxtest::Program("prcspawn")) + "x", false},
      {"pre\"x y\"post", false},
      {"\"pre x\"\"post y\"", false},
      {"pre\"x\"", true},
      {"pre\"x\"post", true},
  };
  for (const auto& c : cases) {
    DeleteFileA(marker.c_str());
    ServerPipe in(PipeName("in")), out(PipeName("out"));
    drxtest::RunSpec run;
    run.application_name = drxtest::Program("prcspawn");
    run.raw_command_line = c.path + " " + Quoted(GetParam()) + " " + Quoted(in.name()) + " " + Quoted(out.name()) +
                            " " + Quoted(pid) + " " + Quoted(Child()) + " marker " + Quoted(marker);
    run.env = trace.Env();
    run.cwd = cwd.path();
    drxtest::Process p = drxtest::Process::Start(run);
    ASSERT_TRUE(p.started()) << c.path;
    std::string got;
    if (in.Connect(p.handle()) && out.Connect(p.handle())) {
      EXPECT_TRUE(p.Wait(kWait));
      got = out.ReadToEnd();  // until the child, if any, has ended
    }
    ASSERT_TRUE(p.Wait(kWait)) << c.path;
    if (got.size() >= 8) CloseSentHandle(got);
    auto lines = trace.Messages(p.pid());
    ASSERT_GE(lines.size(), 4u) << c.path << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), "main_12_1 exiting.") << c.path;
    if (c.runs) {
      EXPECT_NE(p.ExitCode(), 0u) << c.path;
      EXPECT_EQ(got.size(), 8u) << c.path;
      EXPECT_TRUE(drxtest::FileExists(marker)) << c.path << ::testing::PrintToString(lines);
    } else {
      EXPECT_EQ(p.ExitCode(), 0u) << c.path;
      EXPECT_EQ(got, "") << c.path;
      EXPECT_FALSE(drxtest::FileExists(marker)) << c.path;
      EXPECT_TRUE(lines[3].rfind("too few parameters ", 0) == 0) << c.path << ::testing::PrintToString(lines);
    }
  }
}

TEST_P(CurrentModes, TraceDirectoryMissingMeansNoLogAndTheSpawnWorks) {
  TraceDir trace;
  auto env = trace.Env("TRUE");
  env["HOSTNAME"] = std::string("otherhost");
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  Spawn s = RunWithPipes(GetParam(), in, out, Quoted(Child()) + " early", env);
  EXPECT_NE(s.exit_code, 0u);
  EXPECT_EQ(s.received.size(), 16u);
  EXPECT_FALSE(drxtest::DirExists(trace.scratch() / "gvs\\gvsdata\\otherhost"));
  CloseSentHandle(s.received);
}

// A host name that is not one plain directory name turns tracing off. The
// directories such a name would lead the log into exist, so that a log
// taken there would be found.
TEST_P(CurrentModes, HostNameThatIsNotOneComponentMeansNoLog) {
  TraceDir trace;
  const std::string gvs = trace.scratch() / "gvs";
  struct Case {
    const char* host;
    std::string led_to;  // where "<gvs>\\gvsdata\\<host>\\output" resolves
  } cases[] = {
      {"host1\\..\\..", gvs + "\\output"},
      {"..", gvs + "\\output"},
      {"x\\..\\host1", gvs + "\\gvsdata\\host1\\output"},
      {"a/b", gvs + "\\gvsdata\\a\\b\\output"},
      {"a\\b", gvs + "\\gvsdata\\a\\b\\output"},
      {"c:", ""},  // no directory can carry that name
      {".", gvs + "\\gvsdata\\output"},
      {". .", gvs + "\\gvsdata\\output"},
  };
  for (const auto& c : cases) {
    if (!c.led_to.empty()) drxtest::MakeDirs(c.led_to);
    auto env = trace.Env();
    env["HOSTNAME"] = std::string(c.host);
    ServerPipe in(PipeName("in")), out(PipeName("out"));
    Spawn s = RunWithPipes(GetParam(), in, out, Quoted(Child()) + " early", env);
    EXPECT_NE(s.exit_code, 0u) << c.host;
    EXPECT_TRUE(trace.Messages(s.process.pid()).empty()) << c.host;
    if (!c.led_to.empty()) {
      std::string log = c.led_to + "\\prcspawn_" + std::to_string(s.process.pid()) + ".log";
      EXPECT_FALSE(drxtest::FileExists(log)) << c.host;
    }
    CloseSentHandle(s.received);
  }
  // Nothing was written anywhere under the home either.
  WIN32_FIND_DATAA fd;
  common::FindHandle f(FindFirstFileA((trace.scratch() / "gvs\\*.log").c_str(), &fd));
  EXPECT_FALSE(f.valid());
}

// A log that opens but takes no line (its disk is full) does not stop the
// spawn, nor change what the caller receives.
TEST_P(CurrentModes, LogThatCannotBeWrittenDoesNotStopTheSpawn) {
  TraceDir trace;
  drxtest::SmallTmpfs disk(trace.scratch() / "gvs\\gvsdata\\host1\\output", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  Spawn s = RunWithPipes(GetParam(), in, out, Quoted(Child()) + " echo a", trace.Env(), "hi\n");
  ASSERT_NE(s.exit_code, 0u);
  ASSERT_GE(s.received.size(), 8u);
  EXPECT_EQ(GetProcessId(s.ChildHandle()), s.exit_code);
  EXPECT_EQ(s.received.substr(8), "pid=" + std::to_string(s.exit_code) + " argc=2 [a] got:hi\nerr:hi\n");
  CloseSentHandle(s.received);
  // The log was opened (and is empty): the lines were lost, not left out.
  EXPECT_EQ(drxtest::ReadFile(trace.LogPath(s.process.pid())), std::optional<std::string>(""));
}

// The log is written only below a home that names its drive and its
// root: a home that is empty or relative would put it wherever prcspawn's
// current directory happens to be (the drive root for an empty one). The
// directories such a home leads to exist, so that a log there would be found.
TEST_P(CurrentModes, HomeThatIsNotAFullPathMeansNoLog) {
  ScratchDir cwd("tracecwd");
  const std::string host = drxtest::UniqueName("host");
  const std::string below = "gvsdata\\" + host + "\\output";
  drxtest::MakeDirs(cwd / ("gvs\\" + below));
  // An empty home leads to the root of the current drive: one of our own
  // prefix's drive, not the host's root.
  const std::string c_root = "C:\\" + below;
  const std::string c_work = "C:\\" + drxtest::UniqueName("tracecwd");
  struct Cleanup {
    std::string host, work;
    ~Cleanup() {
      // C:\gvsdata itself stays: another instance of this test, running
      // at the same time, may just have made it for its own host.
      drxtest::RemoveTree("C:\\gvsdata\\" + host);
      drxtest::RemoveTree(work);
    }
  } cleanup{host, c_work};
  drxtest::MakeDirs(c_root);
  drxtest::MakeDirs(c_work);
  const std::string drive = cwd.path().substr(0, 2);    // "Z:"
  const std::string rooted = cwd.path().substr(2);      // "\\work\\..."
  struct Case {
    const char* name;
    std::string home;
    std::string run_in;
    std::string led_to;
  } cases[] = {
      {"empty", "", c_work, c_root},
      {"relative", "gvs", cwd.path(), cwd / ("gvs\\" + below)},
      {"dot relative", ".\\gvs", cwd.path(), cwd / ("gvs\\" + below)},
      {"drive relative", drive + "gvs", cwd.path(), cwd / ("gvs\\" + below)},
      {"rooted without a drive", rooted + "\\gvs", cwd.path(), cwd / ("gvs\\" + below)},
  };
  for (const auto& c : cases) {
    ServerPipe in(PipeName("in")), out(PipeName("out"));
    drxtest::RunSpec run;
    run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(GetParam()) + " " +
                            Quoted(in.name()) + " " + Quoted(out.name()) + " " + Quoted(Hex(GetCurrentProcessId())) +
                            " " + Quoted(Child()) + " early";
    run.env = {{"PRCSPAWN_ENV_TRACE_DEBUG", std::string("TRUE")}, {"DRX_GVS_HOME", c.home},
               {"HOSTNAME", host}};
    run.cwd = c.run_in;
    drxtest::Process p = drxtest::Process::Start(run);
    ASSERT_TRUE(p.started()) << c.name;
    ASSERT_TRUE(in.Connect(p.handle()) && out.Connect(p.handle())) << c.name;
    ASSERT_TRUE(p.Wait(kWait)) << c.name;
    std::string got = out.ReadToEnd();
    EXPECT_NE(p.ExitCode(), 0u) << c.name << ": the spawn works without its log";
    EXPECT_EQ(got.size(), 16u) << c.name;
    if (got.size() >= 8) CloseSentHandle(got);
    std::string log = c.led_to + "\\prcspawn_" + std::to_string(p.pid()) + ".log";
    EXPECT_FALSE(drxtest::FileExists(log)) << c.name << ": " << log;
  }
}

// The trace log is prcspawn's own: the child, which runs on long after
// prcspawn has gone, holds no handle to it, so that the log can be read
// whole, moved or deleted while the child still runs.
TEST_P(CurrentModes, ChildHoldsNoHandleToTheTraceLog) {
  TraceDir trace;
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(GetParam()) + " " + Quoted(in.name()) +
                          " " + Quoted(out.name()) + " " + Quoted(Hex(GetCurrentProcessId())) + " " +
                          Quoted(Child()) + " echo z";
  run.env = trace.Env();
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(in.Connect(p.handle()) && out.Connect(p.handle()));
  ASSERT_TRUE(p.Wait(kWait));
  ASSERT_NE(p.ExitCode(), 0u);
  // The child now waits for its line of input.
  const std::string log = trace.LogPath(p.pid());
  ASSERT_TRUE(drxtest::FileExists(log));
  {
    drxtest::Handle alone(CreateFileA(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(alone.valid()) << "the log is still open elsewhere: " << GetLastError();
  }
  EXPECT_TRUE(DeleteFileA(log.c_str())) << GetLastError();
  in.Write("q\n");
  std::string got = out.ReadToEnd();
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got.substr(8), "pid=" + std::to_string(p.ExitCode()) + " argc=2 [z] got:q\nerr:q\n");
  CloseSentHandle(got);
}

INSTANTIATE_TEST_SUITE_P(Modes, CurrentModes, ::testing::Values("12_1_spawn", "winlp"));

// Failure paths: prcspawn exits 0, traces why, and the child never runs.
struct FailureCase {
  const char* name;
  const char* expected_line;  // "%s" stands for the first pipe's name where needed
  bool outbound_in = false;   // the input pipe only lets the server write
  bool no_pipes = false;
  const char* pid_text = nullptr;
  const char* child = nullptr;  // default: the marker child
  const char* fail = nullptr;   // DRX_STANDIN_FAIL
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

// The child a failure case starts: the marker child unless the case names one.
std::string FailureChild(const FailureCase& c, const std::string& marker) {
  return c.child ? c.child : Quoted(Child()) + " marker " + Quoted(marker);
}

// Runs a prcspawn that is to fail, the pipes given (none, one, or the
// input and the output pipe) served here. It must exit 0, send nothing,
// leave the marker child unrun and leave nothing open in this process.
// Returns its process id.
DWORD RunFailingSpawn(const drxtest::RunSpec& run, ServerPipe* first, ServerPipe* last, const std::string& marker) {
  const std::set<uintptr_t> handles_before = OwnHandles();
  DWORD pid = 0;
  {
    drxtest::Process p = drxtest::Process::Start(run);
    EXPECT_TRUE(p.started());
    pid = p.pid();
    std::string received;
    if (first && first->Connect(p.handle()) && (last == first || last->Connect(p.handle()))) {
      EXPECT_TRUE(p.Wait(kWait));
      received = last->ReadToEnd();
    }
    EXPECT_TRUE(p.Wait(kWait));
    EXPECT_EQ(p.ExitCode(), 0u);
    EXPECT_EQ(received, "") << "no handle reaches the caller";
  }
  EXPECT_FALSE(drxtest::FileExists(marker)) << "the child must not have run";
  EXPECT_EQ(OwnHandles(), handles_before) << "nothing is left open in the caller";
  return pid;
}

TEST_P(Failures, ExitZeroWithTheirTraceLine) {
  const FailureCase& c = GetParam();
  TraceDir trace;
  auto env = trace.Env();
  if (c.fail) env["DRX_STANDIN_FAIL"] = std::string(c.fail);
  std::string marker = trace.scratch() / "marker";

  std::unique_ptr<ServerPipe> in, out;
  if (!c.no_pipes) {
    in = std::make_unique<ServerPipe>(PipeName("in"), c.outbound_in ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_DUPLEX);
    out = std::make_unique<ServerPipe>(PipeName("out"));
  }
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " \"12_1_spawn\" " +
                          Quoted(in ? in->name() : PipeName("nobody")) + " " +
                          Quoted(out ? out->name() : PipeName("nobody")) + " " +
                          Quoted(c.pid_text ? c.pid_text : Hex(GetCurrentProcessId())) + " " +
                          FailureChild(c, marker);
  run.env = env;
  DWORD pid = RunFailingSpawn(run, in.get(), out.get(), marker);

  std::vector<std::string> got = trace.Messages(pid);
  ASSERT_FALSE(got.empty());
  EXPECT_NE(std::find(got.begin(), got.end(), c.expected_line), got.end()) << ::testing::PrintToString(got);
  EXPECT_EQ(got.back(), "main_12_1 exiting.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    ::testing::Values(
        FailureCase{"NoPipes", "Failed waiting on pipe to become valid , gls = [2]", false, true},
        FailureCase{"InputPipeOutboundOnly", "Failed creating connection stdin pipe, gls = [5]", true},
        FailureCase{"CallerMissing", "open parent process failed [0xfffff0] gls = [87].", false, false, "fffff0"},
        FailureCase{"ChildMissing", "Failed to launch child process [nosuch.exe] [2].", false, false, nullptr,
                    "nosuch.exe"},
        FailureCase{"DuplicateFails", "DuplicateHandle failed, gls = [5].", false, false, nullptr, nullptr,
                    "DuplicateHandle"},
        FailureCase{"HandleWriteFails", "Failed to send initial message to client gls = [232].", false, false,
                    nullptr, nullptr, "WriteFile"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(PrcspawnFailures, CallerIdIsReadAsHexadecimal) {
  TraceDir trace;
  ServerPipe in(PipeName("in")), out(PipeName("out"));
  Spawn s = RunWithPipes("12_1_spawn", in, out, Quoted(Child()) + " early", trace.Env(), "", "1a2c");
  auto got = trace.Messages(s.process.pid());
  if (s.exit_code != 0) CloseSentHandle(s.received);
  // Process 6700 may happen to exist; the grandparent line is what counts.
  EXPECT_NE(std::find(got.begin(), got.end(), "grandparent pid: [6700]."), got.end()) << ::testing::PrintToString(got);
}

TEST(PrcspawnFailures, TooFewParameters) {
  TraceDir trace;
  struct { const char* tail; const char* line; } cases[] = {
      {" \"12_1_spawn\" \"a\" \"b\"", "too few parameters 4"},
      // Five words and no child command.
      {" \"12_1_spawn\" \"a\" \"b\" \"1\"", "too few parameters 5"},
      {" \"winlp\" \"a\" \"b\" \"1\" ", "too few parameters 5"},
  };
  for (const auto& c : cases) {
    drxtest::RunSpec run;
    run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + c.tail;
    run.env = trace.Env();
    drxtest::Process p = drxtest::Process::Start(run);
    ASSERT_TRUE(p.Wait(kWait));
    EXPECT_EQ(p.ExitCode(), 0u) << c.tail;
    std::vector<std::string> want = {"main_12_1 enter.", c.line, "main_12_1 exiting."};
    auto got = trace.Messages(p.pid());
    ASSERT_EQ(got.size(), 5u) << c.tail << ::testing::PrintToString(got);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end()), want) << c.tail;
  }
}

// Starts the command line through the wide call (the test's other runs go
// through the ANSI calls, which would convert it first), with this
// process's environment as it is; the process, invalid when it did not
// start.
Handle StartWide(std::wstring cmd, DWORD* pid) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return Handle();
  Handle thread(pi.hThread);
  *pid = pi.dwProcessId;
  return Handle(pi.hProcess);
}

// A child command whose program path holds a character the code page
// cannot carry reaches prcspawn as a look-alike ("bs" for "b" and an
// acute "s"): another program would run with the caller's pipes and get
// its handle. Nothing starts, in either mode with two pipes nor in the old
// mode; the pipes are never opened.
TEST(PrcspawnFailures, ChildCommandTheCodePageCannotCarryStartsNothing) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"b\u015b", &shown)) << "the code page holds this character";
  ScratchDir dirs("spwide");
  const std::wstring wide_dirs = common::WideFromAnsi(dirs.path());
  ASSERT_TRUE(CreateDirectoryW((wide_dirs + L"\\b\u015b").c_str(), nullptr));
  ASSERT_TRUE(drxtest::MakeDirs(dirs / "bs"));
  // Only the look-alike directory holds a program of that name.
  ASSERT_TRUE(CopyFileA(Child().c_str(), (dirs / "bs\\spawnchild.exe").c_str(), FALSE));
  const std::wstring child = L"\"" + wide_dirs + L"\\b\u015b\\spawnchild.exe\" early";
  for (const char* mode : {"12_1_spawn", "winlp", "old"}) {
    TraceDir trace;
    ServerPipe in(PipeName("in")), out(PipeName("out"));
    ASSERT_TRUE(in.ok() && out.ok());
    const std::wstring caller = common::WideFromAnsi(Hex(GetCurrentProcessId()));
    std::wstring cmd = L"\"" + common::WideFromAnsi(drxtest::Program("prcspawn")) + L"\" ";
    if (strcmp(mode, "old") == 0) {
      cmd += L"\"" + common::WideFromAnsi(in.name()) + L"\" \"" + caller + L"\" " + child;
    } else {
      cmd += L"\"" + common::WideFromAnsi(mode) + L"\" \"" + common::WideFromAnsi(in.name()) + L"\" \"" +
             common::WideFromAnsi(out.name()) + L"\" \"" + caller + L"\" " + child;
    }
    std::vector<std::unique_ptr<drxtest::ScopedEnv>> env;
    for (const auto& [name, value] : trace.Env()) env.push_back(std::make_unique<drxtest::ScopedEnv>(name, value));
    DWORD pid = 0;
    Handle process = StartWide(cmd, &pid);
    ASSERT_TRUE(process.valid()) << GetLastError();
    const bool connected = in.Connect(process.get());
    ASSERT_EQ(WaitForSingleObject(process.get(), kWait), WAIT_OBJECT_0);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.get(), &code);
    std::string received;
    if (connected && strcmp(mode, "old") != 0 && out.Connect(process.get())) received = out.ReadToEnd();
    else if (connected) received = in.ReadToEnd();
    if (code != 0 && received.size() >= 8) CloseSentHandle(received);
    EXPECT_EQ(code, 0u) << mode;
    EXPECT_FALSE(connected) << mode;
    if (strcmp(mode, "old") != 0) {
      auto got = trace.Messages(pid);
      EXPECT_NE(std::find(got.begin(), got.end(), "command line holds characters that the code page cannot carry."),
                got.end())
          << mode << ::testing::PrintToString(got);
    }
  }
}

// A trace home or host name that the code page cannot carry reaches
// prcspawn as a look-alike ("gvs" for "gv" and an acute "s"): the log would
// go to another home's or host's directory. The spawn goes on without a
// log.
TEST(PrcspawnTrace, HomeOrHostTheCodePageCannotCarryGetsNoLog) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"gv\u015b", &shown)) << "the code page holds this character";
  TraceDir trace;  // its home is ...\gvs, its host host1: the look-alikes
  const std::wstring gvs = common::WideFromAnsi(trace.scratch() / "gvs");
  const std::wstring accented_home = gvs.substr(0, gvs.size() - 1) + L"\u015b";
  ASSERT_TRUE(CreateDirectoryW(accented_home.c_str(), nullptr));
  struct Case {
    const char* name;
    std::wstring home, host;
    bool log;
  } cases[] = {
      {"as typed", gvs, L"host1", true},
      {"host", gvs, L"ho\u015bt1", false},
      {"home", accented_home, L"host1", false},
  };
  drxtest::ScopedEnv flag("PRCSPAWN_ENV_TRACE_DEBUG", std::string("true"));
  for (const Case& c : cases) {
    SetEnvironmentVariableW(L"DRX_GVS_HOME", c.home.c_str());
    SetEnvironmentVariableW(L"HOSTNAME", c.host.c_str());
    ServerPipe in(PipeName("in")), out(PipeName("out"));
    ASSERT_TRUE(in.ok() && out.ok());
    std::wstring cmd = L"\"" + common::WideFromAnsi(drxtest::Program("prcspawn")) + L"\" \"12_1_spawn\" \"" +
                       common::WideFromAnsi(in.name()) + L"\" \"" + common::WideFromAnsi(out.name()) + L"\" \"" +
                       common::WideFromAnsi(Hex(GetCurrentProcessId())) + L"\" " +
                       common::WideFromAnsi(Quoted(Child())) + L" early";
    DWORD pid = 0;
    Handle process = StartWide(cmd, &pid);
    ASSERT_TRUE(process.valid()) << GetLastError();
    const bool connected = in.Connect(process.get()) && out.Connect(process.get());
    ASSERT_EQ(WaitForSingleObject(process.get(), kWait), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_TRUE(connected) << c.name;
    std::string received = connected ? out.ReadToEnd() : std::string();
    EXPECT_NE(code, 0u) << c.name;
    if (code != 0) CloseSentHandle(received);
    EXPECT_EQ(drxtest::FileExists(trace.LogPath(pid)), c.log) << c.name;
  }
  SetEnvironmentVariableW(L"DRX_GVS_HOME", nullptr);
  SetEnvironmentVariableW(L"HOSTNAME", nullptr);
}

TEST(PrcspawnFailures, PipesServedByAnotherProcessAreRefused) {
  TraceDir trace;
  std::string in = PipeName("in"), out = PipeName("out");
  drxtest::RunSpec server;
  server.program = Child();
  server.args = {"serve", in, out};
  drxtest::Process squatter = drxtest::Process::Start(server);
  ASSERT_TRUE(squatter.started());
  for (int i = 0; i < 500 && !WaitNamedPipeA(out.c_str(), 0) && GetLastError() == ERROR_FILE_NOT_FOUND; ++i) Sleep(10);

  std::string marker = trace.scratch() / "marker";
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " \"12_1_spawn\" " + Quoted(in) + " " + Quoted(out) +
                          " " + Quoted(Hex(GetCurrentProcessId())) + " " + Quoted(Child()) + " marker " +
                          Quoted(marker);
  run.env = trace.Env();
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(p.Wait(kWait));
  EXPECT_EQ(p.ExitCode(), 0u);
  EXPECT_FALSE(drxtest::FileExists(marker));
  auto got = trace.Messages(p.pid());
  std::string want = "pipe server process [" + std::to_string(squatter.pid()) + "] is not the caller [" +
                     std::to_string(GetCurrentProcessId()) + "].";
  EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << ::testing::PrintToString(got);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "main_12_1 exiting.");
}

// An output "pipe" that is a plain file has no pipe server at all: the
// trace says that the query failed, not that some process 0 serves it.
TEST(PrcspawnFailures, AnOutputThatIsNoPipeIsRefused) {
  TraceDir trace;
  ServerPipe in(PipeName("in"));
  ASSERT_TRUE(in.ok());
  std::string out = trace.scratch() / "not_a_pipe";
  ASSERT_TRUE(drxtest::WriteFile(out, ""));
  std::string marker = trace.scratch() / "marker";
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " \"12_1_spawn\" " + Quoted(in.name()) + " " +
                          Quoted(out) + " " + Quoted(Hex(GetCurrentProcessId())) + " " + Quoted(Child()) +
                          " marker " + Quoted(marker);
  run.env = trace.Env();
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(in.Connect(p.handle()));
  ASSERT_TRUE(p.Wait(kWait));
  EXPECT_EQ(p.ExitCode(), 0u);
  EXPECT_FALSE(drxtest::FileExists(marker));
  auto got = trace.Messages(p.pid());
  auto failed = std::find_if(got.begin(), got.end(), [](const std::string& l) {
    return l.rfind("query for the pipe server process failed, gls = [", 0) == 0;
  });
  EXPECT_NE(failed, got.end()) << ::testing::PrintToString(got);
  for (const auto& l : got) EXPECT_EQ(l.find("pipe server process ["), std::string::npos) << l;
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), "main_12_1 exiting.");
}

TEST(PrcspawnOldMode, OneDuplexPipeAndNoLog) {
  TraceDir trace;
  ServerPipe pipe(PipeName("duplex"));
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(pipe.name()) + " " +
                          Quoted(Hex(GetCurrentProcessId())) + " " + Quoted(Child()) + " echo q";
  run.env = trace.Env();
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(pipe.Connect(p.handle()));
  ASSERT_TRUE(p.Wait(kWait));
  DWORD pid = p.ExitCode();
  ASSERT_NE(pid, 0u);
  pipe.Write("hi\n");
  std::string got = pipe.ReadToEnd();
  ASSERT_GE(got.size(), 8u);
  HANDLE value;
  memcpy(&value, got.data(), 8);
  drxtest::Handle h(value);
  EXPECT_EQ(GetProcessId(h.get()), pid);
  EXPECT_EQ(GrantedAccess(h.get()), 0x1FFFFFu);
  EXPECT_EQ(got.substr(8), "pid=" + std::to_string(pid) + " argc=2 [q] got:hi\nerr:hi\n");
  EXPECT_EQ(WaitForSingleObject(h.get(), kWait), WAIT_OBJECT_0);
  EXPECT_TRUE(trace.Messages(p.pid()).empty());
}

// The old mode's failures (the cases name no trace line: it writes none).
class OldModeFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OldModeFailures, ExitZeroAndLeaveNothingBehind) {
  const FailureCase& c = GetParam();
  TraceDir trace;
  std::string marker = trace.scratch() / "marker";
  std::unique_ptr<ServerPipe> pipe;
  if (!c.no_pipes) pipe = std::make_unique<ServerPipe>(PipeName("duplex"));
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(pipe ? pipe->name() : PipeName("nobody")) +
                          " " + Quoted(c.pid_text ? c.pid_text : Hex(GetCurrentProcessId())) + " " +
                          FailureChild(c, marker);
  if (c.fail) run.env = {{"DRX_STANDIN_FAIL", std::string(c.fail)}};
  RunFailingSpawn(run, pipe.get(), pipe.get(), marker);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OldModeFailures,
    ::testing::Values(FailureCase{"NoPipe", nullptr, false, true},
                      FailureCase{"CallerMissing", nullptr, false, false, "fffff0"},
                      FailureCase{"ChildMissing", nullptr, false, false, nullptr, "nosuch.exe"},
                      FailureCase{"DuplicateFails", nullptr, false, false, nullptr, nullptr, "DuplicateHandle"},
                      FailureCase{"HandleWriteFails", nullptr, false, false, nullptr, nullptr, "WriteFile"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// The old mode opens the caller for handle duplication only, too.
TEST(PrcspawnOldMode, CallerIsOpenedForHandleDuplicationOnly) {
  ServerPipe pipe(PipeName("duplex"));
  drxtest::RunSpec run;
  run.raw_command_line = Quoted(drxtest::Program("prcspawn")) + " " + Quoted(pipe.name()) + " " +
                          Quoted(Hex(GetCurrentProcessId())) + " " + Quoted(Child()) + " early";
  run.env = {{"DRX_STANDIN_DELAY", std::string("WriteFile:3000")}};
  drxtest::Process p = drxtest::Process::Start(run);
  ASSERT_TRUE(pipe.Connect(p.handle()));
  EXPECT_EQ(AccessToUsWhileHeldBack(p), std::vector<ACCESS_MASK>{PROCESS_DUP_HANDLE});
  ASSERT_TRUE(p.Wait(kWait));
  CloseSentHandle(pipe.ReadToEnd());
}

TEST(PrcspawnOldMode, NoArgumentsExitsZeroAtOnce) {
  TraceDir trace;
  drxtest::RunResult r = drxtest::RunProgram("prcspawn", {}, trace.Env());
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(trace.Messages(r.pid).empty());
}

// The ten pipe, file, process and handle functions come from drxuts.
TEST(PrcspawnImports, TakesItsSystemCallsFromTheUtilityLibrary) {
  auto image = drxtest::ReadFile(drxtest::Program("prcspawn"));
  ASSERT_TRUE(image);
  std::set<std::string> from_utility = homeutiltest::ImportsFrom(*image, "drxuts.dll");
  for (const char* f : {"WaitNamedPipeA", "CreateFileA", "CreateProcessA", "WriteFile", "ResumeThread", "OpenProcess",
                        "DuplicateHandle", "CloseHandle", "GetLastError", "GetCurrentThreadId"})
    EXPECT_EQ(from_utility.count(f), 1u) << f;
}

}  // namespace
