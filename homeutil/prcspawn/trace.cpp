#include "trace.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <io.h>

#include "common/paths.h"
#include "drxuts.h"
#include "../shared/as_typed.h"

namespace prcspawn {

namespace {

constexpr size_t kPathMax = 1024;

// A host name names one directory below gvsdata: no separators, no drive
// colon, no parent references.
bool PlainHostName(const char* host) {
  if (host[0] == '\0') return false;
  if (strpbrk(host, "\\/:") != nullptr) return false;
  if (strstr(host, "..") != nullptr) return false;
  // Dots and blanks alone name no directory of their own: "." is gvsdata.
  return host[strspn(host, ". ")] != '\0';
}


}  // namespace

TraceLog::~TraceLog() {
  if (file_) fclose(file_);
}

void TraceLog::Open() {
  const char* flag = getenv("PRCSPAWN_ENV_TRACE_DEBUG");
  const char* home = getenv("DRX_GVS_HOME");
  const char* host = getenv("HOSTNAME");
  if (flag == nullptr || _stricmp(flag, "TRUE") != 0 || home == nullptr || host == nullptr) return;
  // The home must say where it is by itself: an empty, relative,
  // drive-relative or rooted home would put the log below whatever current
  // directory or drive prcspawn was started in.
  if (!PlainHostName(host) || !common::IsFullPath(home)) return;
  // Nor may either be a look-alike of what was set: another home's or
  // host's directory.
  if (!homeutil::VariableCarriedAsTyped(L"DRX_GVS_HOME") || !homeutil::VariableCarriedAsTyped(L"HOSTNAME")) return;

  char dir[kPathMax];
  char path[kPathMax];
  int n = snprintf(dir, sizeof dir, "%s\\gvsdata\\%s\\output", home, host);
  if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return;
  n = snprintf(path, sizeof path, "%s\\prcspawn_%lu.log", dir, GetCurrentProcessId());
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
  file_ = fopen(path, "a+");
  if (file_ == nullptr) return;
  // The runtime opens files inheritable; the child, which is started with
  // inherited handles and runs on after us, must not hold our log open.
  HANDLE os_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  if (os_handle == INVALID_HANDLE_VALUE || !SetHandleInformation(os_handle, HANDLE_FLAG_INHERIT, 0)) {
    fclose(file_);
    file_ = nullptr;
    return;
  }

  char self[kPathMax];
  DWORD len = GetModuleFileNameA(nullptr, self, sizeof self);
  if (len >= sizeof self) len = sizeof self - 1;
  self[len] = '\0';
  Line("started %s", self);
  Line("Trace loc: [%s]", path);
}

void TraceLog::Line(const char* fmt, ...) {
  if (file_ == nullptr) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  fprintf(file_, "[%d:%d:%d:%d][tid=%lu][PRCPAWN]: ", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
          GetCurrentThreadId());
  va_list ap;
  va_start(ap, fmt);
  vfprintf(file_, fmt, ap);
  va_end(ap);
  fflush(file_);
  fputs("\n", file_);
  fflush(file_);
}

}  // namespace prcspawn
