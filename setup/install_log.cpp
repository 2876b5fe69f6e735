/*
 * Keeps two append-mode log streams, the install log and the time log, in file-scope state;
 * callers open one, write to it and close it again, and may do so many times in a run. Both open
 * through OpenLog, which puts the file in a "logs" subdirectory of a chosen directory: the
 * override (install log only) or the inst_loc value under the DROVIX key of the 64-bit or
 * WOW6432Node registry view. Without either, the file goes in the caller's directory. Writes flush
 * at once and are dropped while a stream is closed. Show and ShowLiteral send one message to the
 * console and the install log together.
 */
#include "install_log.h"

#include <windows.h>

#include "launcher_state.h"
#include "messages.h"
#include "paths.h"
#include "common/handle.h"

namespace setup {

namespace {

FILE* g_log = nullptr;
std::string g_log_path;
std::string g_override;
FILE* g_time_log = nullptr;
std::string g_time_log_path;
common::RegKey g_drovix_key;  // read again at each open of the log
bool g_key_tried = false;

std::string InventoryDir() {
  // The key is opened at most once per process, and a failure is remembered, so later opens of the
  // log never retry it.
  if (!g_key_tried) {
    g_key_tried = true;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\DROVIX", 0, KEY_QUERY_VALUE, g_drovix_key.receive()) !=
            ERROR_SUCCESS &&
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432NODE\\DROVIX", 0, KEY_QUERY_VALUE,
                      g_drovix_key.receive()) != ERROR_SUCCESS) {
      // Neither view opened: the key is left empty, so this call and every later one give no
      // directory.
      g_drovix_key.reset();
    }
  }
  if (!g_drovix_key) return "";
  char buf[1024] = {0};
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  if (RegQueryValueExA(g_drovix_key.get(), "inst_loc", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return "";
  }
  // The size returned may or may not count a terminating null, so one is written explicitly,
  // clamped inside the buffer.
  buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
  // Only a full path names one place: the launcher changes directory
  // between its opens of the log, and a relative (or drive-relative) value
  // would give one run several logs directories. Such a value counts as
  // unreadable.
  std::string dir = buf;
  return IsFullPath(dir) ? dir : std::string();
}

FILE* OpenLog(FILE** stream, std::string* path, std::string dir_text, const std::string& dir,
              const std::string& name) {
  if (!dir_text.empty()) {
    AppendPathPart(&dir_text, "logs");
  } else {
    dir_text = dir;
  }
  if (!EnsureDirectory(dir_text)) {
    // When the directory cannot be made, a stream that is already open stays open with its path
    // unchanged; the path is cleared only when none is open.
    if (*stream) return *stream;
    path->clear();
    return nullptr;
  }
  std::string full = dir_text + name;
  if (full.size() > kMaxText) {
    if (*stream) return *stream;
    path->clear();
    return nullptr;
  }
  // The old stream closes only once the new path is known to fit; if fopen then fails, both the
  // stream and its path end up empty.
  if (*stream) {
    fclose(*stream);
    *stream = nullptr;
  }
  *stream = fopen(full.c_str(), "a");
  if (!*stream) {
    path->clear();
    return nullptr;
  }
  *path = full;
  return *stream;
}

}  // namespace

void SetLogDirOverride(const std::string& dir) { g_override = dir; }
const std::string& LogDirOverride() { return g_override; }

FILE* OpenInstallLog(const std::string& dir, const std::string& stamp, const std::string& base) {
  // A set override wins over the registry. The time log never uses the override.
  std::string d = !g_override.empty() ? g_override : InventoryDir();
  return OpenLog(&g_log, &g_log_path, d, dir, base + stamp + ".log");
}

void WriteInstallLog(const std::string& text) {
  if (!g_log) return;
  fwrite(text.data(), 1, text.size(), g_log);
  fflush(g_log);
}

void CloseInstallLog() {
  if (g_log) fclose(g_log);
  g_log = nullptr;
}

const std::string& InstallLogPath() { return g_log_path; }
const std::string& TimeLogPath() { return g_time_log_path; }

FILE* OpenTimeLog(const std::string& dir, const std::string& stamp) {
  return OpenLog(&g_time_log, &g_time_log_path, InventoryDir(), dir, "\\time" + stamp + ".log");
}

void WriteTimeLog(const std::string& text) {
  if (!g_time_log) return;
  fwrite(text.data(), 1, text.size(), g_time_log);
  fflush(g_time_log);
}

void CloseTimeLog() {
  if (g_time_log) fclose(g_time_log);
  g_time_log = nullptr;
}

void Show(const char* id, std::initializer_list<MsgArg> args) {
  PrintConsoleText(LocalText(id, args));
  WriteInstallLog(BaseText(id, args));
}

void ShowLiteral(const std::string& text) {
  PrintConsoleText(text);
  WriteInstallLog(text);
}

}  // namespace setup
