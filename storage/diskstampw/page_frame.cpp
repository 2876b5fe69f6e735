// What every page does alike: creation and layout, the list's text and
// sorting, activation, leaving and cancelling.
#include "pages.h"

INT_PTR run_page(const PageHandlers& h, HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      // create, layout and activate are called without a null check, so every page must set them.
      h.create(page);
      h.layout(page);
      // TRUE lets the dialog manager give the first control the focus. A page whose create sets
      // the focus itself returns FALSE.
      return !h.focus_set;
    case WM_SIZE:
      h.layout(page);
      return TRUE;
    case WM_COMMAND:
      if (h.command != nullptr) h.command(page, wp);
      return TRUE;
    case WM_NOTIFY:
      break;
    default:
      return FALSE;
  }
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lp);
  HWND sheet = GetParent(page);
  HWND list = GetDlgItem(page, kIdList);
  // Notifications from the list are answered here first: item text, then header clicks, then the
  // page's own handler.
  if (list != nullptr && hdr->hwndFrom == list) {
    if (answer_display_info(sheet, hdr)) return TRUE;
    if (hdr->code == LVN_COLUMNCLICK) {
      sort_list_by_column(list, reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem);
      return FALSE;
    }
    LONG_PTR result = 0;
    if (h.list_notify != nullptr && h.list_notify(page, hdr, &result)) return notify_result(page, result);
    return FALSE;
  }
  switch (hdr->code) {
    case PSN_SETACTIVE:
      h.activate(page);
      return notify_result(page, 0);
    case PSN_WIZNEXT:
      return notify_result(page, h.next ? h.next(page) : 0);
    case PSN_WIZFINISH:
      if (h.finish != nullptr) h.finish(page);
      return notify_result(page, FALSE);
    case PSN_KILLACTIVE:
      // The sort state is heap-allocated per list. Leaving the page frees it, and the page's next
      // activation makes a new one.
      if (list != nullptr) remove_sort_state(list);
      return notify_result(page, FALSE);
    case PSN_RESET:
      if (list != nullptr) remove_sort_state(list);
      // Cancel frees the context, and with it the records that the list items point to.
      free_wizard_context(sheet);
      return notify_result(page, 0);
  }
  return FALSE;
}

void update_choice_buttons(HWND page) {
  set_buttons(page, ListView_GetSelectedCount(GetDlgItem(page, kIdList)) > 0 ? kButtonsBackNext : kButtonsBack);
}

void layout_text_and_list(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  place(GetDlgItem(page, kIdText), 0, 0, w, 20, w, h);
  place(GetDlgItem(page, kIdList), 0, 20, w, h - 20, w, h);
}
