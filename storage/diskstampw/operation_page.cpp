// The first page: add or change stamps, or delete them.
#include "pages.h"

namespace {

// The two texts share their control id.
enum TextRole : LONG_PTR { kIntroText = 1, kHintText = 2 };

void layout(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  // Both texts carry kIdText, so GetDlgItem could find only one of them; the role tells them
  // apart.
  HWND intro = control_with_role(page, kIntroText);
  HWND hint = control_with_role(page, kHintText);
  place(intro, 0, 0, w, h - 150, w, h);
  place(hint, 0, h - 150, w, h - 120, w, h);
  // The radios are centred for a width of 90. E.g. w = 400 puts them at x = 155, below the hint
  // line.
  place(GetDlgItem(page, kIdAddRadio), (w - 90) / 2, h - 130, w, 30, w, h);
  place(GetDlgItem(page, kIdDeleteRadio), (w - 90) / 2, h - 100, w, 30, w, h);
}

void create(HWND page) {
  HWND intro = create_control(page, "STATIC",
                              "This wizard will step through the process of configuring new disks for use in a "
                              "Storvane (QSV) disk group. On Windows, new disks must be stamped with this tool or "
                              "the command line version before they are available for use in the QSV instance.",
                              0, 0, kIdText);
  set_control_role(intro, kIntroText);
  HWND hint = create_control(page, "STATIC",
                             "You may add, update, or delete the stamps from disk partitions using this tool.", 0, 0,
                             kIdText);
  set_control_role(hint, kHintText);
  // WS_GROUP on the first radio starts the group that the arrow keys move through.
  create_control(page, "BUTTON", "Add or change label", 0x10C09 | WS_GROUP, 0, kIdAddRadio);
  create_control(page, "BUTTON", "Delete labels", 0x10C09, 0, kIdDeleteRadio);
}

void activate(HWND page) {
  HWND sheet = GetParent(page);
  // Pages added by an earlier Next are removed, so going back and choosing again adds no
  // duplicates.
  remove_added_pages(sheet);
  // Delete is offered only when some disk already holds a stamp.
  EnableWindow(GetDlgItem(page, kIdDeleteRadio), any_stamped_disk(sheet));
  WizardContext* ctx = wizard_context(sheet);
  // Next stays off until a mode has been picked.
  set_buttons(page, ctx && ctx->mode != kModeNone ? kButtonsNext : kButtonsNone);
}

void command(HWND page, WPARAM wp) {
  int id = LOWORD(wp);
  if ((id == kIdAddRadio || id == kIdDeleteRadio) && HIWORD(wp) == BN_CLICKED) {
    // The radio ids equal the mode values, so the clicked id is stored directly as the mode.
    if (WizardContext* ctx = wizard_context(GetParent(page))) ctx->mode = id;
    CheckRadioButton(page, kIdAddRadio, kIdDeleteRadio, id);
    set_buttons(page, kButtonsNext);
  }
}

LONG_PTR add_path_pages(HWND page) {
  HWND sheet = GetParent(page);
  WizardContext* ctx = wizard_context(sheet);
  // Returning -1 from PSN_WIZNEXT keeps the wizard on this page.
  if (ctx == nullptr) return -1;
  if (ctx->mode == kModeAdd) {
    add_wizard_page(sheet, "Select disks", select_disks_page);
    add_wizard_page(sheet, "Stamp disks", stamp_disks_page);
  } else if (ctx->mode == kModeDelete) {
    add_wizard_page(sheet, "Delete stamps", delete_stamps_page);
  }
  // Every path ends on the finish page, after the pages of the chosen mode.
  add_wizard_page(sheet, "Message QSV", finish_page);
  return 0;
}

PageHandlers page_handlers() {
  PageHandlers h;
  h.create = create;
  h.layout = layout;
  h.activate = activate;
  h.next = add_path_pages;
  h.command = command;
  return h;
}

const PageHandlers kPage = page_handlers();

}  // namespace

INT_PTR CALLBACK operation_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return run_page(kPage, page, msg, wp, lp);
}
