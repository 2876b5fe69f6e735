// A stand-in Java runtime (built as java.exe and as javaw.exe). It appends
// one record of how it was started to %FAKEJAVA_LOG% (default fakejava.log
// beside it) and exits with a chosen code:
//   BEGIN installer|jar / CMDLINE= / ARGC= / ARG[i]= / CWD= / PATH= /
//   STARTF= SHOW= / CONSOLE= / END
// Installer runs exit with %FAKEJAVA_RC% (default 0), after waiting while
// the file %FAKEJAVA_HOLD% exists (at most 60 s). Jar runs (-jar JAR COMP
// DEST) copy COMP\payload into DEST when it exists and exit with the code of
// the first rule "substr=code" of %FAKEJAVA_JAR_RC% (';'-separated) whose
// text occurs in COMP, else 0.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "common/handle.h"

namespace {

std::string Utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
  return s;
}

std::string Env(const char* name) {
  char buf[32768];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

void CopyDir(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  common::FindHandle f(FindFirstFileW((from + L"\\*").c_str(), &fd));
  if (!f) return;
  do {
    if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) continue;
    std::wstring a = from + L"\\" + fd.cFileName, b = to + L"\\" + fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyDir(a, b);
    } else {
      CopyFileW(a.c_str(), b.c_str(), FALSE);
    }
  } while (FindNextFileW(f.get(), &fd));
}

int Run() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int jar = -1;
  for (int i = 1; i < argc; ++i) {
    if (!wcscmp(argv[i], L"-jar")) {
      jar = i;
      break;
    }
  }
  std::string rec = std::string("BEGIN ") + (jar >= 0 ? "jar" : "installer") + "\n";
  rec += "CMDLINE=" + Utf8(GetCommandLineW()) + "\n";
  rec += "ARGC=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) rec += "ARG[" + std::to_string(i) + "]=" + Utf8(argv[i]) + "\n";
  wchar_t cwd[MAX_PATH * 4];
  GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  rec += "CWD=" + Utf8(cwd) + "\n";
  rec += "PATH=" + Env("PATH") + "\n";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  rec += "STARTF=" + std::to_string(si.dwFlags) + " SHOW=" + std::to_string(si.wShowWindow) + "\n";
  rec += "END\n";
  std::string log = Env("FAKEJAVA_LOG");
  if (log.empty()) {
    char self[MAX_PATH * 4];
    GetModuleFileNameA(nullptr, self, sizeof self);
    log = self;
    log = log.substr(0, log.find_last_of('\\')) + "\\fakejava.log";
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    common::Handle h(CreateFileA(log.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr));
    if (h) {
      DWORD done = 0;
      WriteFile(h.get(), rec.data(), static_cast<DWORD>(rec.size()), &done, nullptr);
      break;
    }
    Sleep(20);
  }
  if (jar >= 0) {
    if (jar + 3 >= argc) return 3;
    std::wstring comp = argv[jar + 2], dest = argv[jar + 3];
    std::wstring payload = comp + L"\\payload";
    if (GetFileAttributesW(payload.c_str()) != INVALID_FILE_ATTRIBUTES) CopyDir(payload, dest);
    std::string rules = Env("FAKEJAVA_JAR_RC");
    std::string c = Utf8(comp.c_str());
    size_t i = 0;
    while (i < rules.size()) {
      size_t j = rules.find(';', i);
      if (j == std::string::npos) j = rules.size();
      std::string rule = rules.substr(i, j - i);
      size_t eq = rule.rfind('=');
      if (eq != std::string::npos && c.find(rule.substr(0, eq)) != std::string::npos) {
        return atoi(rule.c_str() + eq + 1);
      }
      i = j + 1;
    }
    return 0;
  }
  std::string hold = Env("FAKEJAVA_HOLD");
  for (int i = 0; !hold.empty() && i < 600 && GetFileAttributesA(hold.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  return atoi(Env("FAKEJAVA_RC").c_str());
}

}  // namespace

int main() { return Run(); }
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Run(); }
