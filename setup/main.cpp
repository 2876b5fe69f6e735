// setup: the installer bootstrap's entry point and its version mode.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_line.h"
#include "console.h"
#include "launcher.h"
#include "paths.h"

namespace {

// Prints the installer version from drxparam.ini and ends the process.
[[noreturn]] void RunVersionMode(const std::string& elem0) {
  std::string exe_dir;
  std::string module = setup::ModulePath();
  // Zeroed and one larger than the longest path accepted below, so the copy always stays
  // terminated.
  char path[1025] = {0};
  DWORD n = static_cast<DWORD>(module.size());
  // On failure exe_dir stays empty, so the last two candidates begin with a backslash and point at
  // the root of the current drive.
  if (n == 0 || n >= 1024) {
    fprintf(stderr, "GetCurrentDir() failed, error %lu\n", GetLastError());
  } else {
    memcpy(path, module.c_str(), n);
    char drive[_MAX_DRIVE], dir[1024];
    _splitpath(path, drive, dir, nullptr, nullptr);
    exe_dir = std::string(drive) + dir;
    // For example "C:\kit\" becomes "C:\kit", so appending "\drxparam.ini" adds a single
    // separator.
    if (!exe_dir.empty() && exe_dir.back() == '\\') exe_dir.pop_back();
  }
  std::string e0 = elem0;
  // ".\setup.exe" becomes "setup.exe", which has no backslash and gives elem_dir ".";
  // "D:\stage\setup.exe" gives "D:\stage".
  if (e0.compare(0, 2, ".\\") == 0) e0.erase(0, 2);
  size_t slash = e0.rfind('\\');
  std::string elem_dir = slash == std::string::npos ? std::string(".") : e0.substr(0, slash);
  // Search order: the element's directory, its parent, then the module's directory and its parent.
  // The first candidate that exists is used.
  const std::string candidates[] = {
      elem_dir + "\\drxparam.ini",
      elem_dir + "\\..\\drxparam.ini",
      exe_dir + "\\drxparam.ini",
      exe_dir + "\\..\\drxparam.ini",
  };
  const std::string* found = nullptr;
  for (const std::string& c : candidates) {
    // Mode 0 tests only that the file exists.
    if (_access(c.c_str(), 0) == 0) {
      found = &c;
      break;
    }
  }
  if (!found) {
    setup::SetUpConsole();
    printf("Unable to find drxparam.ini file \n");
    fflush(stdout);
    // Keeps the console open until a key is pressed.
    system("PAUSE");
    exit(1);
  }
  char version[1024] = {0};
  GetPrivateProfileStringA("Drovix", "KST_VERSION", "", version, sizeof version, found->c_str());
  // Used when the key is missing or empty.
  if (!version[0]) strcpy(version, "1.7.0.0.0");
  setup::SetUpConsole();
  printf("Drovix Kitsetter: Version %s \n", version);
  fflush(stdout);
  system("PAUSE");
  exit(0);
}

}  // namespace

// tail is the command line without the program name; a null tail becomes empty text.
// RunVersionMode never returns.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int) {
  std::string elem0 = setup::ModulePath();
  std::string elem1 = tail ? tail : "";
  if (setup::IsVersionRun(elem0, elem1)) RunVersionMode(elem0);
  return setup::LauncherMain({elem0, elem1}, elem0);
}
