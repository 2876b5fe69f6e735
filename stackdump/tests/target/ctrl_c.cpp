// Sends Ctrl-C to the console of another process once told to.
//
//   sp_ctrl_c <pid> <attached-event> <go-event>
//
// Attaches to the console of pid, sets the attached event, waits for the
// go event and then sends Ctrl-C to every process on that console (it
// ignores the event itself). Exit code 0 when the event was sent.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  DWORD pid = DWORD(strtoul(argv[1], nullptr, 10));
  HANDLE attached = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (!attached || !go) return 3;
  FreeConsole();
  // The console of a process that has only just started may not take
  // others yet.
  bool in = false;
  for (int i = 0; i < 2000 && !in; ++i) {
    in = AttachConsole(pid) != FALSE;
    if (!in) Sleep(1);
  }
  if (!in) return 4;
  SetConsoleCtrlHandler(nullptr, TRUE);
  SetEvent(attached);
  if (WaitForSingleObject(go, 120000) != WAIT_OBJECT_0) return 5;
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 6;
}
