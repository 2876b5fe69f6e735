/*
 * Loads a local and a base message catalogue from the resource directory beside the executable
 * into file-level maps, and sends texts to the console, to an error box or to a press-Enter pause.
 * LoadMessageCatalogues has to run first; before it, or after FreeMessageCatalogues, every lookup
 * gives nullptr and LocalText and BaseText give empty text. Whether output goes to the console or
 * to a box, and whether WaitForEnter waits, is read from the LauncherState that UseOutputMode
 * points at. Console output goes through g_console, which the load sets and InitConsoleHandle sets
 * again.
 */
#include "messages.h"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "launcher_state.h"
#include "paths.h"

namespace setup {

namespace {

std::unique_ptr<MessageMap> g_local;
std::unique_ptr<MessageMap> g_base;
HANDLE g_console = nullptr;
// Not owned: the state has to outlive every output call, and LauncherMain sets this back to
// nullptr when its run ends.
const LauncherState* g_mode = nullptr;  // silent mode and -NOWAIT live there

// Size of each UTF-16 buffer, terminator included, so at most 1022 units of text fit.
constexpr int kConversionUnits = 1023;

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  fclose(f);
  return true;
}

bool LoadInto(const std::string& path, MessageMap& map) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  std::string warnings;
  // Reader warnings go to standard error, and the file still counts as loaded.
  ReadCatalogue(bytes, map, &warnings);
  if (!warnings.empty()) fputs(warnings.c_str(), stderr);
  return true;
}

std::string ResourceDir() {
  std::string p = ModulePath();
  size_t slash = p.find_last_of('\\');
  // With no backslash in the module path, the relative ".\resource" is used.
  if (slash == std::string::npos) return ".\\resource";
  // For example "C:\kit\setup.exe" gives "C:\kit\resource".
  return p.substr(0, slash + 1) + "resource";
}

// True when the process has somewhere to write its standard error to.
bool HasErrorOutput() {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

std::string LocaleInfo(LCTYPE what) {
  char buf[16] = {0};
  // A failed call, or a value longer than the 16-character buffer, gives empty text.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, what, buf, sizeof buf) <= 0) return "";
  return buf;
}

// UTF-8 -> UTF-16 into a buffer of kConversionUnits units, terminator
// included; false when it does not fit.
bool ToWide(const std::string& text, wchar_t* out) {
  // Length -1 converts the terminator too; the call returns 0 when the text plus terminator needs
  // more than 1023 units.
  return MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out, kConversionUnits) > 0;
}

}  // namespace

int LoadMessageCatalogues() {
  // nothrow new, so a failed allocation is reported and returns 1 rather than throwing.
  g_local.reset(new (std::nothrow) MessageMap);
  g_base.reset(new (std::nothrow) MessageMap);
  if (!g_local || !g_base) {
    fputs("\nERROR: Could not allocate memory for the NLS messages map!\n", stderr);
    return 1;
  }
  std::string dir = ResourceDir();
  std::string locale = LocaleTag(LocaleInfo(LOCALE_SABBREVLANGNAME), LocaleInfo(LOCALE_SABBREVCTRYNAME));
  // For a tag such as "en_US" this gives "en"; a tag with no underscore gives the whole tag, so
  // the same file is tried twice.
  std::string lang = locale.substr(0, locale.rfind('_'));
  bool any = false;
  // Most specific file first, all into the same local map; the load succeeds when at least one of
  // the three files opens. The base map always comes from cons.nls alone.
  any |= LoadInto(dir + "\\cons_" + locale + ".nls", *g_local);
  any |= LoadInto(dir + "\\cons_" + lang + ".nls", *g_local);
  any |= LoadInto(dir + "\\cons.nls", *g_local);
  LoadInto(dir + "\\cons.nls", *g_base);
  if (!any) {
    fputs("\nERROR: Could not read any NLS message catalogue!\n", stderr);
    // Started without a console: the line above reaches no one.
    if (!HasErrorOutput()) {
      // Without standard error the line above is lost, so a box is shown instead.
      MessageBoxW(nullptr, L"Setup could not read any of its message catalogues (resource\\cons*.nls beside setup.exe).",
                  L"Setup", MB_ICONERROR);
    }
    return 1;
  }
  g_console = GetStdHandle(STD_OUTPUT_HANDLE);
  return 0;
}

