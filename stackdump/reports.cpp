/*
 * Prints a capture's thread records as text. PrintReports picks the CPU table or, without it, the
 * suspended-threads table, then adds the stack dump if asked; each keeps only the threads
 * IsSelected chooses. Both tables share one column heading and PrintRow, and req.utc_now is called
 * once for each printed row.
 */
#include "reports.h"

#include <cstdio>
#include <strings.h>

namespace stackpeek {

// 100-ns units become milliseconds, then are split; e.g. 123456789012 gives 12345678 ms, printed
// "3:25:45.678".
void FormatFileTime(uint64_t duration, char out[64]) {
  uint64_t ms = duration / 10000;
  snprintf(out, 64, "%llu:%02llu:%02llu.%03llu",
           static_cast<unsigned long long>(ms / 3600000),
           static_cast<unsigned long long>((ms / 60000) % 60),
           static_cast<unsigned long long>((ms / 1000) % 60),
           static_cast<unsigned long long>(ms % 1000));
}

// A thread is chosen by its id (or by a selection of every thread), else by its name matching the
// selection text without regard to case.
bool IsSelected(const ThreadRecord& rec, const ThreadSelection& selected, const std::string& selection) {
  if (selected.Chooses(rec.tid)) return true;
  return strcasecmp(rec.name, selection.c_str()) == 0;
}

namespace {

const char kColumns[] =
    " tid\t\t user time \tkernel time\telapsed time\tsuspend count\n"
    " ----\t\t-----------\t-----------\t------------\t------------\n";

// The mark is printed only for suspended == 1, so such rows start one character later; the suspend
// column shows prior_suspend_count there and 0 otherwise.
void PrintRow(const ThreadRecord& rec, char mark, uint64_t now) {
  char user[64], kernel[64], elapsed[64];
  if (rec.suspended == 1) putchar(mark);
  if (rec.name[0] != '\0') {
    printf("%6d [%s]\t", int(rec.tid), rec.name);
  } else {
    printf("%6d\t\t", int(rec.tid));
  }
  FormatFileTime(rec.user_time.value(), user);
  FormatFileTime(rec.kernel_time.value(), kernel);
  FormatFileTime(now - rec.creation_time.value(), elapsed);
  printf("%s\t%s\t%s", user, kernel, elapsed);
  if (rec.suspended == 1) {
    printf("\t   %d\n", int(rec.prior_suspend_count));
  } else {
    printf("\t   0\n");
  }
}

void PrintCpuTable(const ReportRequest& req) {
  printf("\n**** Thread CPU usage statistics ****\n\n%s", kColumns);
  for (int i = 0; i < req.count; ++i) {
    const ThreadRecord& rec = req.records[i];
    if (IsSelected(rec, req.selected, req.selection)) PrintRow(rec, '#', req.utc_now());
  }
}

void PrintSuspendedTable(const ReportRequest& req) {
  bool heading = false;
  for (int i = 0; i < req.count; ++i) {
    const ThreadRecord& rec = req.records[i];
    // The heading waits for the first suspended, selected thread, so when there is none nothing at
    // all is printed.
    if (rec.suspended != 1 || !IsSelected(rec, req.selected, req.selection)) continue;
    if (!heading) {
      printf("\n**** Suspended Threads ****\n\n%s", kColumns);
      heading = true;
    }
    PrintRow(rec, '*', req.utc_now());
  }
}

void PrintStackDump(const ReportRequest& req) {
  printf("\n\n****  Thread stack dump ****\n\n");
  for (int i = 0; i < req.count; ++i) {
    const ThreadRecord& rec = req.records[i];
    if (!IsSelected(rec, req.selected, req.selection)) continue;
    // Any nonzero suspended value prefixes the count here, while the tables test for exactly 1.
    if (rec.suspended != 0) printf("#%d ", int(rec.prior_suspend_count));
    if (rec.name[0] != '\0') {
      printf("tid[%d]  [%s]\n-----------------\n", int(rec.tid), rec.name);
    } else {
      printf("tid[%d]\n------------\n", int(rec.tid));
    }
    // Clamped here too, so a record that was not sanitized cannot index past frames.
    int frames = rec.frame_count < 0 ? 0 : (rec.frame_count > kMaxFrames ? kMaxFrames : rec.frame_count);
    for (int f = 0; f < frames; ++f) {
      const FrameRecord& fr = rec.frames[f];
      char p[4][17];
      printf("%-40s%s %s %s %s\n", fr.text, Hex16(fr.params[0], p[0]), Hex16(fr.params[1], p[1]),
             Hex16(fr.params[2], p[2]), Hex16(fr.params[3], p[3]));
    }
    printf("\n");
  }
}

}  // namespace

void PrintReports(const ReportRequest& req) {
  if (req.cpu_table) {
    PrintCpuTable(req);
  } else {
    PrintSuspendedTable(req);
  }
  if (req.stack_dump) PrintStackDump(req);
  fflush(stdout);
}

}  // namespace stackpeek
