// One run of the stack dumper, in the order of its phases.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture_plan.h"
#include "common/handle.h"
#include "options.h"
#include "raw_dump_file.h"
#include "records.h"

namespace stackpeek {

// The 10,000 thread records of a run, one committed block.
class ThreadTable {
 public:
  bool Allocate();
  ~ThreadTable();
  ThreadRecord* records() const { return records_; }
  int count = 0;

 private:
  ThreadRecord* records_ = nullptr;
};

// The time the target's threads are stopped, and the calls on the target
// made in it (each a round trip to the system, under Wine to its server).
class CaptureWindow {
 public:
  void Open();
  void Close();
  double Milliseconds() const;
  // The longest time one thread stood, from just before its suspension to
  // just after its resumption; threads left frozen do not count.
  double LongestThreadStopMilliseconds() const;
  void Prepare(int threads);
  void ThreadStopping(int thread);
  void ThreadRunning(int thread);
  int suspends = 0;
  int context_reads = 0;
  int memory_reads = 0;
  int resumes = 0;

 private:
  static int64_t Now();
  int64_t start_ = 0;
  int64_t end_ = 0;
  std::vector<int64_t> stopping_;  // 0: not yet
  std::vector<int64_t> running_;
};

class CaptureRun {
 public:
  int Execute(int argc, char** argv);
  ~CaptureRun();

 private:
  int RunSteps(int argc, char** argv);
  bool ReadOptions(int argc, char** argv);
  bool EnableDebugPrivilege();
  bool BindNativeLayer();
  bool ChooseTarget();
  bool RefuseOwnProcess();
  bool CreateRawOutput();
  bool ListThreads();
  bool OpenTargetAndPrintHeader();
  void CaptureLive();
  void OpenAll();
  void PlanStackCopies();
  void AtMeeting();
  // The calls one member of the capture crew made on its share.
  struct CallCounts {
    int suspends = 0;
    int context_reads = 0;
    int resumes = 0;
    int frozen = 0;
  };
  static constexpr int kMaxCrew = 2;
  static constexpr int kThreadsPerMember = 16;
  static int CrewSize(int threads);
  void RunShare(int member, int half);
  void Suspend(int i, CallCounts* counts);
  void ReadContext(int i, CallCounts* counts);
  void ReadStack(int i);
  void Resume(int i, CallCounts* counts);
  // Run on a console control event (Ctrl-C, Ctrl-Break, a closed console)
  // while a capture may have threads standing: no thread is suspended
  // from then on, and every thread this run suspended, and did not leave
  // frozen on purpose, runs again. Gives how many were resumed.
  int ResumeOnInterrupt();
  static BOOL WINAPI OnConsoleControl(DWORD event);
  void ReportSuspendFailures();
  // The walks run on a thread of their own while the crew still reads:
  // each stack as soon as its copy is made, from the time every thread
  // has been suspended. The names are read from the walks' frames once
  // every thread stands.
  void StartWalker();
  static constexpr SIZE_T kWalkerStack = 1 << 20;
  void CountSuspension();
  void QueueWalk(int i);
  static DWORD WINAPI WalkerMain(void* param);
  void AnnounceWalks();
  void RunWalks(bool waiting);
  void WalkOne(int i);
  void FinishWalks();
  void ReadNames();
  void ReportWalkFailures();
  void ThawChosen();
  void CloseAll();
  bool ReadBackRawDump();
  void DecodeFrames();
  void SaveRawDump();
  void PrintAllReports();

  Options& opt_ = RunOptions();
  ThreadTable threads_;
  HANDLE token_ = nullptr;  // kept until the process ends
  common::Handle process_;
  WinRawFile raw_in_;
  WinRawFile raw_out_;
  char command_line_[10240] = {};
  int thread_count_ = 0;
  bool usage_asked_ = false;       // no words, or -?: the usage text is the answer
  bool selection_missed_ = false;  // the -t word matched no thread
  bool target_ended_ = false;      // while its threads were read
  bool save_failed_ = false;       // the raw dump asked for was not saved
  bool nothing_chosen_ = false;    // -freeze or -thaw with a -t word that chose no thread
  // Per thread record, for the capture.
  std::vector<uint64_t> stack_bases_;
  std::vector<size_t> copy_pages_;            // of its stack the copy may take
  std::vector<uint64_t> copied_;              // bytes from the stack pointer on
  std::vector<unsigned char> copied_whole_;   // bytes: the crew writes them side by side
  // Where each thread stands in the capture, changed with interlocked
  // calls only, since the console control handler reads them from a
  // thread of its own.
  enum Stand : LONG { kNotSuspended, kSuspending, kStanding, kResumed, kLeftFrozen };
  std::vector<LONG> stand_;
  std::vector<common::Handle> thread_handles_;
  volatile LONG interrupted_ = 0;
  std::vector<CONTEXT> contexts_;
  std::vector<unsigned char> context_read_;  // bytes: the crew writes them side by side
  std::vector<DWORD> resumed_to_;  // what the first resume returned
  std::vector<DWORD> context_errors_;  // of a failed context read
  std::vector<DWORD> resume_errors_;   // of a failed first resume
  std::vector<DWORD> suspend_errors_;
  std::vector<std::vector<CaptureStep>> plans_;  // one per crew member
  std::vector<CallCounts> counts_;
  CaptureWindow window_;
  int frozen_ = 0;
  // The walks: the threads whose copies are made, in that order (kEndOfWalks
  // ends the list), the walker, and what it found.
  static constexpr LONG kNotQueued = -2;
  static constexpr LONG kEndOfWalks = -1;
  std::vector<LONG> walk_queue_;
  volatile LONG queued_ = 0;
  volatile LONG suspensions_made_ = 0;  // suspension steps done, of thread_count_
  volatile LONG all_suspended_ = 0;
  common::Handle walker_;
  volatile LONG resumed_any_ = 0;
  int short_copies_ = 0;
  double walk_ms_ = 0;      // from the first walk to the last
  double meeting_ms_ = 0;   // every thread stood waiting for walks and names
};

}  // namespace stackpeek