void FreeMessageCatalogues() {
  g_local.reset();
  g_base.reset();
}

const char* GetLocalMessage(const char* id) { return g_local ? g_local->Find(id) : nullptr; }
const char* GetBaseMessage(const char* id) { return g_base ? g_base->Find(id) : nullptr; }

std::string AnsiToUtf8(const std::string& text) {
  bool plain = true;
  // Pure ASCII is the same in both encodings and is returned without conversion.
  for (unsigned char c : text) plain = plain && c < 0x80;
  if (plain) return text;
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // If conversion fails, the original bytes are returned.
  if (n <= 0) return text;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return text;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
  return out;
}

std::string FileTextToUtf8(const std::string& text) {
  if (text.empty()) return text;
  // MB_ERR_INVALID_CHARS makes this call fail on invalid UTF-8, so valid UTF-8 (ASCII included)
  // passes through unchanged.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) > 0) {
    return text;
  }
  return AnsiToUtf8(text);
}

namespace {

// The catalogues' texts are UTF-8; the arguments (paths, values typed by
// the user) are in the ANSI code page.
std::string Substitute(const char* text, std::initializer_list<MsgArg> args) {
  // An identifier missing from the catalogue gives empty text, whatever the arguments.
  if (!text) return std::string();
  std::vector<MsgArg> converted(args);
  for (MsgArg& a : converted) {
    if (!a.is_number) a.text = AnsiToUtf8(a.text);
  }
  return SubstituteArgs(text, converted);
}

}  // namespace

std::string LocalText(const char* id, std::initializer_list<MsgArg> args) {
  return Substitute(GetLocalMessage(id), args);
}

std::string BaseText(const char* id, std::initializer_list<MsgArg> args) {
  return Substitute(GetBaseMessage(id), args);
}

void UseOutputMode(const LauncherState* st) { g_mode = st; }

// False before UseOutputMode or after it is given nullptr.
bool SilentMode() { return g_mode && g_mode->silent; }

void* InitConsoleHandle() {
  g_console = GetStdHandle(STD_OUTPUT_HANDLE);
  return g_console;
}

void PrintConsoleText(const std::string& text) {
  // Static buffer shared by every call.
  static wchar_t wide[kConversionUnits];
  bool converted = ToWide(text, wide);
  if (!g_console || g_console == INVALID_HANDLE_VALUE) return;
  // Text too long for the buffer is written as raw bytes through stdout.
  if (!converted) {
    fputs(text.c_str(), stdout);
    fflush(stdout);
    return;
  }
  DWORD mode = 0;
  DWORD done = 0;
  // GetConsoleMode succeeds only for a real console; there WriteConsoleW prints the UTF-16 text
  // whatever the console code page is.
  if (GetConsoleMode(g_console, &mode)) {
    WriteConsoleW(g_console, wide, static_cast<DWORD>(wcslen(wide)), &done, nullptr);
  } else {
    // Redirected output: the bytes as they are, after what the runtime holds.
    fflush(stdout);
    // Redirected output receives the UTF-8 bytes. The flush above keeps them in order after
    // earlier printf output.
    WriteFile(g_console, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  }
}

void ShowErrorBox(const std::string& text) {
  static wchar_t wide[kConversionUnits];
  wchar_t caption[kConversionUnits] = {0};
  if (!ToWide(text, wide)) {
    // Too long for the box: show as much as fits.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring all(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &all[0], n);
    // Cut to 1022 units, so wcscpy's terminator fills the last slot of the 1023-unit buffer.
    all.resize(kConversionUnits - 1);
    wcscpy(wide, all.c_str());
  }
  const char* kst = GetLocalMessage("S_KST");
  // The caption is the local S_KST text, or empty when that text is missing.
  if (kst) ToWide(kst, caption);
  MessageBoxW(nullptr, wide, caption, MB_ICONERROR);
}

void ReportMessage(const std::string& text) {
  if (SilentMode()) {
    PrintConsoleText(text);
  } else {
    ShowErrorBox(text);
  }
}

void WaitForEnter() {
  // Waits only in silent mode without -NOWAIT; SilentMode being true means g_mode is not null
  // here.
  if (!SilentMode() || g_mode->no_wait) return;
  PrintConsoleText(LocalText("S_ENTER_ENTER"));
  fflush(stdout);
  // Blocks until the user presses Enter or input ends.
  getchar();
}

}  // namespace setup
