// A child for the home-utility tests. The first argument picks what it does:
//   echo ARGS...    reads one line from standard input, writes
//                   "pid=<pid> argc=<n> [arg]... got:<line>" to standard output
//                   and "err:<line>" to standard error, exits 7
//   early           writes 8 bytes at once, exits 0
//   marker PATH     creates the file PATH, exits 0
//   record CODE ... writes what it was given (working directory, PATH,
//                   command line, console) to the file named by
//                   SPAWNCHILD_RECORD, exits CODE
//   serve IN OUT    creates the two named pipes and waits to be ended
#include <windows.h>

#include "common/ansi_names.h"
#include "common/handle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static int Echo(int argc, char** argv) {
  char line[1024] = {0};
  DWORD got = 0;
  std::string text;
  char c;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') text.push_back(c);
  snprintf(line, sizeof line, "pid=%lu argc=%d", GetCurrentProcessId(), argc - 1);
  std::string out = line;
  for (int i = 2; i < argc; ++i) out += std::string(" [") + argv[i] + "]";
  out += " got:" + text + "\n";
  std::string err = "err:" + text + "\n";
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), (DWORD)out.size(), &n, nullptr);
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), err.data(), (DWORD)err.size(), &n, nullptr);
  return 7;
}

static int Record(int argc, char** argv) {
  const char* path = getenv("SPAWNCHILD_RECORD");
  if (path != nullptr) {
    char cwd[MAX_PATH * 2] = {0};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    static char env_path[32768];
    env_path[0] = 0;
    GetEnvironmentVariableA("PATH", env_path, sizeof env_path);
    static wchar_t wide_path[32768];
    wide_path[0] = 0;
    GetEnvironmentVariableW(L"PATH", wide_path, 32768);
    std::string rec = std::string("cwd=") + cwd + "\npath=" + env_path + "\nwpath=" + common::Utf8FromWide(wide_path) +
                      "\ncmdline=" + GetCommandLineA() + "\nconsole=" + (GetConsoleWindow() ? "yes" : "no") + "\n";
    common::Handle h(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD n;
    WriteFile(h.get(), rec.data(), (DWORD)rec.size(), &n, nullptr);
  }
  return argc > 2 ? atoi(argv[2]) : 0;
}

static int Serve(const char* in_name, const char* out_name) {
  HANDLE a = CreateNamedPipeA(in_name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  HANDLE b = CreateNamedPipeA(out_name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  if (a == INVALID_HANDLE_VALUE || b == INVALID_HANDLE_VALUE) return 1;
  Sleep(60000);  // the test ends it
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (strcmp(argv[1], "echo") == 0) return Echo(argc, argv);
  if (strcmp(argv[1], "early") == 0) {
    DWORD n;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "EARLY!!!", 8, &n, nullptr);
    return 0;
  }
  if (strcmp(argv[1], "marker") == 0 && argc > 2) {
    common::Handle h(CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return 0;
  }
  if (strcmp(argv[1], "record") == 0) return Record(argc, argv);
  if (strcmp(argv[1], "serve") == 0 && argc > 3) return Serve(argv[2], argv[3]);
  return 2;
}
