// The optional trace log of the current modes.
#pragma once

#include <cstdio>

namespace prcspawn {

class TraceLog {
 public:
  TraceLog() = default;
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Opens <DRX_GVS_HOME>\gvsdata\<HOSTNAME>\output\prcspawn_<pid>.log for
  // appending when PRCSPAWN_ENV_TRACE_DEBUG is TRUE (any case), through a
  // handle that the child does not inherit. A home that is not a full path
  // (drive and root, or a share), a host name that is not one plain path
  // component, a path that does not fit, or a log that cannot be opened
  // means no tracing.
  void Open();
  bool on() const { return file_ != nullptr; }

  // One line: the time and thread prefix, the message, then a line end.
  void Line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  FILE* file_ = nullptr;
};

}  // namespace prcspawn
