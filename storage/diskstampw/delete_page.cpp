// "Delete stamps": the stamped partitions whose stamps are removed.
#include "pages.h"

namespace {

// Three columns: label, device and size. The status column of the select page is left out.
// create_disk_list and fill_disk_list must both get this same count.
const int kColumns = 3;

void create(HWND page) {
  create_control(page, "STATIC", "Select the disks to be unstamped", 0, 0, kIdText);
  create_disk_list(page, 0, true, kColumns);
}

void activate(HWND page) {
  HWND list = GetDlgItem(page, kIdList);
  ListView_DeleteAllItems(list);
  // Only stamped records are listed, through the stamped walk. Each item keeps a pointer to its
  // context record and asks for its text later.
  fill_disk_list(list, GetParent(page), first_stamped_record, next_stamped_record, kColumns);
  set_buttons(page, kButtonsBack);
  new_sort_state(list);
}

LONG_PTR leave_forward(HWND page) {
  if (WizardContext* ctx = wizard_context(GetParent(page))) {
    clear_selected(ctx);
    // Marks from an earlier visit are cleared first, so only the current selection reaches the
    // final command.
    mark_selected_records(GetDlgItem(page, kIdList), ctx);
  }
  return 0;
}

bool list_notify(HWND page, NMHDR* hdr, LONG_PTR*) {
  if (hdr->code == LVN_ITEMCHANGED || hdr->code == NM_CLICK) update_choice_buttons(page);
  return false;
}

PageHandlers page_handlers() {
  PageHandlers h;
  h.create = create;
  h.layout = layout_text_and_list;
  h.activate = activate;
  h.next = leave_forward;
  h.list_notify = list_notify;
  return h;
}

const PageHandlers kPage = page_handlers();

}  // namespace

INT_PTR CALLBACK delete_stamps_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return run_page(kPage, page, msg, wp, lp);
}
