// The message boxes a GUI program shows (setup's error boxes): found by
// the process that owns them, read and answered (under Xvfb).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace setupfx {

// One message box of a process: caption and static text.
struct MessageBoxInfo {
  HWND window = nullptr;
  std::string caption;  // UTF-8
  std::string text;     // UTF-8
};

// The message boxes (#32770 dialogs) the process shows right now.
std::vector<MessageBoxInfo> FindMessageBoxes(DWORD pid);
// Waits for the first box of pid, up to timeout_ms.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, DWORD timeout_ms = 20000);
// Presses a button (IDOK, IDYES, IDNO ...) of a box.
void PressButton(const MessageBoxInfo& box, int id = IDOK);

}  // namespace setupfx
