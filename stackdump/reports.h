// The CPU table, the suspended-threads table and the stack dump.
#pragma once

#include <cstdint>
#include <string>

#include "records.h"
#include "selection.h"

namespace stackpeek {

// A duration in 100-ns units as "h:mm:ss.mmm" (hours not reduced to a day).
void FormatFileTime(uint64_t duration, char out[64]);

struct ReportRequest {
  const ThreadRecord* records = nullptr;
  int count = 0;
  ThreadSelection selected;
  std::string selection;
  bool cpu_table = false;
  bool stack_dump = false;
  uint64_t (*utc_now)() = nullptr;  // current UTC time as a FILETIME value
};

// Prints the CPU table (or, without it, the suspended-threads table), then
// the stack dump, to standard output.
void PrintReports(const ReportRequest& req);

bool IsSelected(const ThreadRecord& rec, const ThreadSelection& selected, const std::string& selection);

}  // namespace stackpeek
