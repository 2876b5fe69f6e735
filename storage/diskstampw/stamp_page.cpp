// "Stamp disks": the labels of the chosen partitions, edited in place.
#include "pages.h"

#include <cstring>

namespace {

const int kColumns = 3;
const int kCancelledTextMax = 100;

void create(HWND page) {
  create_control(page, "STATIC", "Edit the stamps for the disks", 0, 0, kIdText);
  SetFocus(create_disk_list(page, LVS_EDITLABELS | LVS_SINGLESEL, false, kColumns));
}

void update_buttons(HWND page) {
  set_buttons(page, any_empty_label(GetDlgItem(page, kIdList)) ? kButtonsBack : kButtonsBackNext);
}

void activate(HWND page) {
  HWND list = GetDlgItem(page, kIdList);
  ListView_DeleteAllItems(list);
  fill_disk_list(list, GetParent(page), first_selected_record, next_selected_record, kColumns);
  new_sort_state(list);
  // The keys that open an edit work on the row with the focus: the first
  // row has it from the start.
  if (ListView_GetNextItem(list, -1, LVNI_FOCUSED) < 0 && ListView_GetItemCount(list) > 0)
    ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  update_buttons(page);
}

HWND edit_item(HWND list, int flags) {
  int item = ListView_GetNextItem(list, -1, flags);
  return item >= 0 ? ListView_EditLabel(list, item) : nullptr;
}

// The key that opened the edit is the first character typed into it: its
// character, already queued for the list, goes to the edit instead, where
// it replaces the label shown.
void edit_item_from_key(HWND list) {
  HWND edit = edit_item(list, LVNI_FOCUSED);
  MSG typed;
  if (edit != nullptr && PeekMessageA(&typed, list, WM_CHAR, WM_CHAR, PM_REMOVE))
    SendMessageA(edit, WM_CHAR, typed.wParam, typed.lParam);
}

void after_edit(HWND page, int item) {
  HWND list = GetDlgItem(page, kIdList);
  autosize_columns(list, kColumns);
  update_buttons(page);
  ListView_RedrawItems(list, item, item);
}

// text: the new label, or nullptr when the edit was cancelled.
void end_edit(HWND page, int item, const char* text) {
  HWND sheet = GetParent(page);
  HWND list = GetDlgItem(page, kIdList);
  WizardContext* ctx = wizard_context(sheet);
  DiskRecord* r = item_record(list, item);
  if (ctx == nullptr || r == nullptr) return;
  if (text == nullptr) {
    char typed[kCancelledTextMax] = "";
    HWND edit = ListView_GetEditControl(list);
    if (edit != nullptr) GetWindowTextA(edit, typed, sizeof typed);
    if (typed[0] != 0) return;
    r->lib.label[0] = 0;
  } else {
    validate_label(sheet, ctx, r->lib.label, text);
  }
  after_edit(page, item);
}

void end_edit_wide(HWND page, NMLVDISPINFOW* d) {
  if (d->item.pszText == nullptr) {
    end_edit(page, d->item.iItem, nullptr);
    return;
  }
  char text[kCancelledTextMax * 2] = "";
  WideCharToMultiByte(CP_ACP, 0, d->item.pszText, -1, text, sizeof text - 1, nullptr, nullptr);
  text[sizeof text - 1] = 0;
  end_edit(page, d->item.iItem, text);
}

bool list_notify(HWND page, NMHDR* hdr, LONG_PTR* result) {
  HWND list = hdr->hwndFrom;
  switch (hdr->code) {
    case LVN_KEYDOWN: {
      WORD key = reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey;
      if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) edit_item_from_key(list);
      return false;
    }
    case NM_CLICK:
    case NM_RCLICK:
      edit_item(list, LVNI_SELECTED);
      return false;
    case LVN_BEGINLABELEDITA:
    case LVN_BEGINLABELEDITW:
      SendMessageA(ListView_GetEditControl(list), EM_LIMITTEXT, DRXIMR_LABEL_MAX, 0);
      *result = FALSE;
      return true;
    case LVN_ENDLABELEDITA: {
      NMLVDISPINFOA* d = reinterpret_cast<NMLVDISPINFOA*>(hdr);
      end_edit(page, d->item.iItem, d->item.pszText);
      *result = FALSE;
      return true;
    }
    case LVN_ENDLABELEDITW:
      end_edit_wide(page, reinterpret_cast<NMLVDISPINFOW*>(hdr));
      *result = FALSE;
      return true;
  }
  return false;
}

PageHandlers page_handlers() {
  PageHandlers h;
  h.create = create;
  h.layout = layout_text_and_list;
  h.activate = activate;
  h.list_notify = list_notify;
  h.focus_set = true;
  return h;
}

const PageHandlers kPage = page_handlers();

}  // namespace

INT_PTR CALLBACK stamp_disks_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return run_page(kPage, page, msg, wp, lp);
}
