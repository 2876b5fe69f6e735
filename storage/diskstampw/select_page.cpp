// "Select disks": the partitions to stamp, and the prefix for their names.
#include "pages.h"

namespace {

// All four columns, the status included.
const int kColumns = 4;

// Wide enough for the box, the gap after it and the whole text in the
// control's font.
int check_box_width(HWND check) {
  if (check == nullptr) return 0;
  char text[128] = "";
  int n = GetWindowTextA(check, text, sizeof text);
  SIZE extent = {0, 0};
  HDC dc = GetDC(check);
  if (dc != nullptr) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(check, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, text, n, &extent);
    SelectObject(dc, old);
    ReleaseDC(check, dc);
  }
  // E.g. a 13-pixel box, two 2-pixel edges, an 8-pixel gap and 180 pixels of text give 207.
  return GetSystemMetrics(SM_CXMENUCHECK) + 2 * GetSystemMetrics(SM_CXEDGE) + 8 + extent.cx;
}

void layout(HWND page) {
  int w, h;
  client_size(page, &w, &h);
  place(GetDlgItem(page, kIdText), 0, 0, w, 20, w, h);
  // The list ends 28 pixels above the bottom, leaving room for the 18-pixel prefix row.
  place(GetDlgItem(page, kIdList), 0, 20, w, h - 48, w, h);
  int check = check_box_width(GetDlgItem(page, kIdPrefixCheck));
  place(GetDlgItem(page, kIdPrefixCheck), 0, h - 18, check, 18, w, h);
  // The edit starts where the check box ends and takes the rest. E.g. w = 500 and a box of 200
  // give the edit 300.
  place(GetDlgItem(page, kIdPrefixEdit), check, h - 18, w - check, 18, w, h);
}

void create(HWND page) {
  create_control(page, "STATIC", "Select the disks to be stamped", 0, 0, kIdText);
  create_disk_list(page, 0, true, kColumns);
  HWND check = create_control(page, "BUTTON", "Generate stamps with this prefix", 0x10D03, 0, kIdPrefixCheck);
  // Prefixing is on by default, with DATA as the prefix. The edit takes at most DRXIMR_LABEL_MAX
  // characters.
  SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
  HWND edit = create_control(page, "EDIT", "DATA", 0x10008, WS_EX_CLIENTEDGE, kIdPrefixEdit);
  SendMessageA(edit, EM_LIMITTEXT, DRXIMR_LABEL_MAX, 0);
}

void enable_prefix(HWND page) {
  EnableWindow(GetDlgItem(page, kIdPrefixEdit), IsDlgButtonChecked(page, kIdPrefixCheck) == BST_CHECKED);
}

void activate(HWND page) {
  HWND sheet = GetParent(page);
  HWND list = GetDlgItem(page, kIdList);
  set_buttons(page, kButtonsBack);
  // Items point into the records, so they are deleted before the records are freed and enumerated
  // again.
  ListView_DeleteAllItems(list);
  if (WizardContext* ctx = wizard_context(sheet)) free_disk_records(ctx);
  fill_disk_list(list, sheet, first_disk_record, next_disk_record, kColumns);
  new_sort_state(list);
  enable_prefix(page);
  // The list is repainted at once, so the refilled list shows no rows from before.
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
}

bool confirm_force(HWND sheet) {
  // MB_DEFBUTTON2 makes No the default answer.
  return MessageBoxA(sheet,
                     "Some of the devices you selected are already stamped or have existing datafile contents. "
                     "Are you sure you want to overwrite them?",
                     "FORCE required", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

LONG_PTR leave_forward(HWND page) {
  HWND sheet = GetParent(page);
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return -1;
  clear_selected(ctx);
  // Clearing first lets a deselected record drop out. Declining the warning returns -1 and keeps
  // the page.
  if (mark_selected_records(GetDlgItem(page, kIdList), ctx) > 0 && !confirm_force(sheet)) return -1;
  // The prefix stays empty unless the box is checked. GetWindowTextA truncates it to the buffer.
  ctx->prefix[0] = 0;
  if (IsDlgButtonChecked(page, kIdPrefixCheck) == BST_CHECKED)
    GetWindowTextA(GetDlgItem(page, kIdPrefixEdit), ctx->prefix, sizeof ctx->prefix);
  return 0;
}

// Partitions that are not available are drawn grey.
LONG_PTR custom_draw(HWND page, NMLVCUSTOMDRAW* cd) {
  // Asking for item notifications at prepaint is what brings on the per-item stage below.
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (cd->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || wizard_context(GetParent(page)) == nullptr)
    return CDRF_DODEFAULT;
  const DiskRecord* r = reinterpret_cast<const DiskRecord*>(cd->nmcd.lItemlParam);
  if (r == nullptr || r->lib.state != DRXIMR_STATE_NOT_AVAILABLE) return CDRF_DODEFAULT;
  cd->clrText = RGB(0x78, 0x78, 0x78);
  cd->clrTextBk = RGB(0xFF, 0xFF, 0xFF);
  // CDRF_NEWFONT tells the list to use the colours set above.
  return CDRF_NEWFONT;
}

// Their selection is refused before it happens, so that no row is ever
// painted selected and then cleared behind the paint. The focus still
// moves onto such a row (the arrow keys pass it): a change that would
// select and focus it is refused, and the focus alone is given instead.
bool refuse_selection(const NMLISTVIEW* change) {
  // Only changes that would turn selection on are examined; a change that clears a selection
  // always passes.
  if ((change->uChanged & LVIF_STATE) == 0 || (change->uNewState & LVIS_SELECTED) == 0) return false;
  HWND list = change->hdr.hwndFrom;
  const DiskRecord* r = change->iItem >= 0 ? item_record(list, change->iItem) : nullptr;
  if (r == nullptr || r->lib.state != DRXIMR_STATE_NOT_AVAILABLE) return false;
  if ((change->uNewState & LVIS_FOCUSED) != 0 && (change->uOldState & LVIS_FOCUSED) == 0) {
    ListView_SetItemState(list, change->iItem, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetSelectionMark(list, change->iItem);
  }
  // TRUE from LVN_ITEMCHANGING stops the whole change, so the list's own focus move is replaced by
  // the one set above.
  return true;
}

void command(HWND page, WPARAM wp) {
  // BN_CLICKED is code 0, so a click on the check box enables or disables the edit. The edit's own
  // notifications have other codes.
  if (HIWORD(wp) == 0) enable_prefix(page);
}

bool list_notify(HWND page, NMHDR* hdr, LONG_PTR* result) {
  switch (hdr->code) {
    case LVN_ITEMCHANGED:
    case NM_CLICK:
      update_choice_buttons(page);
      return false;
    case LVN_ITEMCHANGING:
      *result = refuse_selection(reinterpret_cast<NMLISTVIEW*>(hdr)) ? TRUE : FALSE;
      return true;
    case NM_CUSTOMDRAW:
      *result = custom_draw(page, reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
      return true;
  }
  return false;
}

PageHandlers page_handlers() {
  PageHandlers h;
  h.create = create;
  h.layout = layout;
  h.activate = activate;
  h.next = leave_forward;
  h.command = command;
  h.list_notify = list_notify;
  return h;
}

const PageHandlers kPage = page_handlers();

}  // namespace

INT_PTR CALLBACK select_disks_page(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return run_page(kPage, page, msg, wp, lp);
}
