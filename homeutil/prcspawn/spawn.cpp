#include "spawn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "child_command.h"
#include "../shared/as_typed.h"
#include "drxuts.h"
#include "trace.h"

namespace prcspawn {

namespace {

constexpr DWORD kAllAccess = 0x1FFFFF;             // PROCESS_ALL_ACCESS
constexpr DWORD kLimitedAccess = 0x1040;           // QUERY_LIMITED_INFORMATION | DUP_HANDLE
constexpr DWORD kNoWindowSuspended = 0x08000004;   // CREATE_NO_WINDOW | CREATE_SUSPENDED
constexpr DWORD kNormalPriority = 0x20;            // NORMAL_PRIORITY_CLASS
// Pipe clients never let the server impersonate them beyond identification.
constexpr DWORD kPipeQos = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

unsigned long long HandleBits(HANDLE h) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h));
}

HANDLE OpenPipe(const char* name, DWORD attributes) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     OPEN_EXISTING, attributes | kPipeQos, nullptr);
}

// The user name for the trace, narrowed for the log.
void UserName(char* out, size_t size) {
  wchar_t wide[513];
  DWORD len = 513;
  out[0] = '\0';
  if (!GetUserNameW(wide, &len)) return;
  wide[512] = L'\0';
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, static_cast<int>(size), nullptr, nullptr);
  if (n <= 0) out[0] = '\0';
}

// The caller must itself serve the pipes it names; anyone else who
// created a pipe of that name would get the child's I/O and handle. A
// name that reaches no pipe server at all (a plain file) is refused too.
bool ServedBy(HANDLE pipe, DWORD pid) {
  ULONG server = 0;
  return GetNamedPipeServerProcessId(pipe, &server) && server == pid;
}

// The same, saying in the trace which of the two it was.
bool ServedByCaller(TraceLog& trace, HANDLE pipe, DWORD caller_pid) {
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server)) {
    trace.Line("query for the pipe server process failed, gls = [%lu].", GetLastError());
    return false;
  }
  if (server != caller_pid) {
    trace.Line("pipe server process [%lu] is not the caller [%lu].", server, caller_pid);
    return false;
  }
  return true;
}

// Takes a handle that was duplicated into the caller back out of it: it
// moves here (closed in the caller) and is closed here. Not every system
// closes the source when no target process is named.
void CloseInCaller(HANDLE caller, HANDLE dup) {
  HANDLE back = nullptr;
  if (DuplicateHandle(caller, dup, GetCurrentProcess(), &back, 0, FALSE,
                      DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
    CloseHandle(back);
}

bool SendHandle(HANDLE pipe, HANDLE dup) {
  uint64_t value = HandleBits(dup);  // little-endian on this platform
  DWORD wrote = 0;
  return WriteFile(pipe, &value, sizeof value, &wrote, nullptr) && wrote == sizeof value;
}

void EndChild(PROCESS_INFORMATION& pi) {
  TerminateProcess(pi.hProcess, 0xFFFFFFFF);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

}  // namespace

int spawn_main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "12_1_spawn") == 0)
    return static_cast<int>(spawn_with_pipes(argc, argv, false));
  if (argc >= 2 && strcmp(argv[1], "winlp") == 0)
    return static_cast<int>(spawn_with_pipes(argc, argv, true));
  return static_cast<int>(spawn_single_pipe(argc, argv));
}

