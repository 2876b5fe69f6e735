// "Delete stamps": the stamped partitions whose stamps are removed.
#include "pages.h"

namespace {

const int kColumns = 3;

void layout(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  place(GetDlgItem(page, kIdText), 0, 0, w, 20, w, h);
  place(GetDlgItem(page, kIdList), 0, 20, w, h - 20, w, h);
}

void create(HWND page) {
  create_control(page, "STATIC", "Select the disks to be unstamped", 0, 0, kIdText);
  create_disk_list(page, 0, true, kColumns);
  layout(page);
}

void activate(HWND page) {
  HWND list = GetDlgItem(page, kIdList);
  ListView_DeleteAllItems(list);
  fill_disk_list(list, GetParent(page), first_stamped_record, next_stamped_record, kColumns);
  set_buttons(page, kButtonsBack);
  new_sort_state(list);
}

void update_buttons(HWND page) {
  set_buttons(page, ListView_GetSelectedCount(GetDlgItem(page, kIdList)) > 0 ? kButtonsBackNext : kButtonsBack);
}

}  // namespace

INT_PTR CALLBACK delete_stamps_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      create(page);
      return TRUE;
    case WM_SIZE:
      layout(page);
      return TRUE;
    case WM_NOTIFY: {
      NMHDR* hdr = reinterpret_cast<NMHDR*>(lp);
      HWND list = GetDlgItem(page, kIdList);
      if (hdr->hwndFrom == list) {
        if (answer_display_info(GetParent(page), hdr)) return TRUE;
        switch (hdr->code) {
          case LVN_ITEMCHANGED:
          case NM_CLICK:
            update_buttons(page);
            return FALSE;
          case LVN_COLUMNCLICK:
            sort_list_by_column(list, reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem);
            return FALSE;
        }
        return FALSE;
      }
      switch (hdr->code) {
        case PSN_SETACTIVE:
          activate(page);
          return notify_result(page, 0);
        case PSN_WIZNEXT:
          if (WizardContext* ctx = wizard_context(GetParent(page))) {
            clear_selected(ctx);
            mark_selected_records(list, ctx);
          }
          return notify_result(page, 0);
        case PSN_KILLACTIVE:
          remove_sort_state(list);
          return notify_result(page, FALSE);
        case PSN_RESET:
          remove_sort_state(list);
          free_wizard_context(GetParent(page));
          return notify_result(page, 0);
      }
      return FALSE;
    }
  }
  return FALSE;
}
