// The call log and the process-wide last error.
#include "internal.h"

#include <windows.h>

#include "common/handle.h"

namespace drximr {

namespace {
// One text for the whole process, replaced by each failure and never cleared by a success.
std::string& LastErrorText() {
  static std::string text;
  return text;
}
}  // namespace

void SetError(const std::string& text) { LastErrorText() = text; }
std::string LastError() { return LastErrorText(); }

void Log(const std::string& line) {
  char path[MAX_PATH + 1];
  // Nothing is logged when the setting is unset, empty or longer than MAX_PATH.
  DWORD n = GetEnvironmentVariableA("DRXIMR_LOG", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  // Each call opens, appends one line and closes; the sharing flags let others read and append
  // meanwhile.
  common::Handle h(CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return;
  std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(h.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace drximr