unsigned long spawn_with_pipes(int argc, char** argv, bool running) {
  TraceLog trace;
  trace.Open();
  trace.Line("main_12_1 enter%s", ".");

  const char* raw = GetCommandLineA();
  long offset = ChildCommandOffset(raw, 5);
  if (argc < 5 || offset < 0) {
    trace.Line("too few parameters %d", argc);
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }

  // A child command, pipe name or id that the code page cannot carry
  // reaches the child as another: a look-alike program path runs another
  // program.
  if (!homeutil::CommandTailCarriedAsTyped()) {
    trace.Line("command line holds characters that the code page cannot carry%s", ".");
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }

  char user[1024];
  UserName(user, sizeof user);
  trace.Line("running as user: [%s].", user);
  trace.Line("running in winlp mode: [%s].", running ? "TRUE" : "FALSE");

  char* child_cmd = const_cast<char*>(raw) + offset;
  const char* in_name = argv[2];
  const char* out_name = argv[3];
  const char* pid_text = argv[4];
  trace.Line("cmdline recd from caller = %s", child_cmd);
  trace.Line("arg2/stdin named pipe details recd from caller : [%s].", in_name);
  trace.Line("arg3/stdout named pipe details recd from caller: [%s].", out_name);
  trace.Line("arg4/ grandparent process id: [%s].", pid_text);

  trace.Line("waiting on stdin named pipe to become valid[%s]", "...");
  if (!WaitNamedPipeA(in_name, NMPWAIT_WAIT_FOREVER)) {
    trace.Line("Failed waiting on pipe to become valid , gls = [%lu]", GetLastError());
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }

  DWORD attributes = running ? FILE_ATTRIBUTE_NORMAL : 0;
  HANDLE in_pipe = OpenPipe(in_name, attributes);
  if (in_pipe == INVALID_HANDLE_VALUE) {
    trace.Line("Failed creating connection stdin pipe, gls = [%lu]", GetLastError());
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }
  HANDLE out_pipe = OpenPipe(out_name, attributes);
  if (out_pipe == INVALID_HANDLE_VALUE) {
    trace.Line("Failed creating connection stdout pipe , gls = [%lu]", GetLastError());
    CloseHandle(in_pipe);
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }

  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.hStdInput = in_pipe;
  si.hStdOutput = out_pipe;
  si.hStdError = out_pipe;
  DWORD access;
  if (running) {
    si.dwFlags = STARTF_USESTDHANDLES;
    access = kLimitedAccess;
    trace.Line("process creation flag: PROCESS_QUERY_LIMITED_INFORMATION %s PROCESS_DUP_HANDLE.", "|");
  } else {
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    access = kAllAccess;
    trace.Line("process creation flag: PROCESS_ALL_ACCESS%s", ".");
  }

  // Both modes start the child suspended, so that nothing it writes can
  // come before the handle message on the shared output pipe.
  DWORD flags = running ? (kNormalPriority | CREATE_SUSPENDED) : kNoWindowSuspended;
  PROCESS_INFORMATION pi;
  memset(&pi, 0, sizeof pi);
  if (!CreateProcessA(nullptr, child_cmd, nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi)) {
    trace.Line("Failed to launch child process [%s] [%lu].", child_cmd, GetLastError());
    CloseHandle(in_pipe);
    CloseHandle(out_pipe);
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  }

  auto failure_end = [&]() -> unsigned long {
    CloseHandle(in_pipe);
    CloseHandle(out_pipe);
    EndChild(pi);
    trace.Line("main_12_1 exiting%s", ".");
    return 0;
  };

  DWORD caller_pid = strtoul(pid_text, nullptr, 16);
  trace.Line("grandparent pid: [%lu].", caller_pid);
  // Duplicating into the caller needs no more than PROCESS_DUP_HANDLE.
  HANDLE caller = OpenProcess(PROCESS_DUP_HANDLE, FALSE, caller_pid);
  if (caller == nullptr) {
    trace.Line("open parent process failed [0x%lx] gls = [%lu].", caller_pid, GetLastError());
    return failure_end();
  }

  if (!ServedByCaller(trace, in_pipe, caller_pid) || !ServedByCaller(trace, out_pipe, caller_pid))
    return failure_end();

  trace.Line("parent process handle = [%016llX] pi.hproc = [%016llX].", HandleBits(caller),
             HandleBits(pi.hProcess));
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), pi.hProcess, caller, &dup, access, FALSE, 0)) {
    trace.Line("DuplicateHandle failed, gls = [%lu].", GetLastError());
    return failure_end();
  }

  if (!SendHandle(out_pipe, dup)) {
    // The caller never learns of the handle: take it back and end the child.
    trace.Line("Failed to send initial message to client gls = [%lu].", GetLastError());
    CloseInCaller(caller, dup);
    return failure_end();
  }
  trace.Line("successfully send child handle back to the grandparent%s", ".");

  ResumeThread(pi.hThread);
  DWORD child_pid = pi.dwProcessId;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  trace.Line("main_12_1 exiting%s", ".");
  // The pipes and the handle to the caller stay open until we exit.
  return child_pid;
}

unsigned long spawn_single_pipe(int argc, char** argv) {
  const char* raw = GetCommandLineA();
  long offset = ChildCommandOffset(raw, 3);
  if (argc < 3 || offset < 0 || !homeutil::CommandTailCarriedAsTyped()) return 0;
  char* child_cmd = const_cast<char*>(raw) + offset;
  const char* pipe_name = argv[1];

  if (!WaitNamedPipeA(pipe_name, NMPWAIT_WAIT_FOREVER)) return 0;
  HANDLE pipe = OpenPipe(pipe_name, 0);
  if (pipe == INVALID_HANDLE_VALUE) return 0;

  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = pipe;
  si.hStdOutput = pipe;
  si.hStdError = pipe;
  PROCESS_INFORMATION pi;
  memset(&pi, 0, sizeof pi);
  if (!CreateProcessA(nullptr, child_cmd, nullptr, nullptr, TRUE, kNoWindowSuspended, nullptr, nullptr, &si,
                      &pi)) {
    CloseHandle(pipe);
    return 0;
  }

  DWORD caller_pid = strtoul(argv[2], nullptr, 16);
  HANDLE caller = OpenProcess(PROCESS_DUP_HANDLE, FALSE, caller_pid);
  HANDLE dup = nullptr;
  bool ok = caller != nullptr && ServedBy(pipe, caller_pid) &&
            DuplicateHandle(GetCurrentProcess(), pi.hProcess, caller, &dup, kAllAccess, FALSE, 0);
  if (ok && !SendHandle(pipe, dup)) {
    CloseInCaller(caller, dup);
    ok = false;
  }
  if (!ok) {
    CloseHandle(pipe);
    EndChild(pi);
    return 0;
  }
  ResumeThread(pi.hThread);
  DWORD child_pid = pi.dwProcessId;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return child_pid;
}

}  // namespace prcspawn
