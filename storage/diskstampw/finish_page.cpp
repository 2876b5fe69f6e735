// "Message QSV": Finish runs the command.
#include "pages.h"

namespace {

void create(HWND page) {
  create_control(page, "STATIC",
                 "When you press finish, diskstamp will update the disk stamps and notify all QSV instances "
                 "in the cluster if necessary. The changes are not persistent until then.",
                 0, 0, kIdText);
}

void layout(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  place(GetDlgItem(page, kIdText), 0, 0, w, h, w, h);
}

// Asked for once the sheet has set its buttons for the page.
const UINT kFocusFinish = WM_APP + 1;

// The page itself holds nothing that takes the focus: Finish, the sheet's
// default button by now, gets it, so that the keyboard works the page.
void focus_finish(HWND page) {
  HWND sheet = GetParent(page);
  if (!IsWindowVisible(page)) return;
  LRESULT def = SendMessageA(sheet, DM_GETDEFID, 0, 0);
  if (HIWORD(def) != DC_HASDEFID) return;
  HWND finish = GetDlgItem(sheet, LOWORD(def));
  if (finish != nullptr && IsWindowVisible(finish) && IsWindowEnabled(finish))
    SendMessageA(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(finish), TRUE);
}

void activate(HWND page) {
  set_buttons(page, kButtonsBackFinish);
  // The buttons are set by a posted message: the focus follows it.
  PostMessageA(page, kFocusFinish, 0, 0);
}

void finish(HWND page) {
  perform_stamp_command(GetParent(page));
  free_wizard_context(GetParent(page));
}

PageHandlers page_handlers() {
  PageHandlers h;
  h.create = create;
  h.layout = layout;
  h.activate = activate;
  h.finish = finish;
  return h;
}

const PageHandlers kPage = page_handlers();

}  // namespace

INT_PTR CALLBACK finish_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kFocusFinish) {
    focus_finish(page);
    return TRUE;
  }
  return run_page(kPage, page, msg, wp, lp);
}
