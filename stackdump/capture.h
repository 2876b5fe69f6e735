// One run of the stack dumper, in the order of its phases.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "raw_file.h"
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

class CaptureRun {
 public:
  int Execute(int argc, char** argv);
  ~CaptureRun();

 private:
  bool ReadOptions(int argc, char** argv);
  bool EnableDebugPrivilege();
  bool BindNativeLayer();
  bool ChooseTarget();
  bool CreateRawOutput();
  bool ListThreads();
  bool OpenTargetAndPrintHeader();
  void CaptureLive();
  void OpenAll();
  void SuspendAll();
  void WalkAll();
  void ResumeAll();
  void CloseAll();
  bool ReadBackRawDump();
  void DecodeFrames();
  void SaveRawDump();
  void PrintAllReports();

  Options& opt_ = RunOptions();
  ThreadTable threads_;
  HANDLE token_ = nullptr;  // kept until the process ends
  HANDLE process_ = nullptr;
  WinRawFile raw_in_;
  WinRawFile raw_out_;
  char command_line_[10240] = {};
  int thread_count_ = 0;
  bool selection_missed_ = false;  // the -t word matched no thread
  std::vector<uint64_t> stack_bases_;
};

}  // namespace stackpeek
