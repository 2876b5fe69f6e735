// "Message QSV": Finish runs the command.
#include "pages.h"

namespace {

void layout(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  place(GetDlgItem(page, kIdText), 0, 0, w, h, w, h);
}

}  // namespace

INT_PTR CALLBACK finish_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      create_control(page, "STATIC",
                     "When you press finish, diskstamp will update the disk stamps and notify all QSV instances "
                     "in the cluster if necessary. The changes are not persistent until then.",
                     0, 0, kIdText);
      layout(page);
      return TRUE;
    case WM_SIZE:
      layout(page);
      return TRUE;
    case WM_NOTIFY:
      switch (reinterpret_cast<NMHDR*>(lp)->code) {
        case PSN_SETACTIVE:
          set_buttons(page, kButtonsBackFinish);
          return notify_result(page, 0);
        case PSN_WIZFINISH:
          perform_stamp_command(GetParent(page));
          free_wizard_context(GetParent(page));
          return notify_result(page, FALSE);
        case PSN_KILLACTIVE:
          return notify_result(page, FALSE);
        case PSN_RESET:
          free_wizard_context(GetParent(page));
          return notify_result(page, 0);
      }
      return FALSE;
  }
  return FALSE;
}
