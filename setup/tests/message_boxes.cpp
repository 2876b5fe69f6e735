/*
 * Finds a process's visible windows of the dialog class by enumerating top-level windows and
 * reading each one's caption and static text into UTF-8. The waiter polls that search, and a
 * button press is posted as a command message, so it returns without waiting for the box to handle
 * it.
 */
#include "message_boxes.h"

#include <cwchar>

#include "common/ansi_names.h"

namespace setupfx {

namespace {

struct BoxSearch {
  DWORD pid;
  std::vector<MessageBoxInfo>* out;
};

BOOL CALLBACK CollectBox(HWND w, LPARAM lp) {
  auto* search = reinterpret_cast<BoxSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // Windows of other processes are passed over while enumeration goes on, since returning FALSE
  // would stop EnumWindows.
  if (pid != search->pid) return TRUE;
  wchar_t cls[64] = {0};
  GetClassNameW(w, cls, 64);
  if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  MessageBoxInfo box;
  box.window = w;
  wchar_t buf[4096] = {0};
  GetWindowTextW(w, buf, 4096);
  box.caption = common::Utf8FromWide(buf);
  // Clears the reused buffer so the caption cannot carry over into the text.
  buf[0] = 0;
  GetDlgItemTextW(w, 0xFFFF, buf, 4096);
  box.text = common::Utf8FromWide(buf);
  search->out->push_back(box);
  return TRUE;
}

}  // namespace

std::vector<MessageBoxInfo> FindMessageBoxes(DWORD pid) {
  std::vector<MessageBoxInfo> out;
  BoxSearch search{pid, &out};
  EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&search));
  return out;
}

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    std::vector<MessageBoxInfo> boxes = FindMessageBoxes(pid);
    if (!boxes.empty()) return boxes.front();
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wraparound; between
    // searches it sleeps 50 ms.
    if (GetTickCount() - start > timeout_ms) return std::nullopt;
    Sleep(50);
  }
}

void PressButton(const MessageBoxInfo& box, int id) {
  PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

}  // namespace setupfx
