#include "capture.h"

#include "capture_crew.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "common/arguments.h"
#include "instance.h"
#include "printers.h"
#include "reports.h"
#include "symbols.h"
#include "target.h"

namespace stackpeek {

namespace {

uint64_t UtcNow() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

}  // namespace

int64_t CaptureWindow::Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void CaptureWindow::Prepare(int threads) {
  stopping_.assign(size_t(threads), 0);
  running_.assign(size_t(threads), 0);
}

void CaptureWindow::Open() { start_ = Now(); }

void CaptureWindow::Close() { end_ = Now(); }

void CaptureWindow::ThreadStopping(int thread) { stopping_[size_t(thread)] = Now(); }

void CaptureWindow::ThreadRunning(int thread) { running_[size_t(thread)] = Now(); }

double CaptureWindow::Milliseconds() const {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(end_ - start_) * 1000.0 / double(frequency.QuadPart);
}

double CaptureWindow::LongestThreadStopMilliseconds() const {
  int64_t longest = 0;
  for (size_t i = 0; i < stopping_.size() && i < running_.size(); ++i) {
    if (stopping_[i] && running_[i] && running_[i] - stopping_[i] > longest) longest = running_[i] - stopping_[i];
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(longest) * 1000.0 / double(frequency.QuadPart);
}

bool ThreadTable::Allocate() {
  records_ = static_cast<ThreadRecord*>(
      VirtualAlloc(nullptr, sizeof(ThreadRecord) * kMaxThreads, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  return records_ != nullptr;
}

ThreadTable::~ThreadTable() {
  if (records_) VirtualFree(records_, 0, MEM_RELEASE);
}

CaptureRun::~CaptureRun() { Native() = NativeLayer(); }

int CaptureRun::Execute(int argc, char** argv) {
  int code = RunSteps(argc, argv);
  // The report is the result: one that did not all reach standard output
  // (a full disk behind a redirection) must not pass for a whole one.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "failed to write the report to standard output\n");
    code = 1;
  }
  return code;
}

int CaptureRun::RunSteps(int argc, char** argv) {
  printf("STACKPEEK:  version 0.95 - 64 bit version\n\n");
  printf("WARNING: STACKPEEK.exe should run against Drovix Process only when there\n"
         "         is hang. It will suspend threads inside process to dump call stack.\n"
         "         There may be possiblity that it will fail to resume \n"
         "         suspended threads and this will make process unstable.\n");
  // A run that ends on a failure exits 1: a script must not take a dump
  // that was never made for one.
  if (!threads_.Allocate()) {
    printf("failed to alloc memory for thread structures, err %d\n", int(GetLastError()));
    return 1;
  }
  if (!ReadOptions(argc, argv)) return usage_asked_ ? 0 : 1;
  if (!EnableDebugPrivilege()) return 1;
  if (!BindNativeLayer()) return 1;
  if (!ChooseTarget()) return 1;
  if (!RefuseOwnProcess()) return 1;
  if (!CreateRawOutput()) return 1;
  if (!ListThreads()) return 1;
  if (!OpenTargetAndPrintHeader()) return 1;
  if (raw_in_.is_open()) {
    if (!ReadBackRawDump()) return 1;
  } else {
    CaptureLive();
  }
  DecodeFrames();
  SaveRawDump();
  Trace("Freeing up module map files\n");
  FreeModuleMaps();
  PrintAllReports();
  if (opt_.critical_sections) DumpCriticalSections(process_.get());
  // What was captured is reported, but it is not the whole process, the
  // dump asked for is missing, or the thread to freeze or thaw was not
  // found (and nothing was frozen or thawed).
  return target_ended_ || save_failed_ || nothing_chosen_ ? 1 : 0;
}

bool CaptureRun::ReadOptions(int argc, char** argv) {
  if (argc < 2) {
    printf("\n");
    PrintUsage();
    usage_asked_ = true;
    return false;
  }
  ParseOutcome outcome =
      ParseCommandLine(argc, argv, &opt_, [this](const std::string& name) { return raw_in_.OpenForReading(name); },
                       common::ArgumentsChangedByAnsi(argc, argv));
  if (outcome == ParseOutcome::kEnd) return false;
  if (outcome == ParseOutcome::kUsage || outcome == ParseOutcome::kHelp) {
    printf("\n");
    PrintUsage();
    usage_asked_ = outcome == ParseOutcome::kHelp;
    return false;
  }
  SetTrace(opt_.trace);
  if (!opt_.cpu_table && !opt_.stack_dump) {
    opt_.cpu_table = true;
    opt_.stack_dump = true;
  }
  if ((opt_.freeze || opt_.thaw) && raw_in_.is_open()) {
    printf("cannot thaw or freeze process from previously saved raw dump\n");
    opt_.freeze = false;
    opt_.thaw = false;
  }
  int targets = (opt_.pid != 0) + !opt_.sid.empty() + raw_in_.is_open();
  if (targets > 1) {
    printf("\n");
    PrintUsage();
    printf("  only specify a pid[%d], sid[%s], or file[%s]\n", int(opt_.pid), opt_.sid.c_str(),
           raw_in_.is_open() ? opt_.raw_input.c_str() : "");
    return false;
  }
  return true;
}

bool CaptureRun::EnableDebugPrivilege() {
  Trace("Setting up Debug token privilages\n");
  bool ok = false;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
    Trace("OpenProcessToken failed, err(%d)\n", int(GetLastError()));
  } else {
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
      Trace("LookupPrivilegeValue failed, err(%d)\n", int(GetLastError()));
    } else if (!AdjustTokenPrivileges(token_, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
      Trace("AdjustTokenPrivileges failed, err(%d)\n", int(GetLastError()));
    } else {
      ok = true;
    }
  }
  if (!ok) printf("failed to setup user process Debug Privilages\n");
  return ok;
}

bool CaptureRun::BindNativeLayer() {
  Trace("Loading up NtQuery function pointers\n");
  NativeLayer& native = Native();
  native.library.reset(LoadLibraryA("ntdll"));
  if (!native.library) {
    printf("failed to load ntdll, err(%d)\n", int(GetLastError()));
    return false;
  }
  native.query_information_process = GetProcAddress(native.library.get(), "NtQueryInformationProcess");
  native.open_thread = GetProcAddress(native.library.get(), "NtOpenThread");
  native.query_system_information = GetProcAddress(native.library.get(), "NtQuerySystemInformation");
  native.query_information_thread = GetProcAddress(native.library.get(), "NtQueryInformationThread");
  if (!native.query_information_process || !native.open_thread || !native.query_system_information) {
    printf("failed to get all func pointers, err(%d)\n", int(GetLastError()));
    return false;
  }
  return true;
}

bool CaptureRun::ChooseTarget() {
  Trace("Determining user pid info\n");
  static char directory[kProcStringSize];
  if (opt_.pid != 0) {
    GetProcImage(DWORD(opt_.pid), directory, sizeof directory, command_line_, sizeof command_line_);
  } else if (!opt_.sid.empty()) {
    opt_.pid = SidToPid(opt_.sid.c_str(), directory, sizeof directory, command_line_, sizeof command_line_);
  } else if (raw_in_.is_open()) {
    uint32_t pid = 0, count = 0;
    ReadRawHeader(&raw_in_, &pid, &count, command_line_, sizeof command_line_);
    opt_.pid = pid;
    thread_count_ = int(count > 0x7FFFFFFFu ? 0x7FFFFFFF : count);
  }
  if (opt_.pid == 0) {
    printf("failed to locate pid for process\n");
    return false;
  }
  return true;
}

bool CaptureRun::RefuseOwnProcess() {
  // A live capture suspends every thread of its target; of this process,
  // that would be the thread doing the capture too, and the run would
  // never end. A saved dump of this pid suspends nothing.
  if (raw_in_.is_open() || !IsOwnProcess(DWORD(opt_.pid))) return true;
  printf("cannot dump own process(%d), it would suspend itself\n", int(opt_.pid));
  return false;
}

bool CaptureRun::CreateRawOutput() {
  if (opt_.raw_output_base.empty()) return true;
  return raw_out_.CreateOutput(opt_.raw_output_base, unsigned(opt_.pid));
}

bool CaptureRun::ListThreads() {
  Trace("Acquiring thread list info for process\n");
  int found = GetThreadList(DWORD(opt_.pid), threads_.records(), kMaxThreads);
  if (found == 0) {
    printf("failed to read process thread list\n");
    return false;
  }
  if (!raw_in_.is_open()) thread_count_ = found;
  return true;
}

bool CaptureRun::OpenTargetAndPrintHeader() {
  process_.reset(OpenProcess(0x1FFFFF, FALSE, DWORD(opt_.pid)));
  if (!process_) {
    printf("unable to open process(%d), err(%d)\n", int(opt_.pid), int(GetLastError()));
    return false;
  }
  time_t now = time(nullptr);
  struct tm local;
  localtime_s(&local, &now);
  char date[16], clock[16];
  strftime(date, sizeof date, "%m/%d/%y", &local);
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  printf("\n[%s %s] ", date, clock);
  printf("\npid[%d], threads[%d], image[%s]\n", int(opt_.pid), thread_count_, command_line_);
  Progress("Initializing OS symbols");
  InitSymbols(process_.get());
  Progress("decoding thread info");
  return true;
}

namespace {

// The run whose capture a console control event must undo, if any.
CaptureRun* volatile g_interruptible = nullptr;

}  // namespace

void CaptureRun::CaptureLive() {
  // Everything the capture needs is allocated, the threads opened and
  // their stacks' bounds found before the first suspension. While they are
  // suspended their registers and the used parts of their stacks are read;
  // a walker of our own walks each stack from its copy as soon as it is
  // made (and where the copy is short, reads the rest from the thread
  // while it stands). Once every thread stands and every walk is done, the
  // names are read, and only then do the threads run again.
  TargetMemoryCache& cache = MemoryCache();
  stack_bases_.assign(size_t(thread_count_), 0);
  copied_.assign(size_t(thread_count_), 0);
  copy_pages_.assign(size_t(thread_count_), 0);
  copied_whole_.assign(size_t(thread_count_), 0);
  stand_.assign(size_t(thread_count_), kNotSuspended);
  thread_handles_.clear();
  thread_handles_.resize(size_t(thread_count_));
  contexts_.assign(size_t(thread_count_), CONTEXT());
  context_read_.assign(size_t(thread_count_), 0);
  resumed_to_.assign(size_t(thread_count_), DWORD(-1));
  context_errors_.assign(size_t(thread_count_), 0);
  resume_errors_.assign(size_t(thread_count_), 0);
  suspend_errors_.assign(size_t(thread_count_), 0);
  CaptureCrew crew([this](int member, int half) { RunShare(member, half); }, [this] { AtMeeting(); });
  plans_ = PlanShares(thread_count_, crew.Prepare(CrewSize(thread_count_)), true);
  counts_.assign(plans_.size(), CallCounts());
  Trace("capture crew of %d threads (one for every %d threads of the target, at most %d)\n", int(plans_.size()),
        kThreadsPerMember, kMaxCrew);
  // From the first suspension on, a console control event that ends the
  // run lets the target's threads run again first.
  g_interruptible = this;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  Progress("suspending all user threads");
  OpenAll();
  PlanStackCopies();
  cache.Begin(process_.get());
  StartWalker();
  window_ = CaptureWindow();
  window_.Prepare(thread_count_);
  uint64_t reads_before = cache.reads();
  window_.Open();
  crew.Run();
  window_.Close();
  window_.memory_reads = int(cache.reads() - reads_before);
  for (const CallCounts& c : counts_) {
    window_.suspends += c.suspends;
    window_.context_reads += c.context_reads;
    window_.resumes += c.resumes;
    frozen_ += c.frozen;
  }
  ThawChosen();
  cache.End();
  CloseAll();
  // A process that ends while its threads are read leaves some of them
  // unread; the failures above say which, this says why.
  target_ended_ = WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
  if (target_ended_) printf("process(%d) ended during the capture\n", int(opt_.pid));
  Trace("capture window %.1f ms, longest thread stop %.1f ms: %d suspends, %d context reads, %d memory reads, "
        "%d resumes\n",
        window_.Milliseconds(), window_.LongestThreadStopMilliseconds(), window_.suspends, window_.context_reads,
        window_.memory_reads, window_.resumes);
  Trace("walks %.1f ms while the threads stood; every thread stood %.1f ms more for the last walks and the names\n",
        walk_ms_, meeting_ms_);
  Progress("completed all thread activities");
  Trace("Loading up module map files\n");
  LoadModuleSymbols(process_.get(), opt_.raw_mode, opt_.map_mode);
}

void CaptureRun::AtMeeting() {
  // Every thread stands and every stack is copied: the last walks, the
  // names they lead to, and the lines of the walks, in the order of a run.
  LARGE_INTEGER before, after, frequency;
  QueryPerformanceCounter(&before);
  FinishWalks();
  ReadNames();
  QueryPerformanceCounter(&after);
  QueryPerformanceFrequency(&frequency);
  meeting_ms_ = double(after.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart);
  ReportWalkFailures();
  Progress("resuming all user threads");
}

void CaptureRun::StartWalker() {
  // Made before the first suspension. Without a thread of its own the
  // walks run at the meeting.
  walk_queue_.assign(size_t(thread_count_) + 1, kNotQueued);
  queued_ = 0;
  suspensions_made_ = 0;
  resumed_any_ = 0;
  short_copies_ = 0;
  walk_ms_ = 0;
  walker_.reset(CreateThread(nullptr, kWalkerStack, WalkerMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  Trace("stack walks on %s\n", walker_ ? "a thread of their own" : "the capture thread, once every thread stands");
}

void CaptureRun::OpenAll() {
  for (int i = 0; i < thread_count_; ++i) {
    ThreadRecord& rec = threads_.records()[i];
    // The record keeps the handle's value, as the raw dump lays it out;
    // thread_handles_ owns it.
    thread_handles_[size_t(i)].reset(OpenThreadById(rec.tid, DWORD(opt_.pid)));
    HANDLE thread = thread_handles_[size_t(i)].get();
    rec.handle = reinterpret_cast<uintptr_t>(thread);
    if (!thread) continue;
    stack_bases_[size_t(i)] = ThreadStackBase(process_.get(), thread);
    // Taken before the suspension: a thread that is about to be stopped
    // uses no CPU time in between worth the longer freeze.
    FILETIME creation = {}, exit = {}, kernel = {}, user = {};
    if (GetThreadTimes(thread, &creation, &exit, &kernel, &user)) {
      rec.creation_time.set(FileTimeValue(creation));
      rec.exit_time.set(FileTimeValue(exit));
      rec.kernel_time.set(FileTimeValue(kernel));
      rec.user_time.set(FileTimeValue(user));
    }
  }
}

void CaptureRun::PlanStackCopies() {
  // Room for a whole default stack for every thread, up to the most a
  // capture keeps: made before the first suspension. Each thread's copy
  // then takes its used stack as far as that room goes, and the walks of
  // threads whose copies came out short read what they lack from the
  // target while it still stands.
  size_t room = 0;
  for (int i = 0; i < thread_count_; ++i) {
    if (stack_bases_[size_t(i)] == 0) continue;
    copy_pages_[size_t(i)] = TargetMemoryCache::kMaxPreloadPages;
    room += TargetMemoryCache::kMaxPreloadPages;
  }
  if (room > TargetMemoryCache::kMaxStackPages) room = TargetMemoryCache::kMaxStackPages;
  if (!MemoryCache().Prepare(room)) room = 0;
  Trace("stack copies: room for %d pages\n", int(room));
}

int CaptureRun::CrewSize(int threads) {
  // One member for every kThreadsPerMember threads, at most kMaxCrew: up
  // to 16 threads one, from 17 on two. Under Wine the server answers one
  // call at a time: a second member fills the time the first spends
  // waiting for its answers, more only queue there (measured on 202
  // threads: the longest stop about a fifth shorter with two, no shorter
  // with four or eight).
  int wanted = (threads + kThreadsPerMember - 1) / kThreadsPerMember;
  return wanted < 1 ? 1 : wanted > kMaxCrew ? kMaxCrew : wanted;
}

void CaptureRun::RunShare(int member, int half) {
  // Half 0 runs up to the point at which the member's share all stands,
  // half 1 from there on.
  const std::vector<CaptureStep>& plan = plans_[size_t(member)];
  CallCounts& counts = counts_[size_t(member)];
  size_t i = 0;
  if (half == 1) {
    while (i < plan.size() && plan[i].call != CaptureCall::kAllStopped) ++i;
    ++i;
  }
  for (; i < plan.size(); ++i) {
    const CaptureStep& step = plan[i];
    switch (step.call) {
      case CaptureCall::kSuspend:
        Suspend(step.thread, &counts);
        CountSuspension();
        break;
      case CaptureCall::kReadContext:
        ReadContext(step.thread, &counts);
        break;
      case CaptureCall::kReadStack:
        ReadStack(step.thread);
        QueueWalk(step.thread);
        break;
      case CaptureCall::kAllStopped:
        return;
      case CaptureCall::kResume:
        Resume(step.thread, &counts);
        break;
    }
  }
}

void CaptureRun::Suspend(int i, CallCounts* counts) {
  ThreadRecord& rec = threads_.records()[i];
  HANDLE thread = reinterpret_cast<HANDLE>(rec.handle);
  if (!thread) return;
  // Claimed before the call and checked after the claim: a control
  // handler that has begun waits for a suspension under way, and no
  // thread is suspended once it has.
  LONG* stand = &stand_[size_t(i)];
  if (InterlockedCompareExchange(stand, kSuspending, kNotSuspended) != kNotSuspended) return;
  if (interrupted_) {
    InterlockedExchange(stand, kNotSuspended);
    return;
  }
  ++counts->suspends;
  window_.ThreadStopping(i);
  DWORD prior = SuspendThread(thread);
  if (prior == DWORD(-1)) {
    InterlockedExchange(stand, kNotSuspended);
    suspend_errors_[size_t(i)] = GetLastError();  // printed once every thread stands
    if (suspend_errors_[size_t(i)] == 0) suspend_errors_[size_t(i)] = ERROR_GEN_FAILURE;
    thread_handles_[size_t(i)].reset();
    rec.handle = 0;
    return;
  }
  rec.prior_suspend_count = prior;
  rec.suspended = 1;
  InterlockedExchange(stand, kStanding);
}

void CaptureRun::ReadContext(int i, CallCounts* counts) {
  ThreadRecord& rec = threads_.records()[i];
  HANDLE thread = reinterpret_cast<HANDLE>(rec.handle);
  if (!thread) {
    context_errors_[size_t(i)] = ERROR_INVALID_HANDLE;
    return;
  }
  // The registers the walk starts from and unwinds; no floating point,
  // segment or debug registers, which cost the system more to gather.
  CONTEXT& context = contexts_[size_t(i)];
  context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
  ++counts->context_reads;
  if (!GetThreadContext(thread, &context)) {
    context_errors_[size_t(i)] = GetLastError();  // printed once every thread stands
    return;
  }
  context_read_[size_t(i)] = 1;
}

void CaptureRun::ReadStack(int i) {
  // The stack from the stack pointer up to its top, in one read, as far as
  // the thread's share of the copies goes.
  if (!context_read_[size_t(i)]) return;
  uint64_t top = stack_bases_[size_t(i)], rsp = contexts_[size_t(i)].Rsp;
  if (top <= rsp) return;
  copied_[size_t(i)] = MemoryCache().Preload(rsp, top, copy_pages_[size_t(i)]);
  copied_whole_[size_t(i)] = copied_[size_t(i)] >= top - rsp;
}

void CaptureRun::Resume(int i, CallCounts* counts) {
  // A -t word that matched nothing reports every thread but freezes none:
  // a mistyped name must not stop the whole process.
  ThreadRecord& rec = threads_.records()[i];
  HANDLE thread = reinterpret_cast<HANDLE>(rec.handle);
  LONG* stand = &stand_[size_t(i)];
  bool freeze = opt_.freeze && !selection_missed_;
  if (freeze && opt_.selected.Chooses(rec.tid)) {
    if (thread) ++counts->frozen;
    InterlockedCompareExchange(stand, kLeftFrozen, kStanding);
    return;
  }
  ++counts->resumes;
  if (thread && InterlockedCompareExchange(stand, kResumed, kStanding) != kStanding) {
    resumed_to_[size_t(i)] = 1;  // a control handler resumed it
    return;
  }
  resumed_to_[size_t(i)] = ResumeThread(thread);
  if (thread) window_.ThreadRunning(i);
  if (thread && InterlockedExchange(&resumed_any_, 1) == 0) Trace("first thread resumed\n");
  if (resumed_to_[size_t(i)] == DWORD(-1)) resume_errors_[size_t(i)] = GetLastError();
}

int CaptureRun::ResumeOnInterrupt() {
  InterlockedExchange(&interrupted_, 1);
  int resumed = 0;
  for (int i = 0; i < thread_count_ && size_t(i) < stand_.size(); ++i) {
    LONG* stand = &stand_[size_t(i)];
    LONG now;
    while ((now = InterlockedCompareExchange(stand, kResumed, kStanding)) == kSuspending) Sleep(0);
    if (now != kStanding) continue;
    if (ResumeThread(reinterpret_cast<HANDLE>(threads_.records()[i].handle)) != DWORD(-1)) ++resumed;
  }
  return resumed;
}

BOOL WINAPI CaptureRun::OnConsoleControl(DWORD event) {
  CaptureRun* run = g_interruptible;
  if (!run) return FALSE;
  int resumed = run->ResumeOnInterrupt();
  if (resumed > 0) {
    // Straight to the handle: the run's own threads may hold the runtime's
    // stream locks, and they are ended without letting go of them.
    char line[128];
    int n = snprintf(line, sizeof line, "capture interrupted (console event %d): %d suspended threads resumed\n",
                     int(event), resumed);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(n), &written, nullptr);
  }
  // The run ends as the system ends it by default on such an event.
  ExitProcess(STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void CaptureRun::ReportSuspendFailures() {
  for (int i = 0; i < thread_count_; ++i) {
    if (suspend_errors_[size_t(i)] == 0) continue;
    printf("% 5d failed to suspend tid, err(%d)\n", int(threads_.records()[i].tid), int(suspend_errors_[size_t(i)]));
  }
}

// The crew and the walker meet through interlocked counts and the queue's
// entries, not through events: under Wine every signal and every wait on
// one is a call to the server, where the crew's calls queue.

void CaptureRun::CountSuspension() {
  // The walker prints nothing before this count is full; the crew prints
  // nothing else.
  if (InterlockedIncrement(&suspensions_made_) != thread_count_) return;
  Trace("every thread suspended\n");
  InterlockedExchange(&all_suspended_, 1);
}

void CaptureRun::QueueWalk(int i) {
  // The copy and the registers are written before the entry, which is
  // written with a full barrier and read with one.
  LONG at = InterlockedIncrement(&queued_) - 1;
  InterlockedExchange(&walk_queue_[size_t(at)], i);
}

DWORD WINAPI CaptureRun::WalkerMain(void* param) {
  CaptureRun* run = static_cast<CaptureRun*>(param);
  // The walks begin once every thread has been suspended, so that the
  // lines of the suspension and of the walks come in the order of a run.
  while (InterlockedCompareExchange(&run->all_suspended_, 1, 1) == 0) SwitchToThread();
  run->AnnounceWalks();
  run->RunWalks(true);
  return 0;
}

void CaptureRun::AnnounceWalks() {
  ReportSuspendFailures();
  Progress("walking thread callstacks");
}

void CaptureRun::RunWalks(bool waiting) {
  // In the order the copies were made, up to the end mark; without
  // waiting, the copies made so far.
  LARGE_INTEGER before, after, frequency;
  QueryPerformanceCounter(&before);
  for (size_t taken = 0; taken < walk_queue_.size(); ++taken) {
    LONG* entry = &walk_queue_[taken];
    LONG i;
    while ((i = InterlockedCompareExchange(entry, kNotQueued, kNotQueued)) == kNotQueued && waiting) SwitchToThread();
    if (i < 0) break;
    WalkOne(int(i));
  }
  QueryPerformanceCounter(&after);
  QueryPerformanceFrequency(&frequency);
  walk_ms_ = double(after.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void CaptureRun::WalkOne(int i) {
  // The thread stands: what its copy lacks is read from it.
  ThreadRecord& rec = threads_.records()[i];
  HANDLE thread = reinterpret_cast<HANDLE>(rec.handle);
  if (!context_read_[size_t(i)]) return;
  if (!copied_whole_[size_t(i)] && stack_bases_[size_t(i)] > contexts_[size_t(i)].Rsp) {
    // The rest of the used stack in one read, where the loose room goes.
    ++short_copies_;
    uint64_t from = contexts_[size_t(i)].Rsp + copied_[size_t(i)];
    MemoryCache().Preload(from, stack_bases_[size_t(i)], TargetMemoryCache::kMaxPreloadPages, true);
  }
  rec.frame_count = WalkStack(process_.get(), thread, &contexts_[size_t(i)], rec.frames, kMaxFrames);
}

void CaptureRun::FinishWalks() {
  // Every stack has been copied and queued by now: the end mark lets the
  // walker finish.
  InterlockedExchange(&all_suspended_, 1);
  if (walker_) {
    QueueWalk(kEndOfWalks);
    WaitForSingleObject(walker_.get(), INFINITE);
    walker_.reset();
  } else {
    AnnounceWalks();
    RunWalks(false);
  }
  Trace("%d stacks read in part while walked: their copies were short\n", short_copies_);
}

void CaptureRun::ReadNames() {
  // Every thread stands: the names, from the frames its walk found.
  for (int i = 0; i < thread_count_; ++i) {
    ThreadRecord& rec = threads_.records()[i];
    if (rec.frame_count > 4) {
      uint8_t bytes[20];
      ReadProcessValue(process_.get(), rec.frames[rec.frame_count - 4].params[0], bytes, sizeof bytes);
      char name[5];
      memcpy(name, bytes + 4, 4);
      name[4] = '\0';
      CopyBounded(rec.name, sizeof rec.name, name);
    }
    if (!opt_.selected.every && !opt_.selection.empty() && rec.name[0] != '\0' &&
        strcasecmp(rec.name, opt_.selection.c_str()) == 0) {
      opt_.selected.tid = rec.tid;
    }
  }
  if (opt_.selected.NeedsName()) {
    opt_.selected.every = true;
    selection_missed_ = true;
  }
}

void CaptureRun::ReportWalkFailures() {
  for (int i = 0; i < thread_count_; ++i) {
    if (context_read_[size_t(i)]) continue;
    printf("% 5d failed to get tid context, err(%d)\n", int(threads_.records()[i].tid), int(context_errors_[size_t(i)]));
  }
  if (selection_missed_) {
    printf("failed to locate tid %s, dumping out all information", opt_.selection.c_str());
  }
}

void CaptureRun::ThawChosen() {
  // As with a freeze, a -t word that matched nothing thaws nothing: a
  // mistyped name must not release every thread left frozen (or that the
  // process keeps suspended itself).
  bool thaw = opt_.thaw && !selection_missed_;
  int matched = 0;  // threads the -t word chose
  for (int i = 0; i < thread_count_; ++i) {
    ThreadRecord& rec = threads_.records()[i];
    HANDLE thread = reinterpret_cast<HANDLE>(rec.handle);
    bool chosen = opt_.selected.Chooses(rec.tid);
    if (chosen && !selection_missed_) ++matched;
    if (opt_.freeze && !selection_missed_ && chosen) continue;
    DWORD last = resumed_to_[size_t(i)];
    if (last == DWORD(-1)) {
      printf("% 5d failed to resume tid, err(%d)\n", int(rec.tid), int(resume_errors_[size_t(i)]));
      continue;
    }
    while (thaw && chosen && last > 1) {
      last = ResumeThread(thread);
      if (last == DWORD(-1)) {
        printf("% 5d failed to resume tid, err(%d)\n", int(rec.tid), int(GetLastError()));
        break;
      }
    }
    if (last == 1) rec.suspended = 0;
  }
  if (opt_.freeze && frozen_ == 0 && !opt_.selection.empty()) {
    printf("no thread frozen: -t %s matches no thread\n", opt_.selection.c_str());
    nothing_chosen_ = true;
  }
  if (opt_.thaw && matched == 0 && !opt_.selection.empty()) {
    printf("no thread thawed: -t %s matches no thread\n", opt_.selection.c_str());
    nothing_chosen_ = true;
  }
}

void CaptureRun::CloseAll() {
  for (int i = 0; i < thread_count_; ++i) {
    ThreadRecord& rec = threads_.records()[i];
    if (size_t(i) < thread_handles_.size()) thread_handles_[size_t(i)].reset();
    rec.handle = 0;
  }
}

bool CaptureRun::ReadBackRawDump() {
  Progress("completed all thread activities");
  Trace("Loading up module map files\n");
  if (!ReadRawModuleTable(&raw_in_)) {
    Trace("error loading map files\n");
    return false;
  }
  if (!ReadRawThreads(&raw_in_, threads_.records(), thread_count_)) {
    Trace("failed to read raw info\n");
    return false;
  }
  return true;
}

void CaptureRun::DecodeFrames() {
  for (int i = 0; i < thread_count_; ++i) {
    ThreadRecord& rec = threads_.records()[i];
    for (int f = 0; f < rec.frame_count && f < kMaxFrames; ++f) {
      DecodeAddress(rec.frames[f].pc, rec.frames[f].text, opt_.map_mode, opt_.raw_mode, process_.get());
    }
  }
}

void CaptureRun::SaveRawDump() {
  if (!opt_.raw_mode || !raw_out_.is_open()) return;
  // Each part is written even when one before it could not be; the dump
  // takes its name only when all of it was written.
  bool whole = WriteRawHeader(&raw_out_, uint32_t(opt_.pid), uint32_t(thread_count_), command_line_);
  whole = WriteRawModuleTable(&raw_out_) && whole;
  whole = WriteRawThreads(&raw_out_, threads_.records(), thread_count_) && whole;
  if (whole && raw_out_.Commit()) return;
  if (whole) {
    save_failed_ = true;  // Commit said why
    return;
  }
  raw_out_.Discard();
  printf("raw output file %s not saved\n", raw_out_.name().c_str());
  save_failed_ = true;
}

void CaptureRun::PrintAllReports() {
  ReportRequest req;
  req.records = threads_.records();
  req.count = thread_count_;
  req.selected = opt_.selected;
  req.selection = opt_.selection;
  req.cpu_table = opt_.cpu_table;
  req.stack_dump = opt_.stack_dump;
  req.utc_now = UtcNow;
  PrintReports(req);
}

}  // namespace stackpeek
