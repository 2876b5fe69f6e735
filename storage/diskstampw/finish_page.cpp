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

void activate(HWND page) { set_buttons(page, kButtonsBackFinish); }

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
  return run_page(kPage, page, msg, wp, lp);
}
