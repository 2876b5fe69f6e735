// The partition lists: columns, filling, widths, sorting and the text
// that each item asks for.
#include <cstdio>
#include <cstring>

#include "pages.h"

namespace {

// The window property under which each list keeps its heap-allocated SortState. new_sort_state and
// remove_sort_state own that allocation.
const char kSortProperty[] = "DISKSTAMPW_SCTX";

// The column the list was last sorted by, and whether that sort was ascending (1) or descending
// (0).
struct SortState {
  int32_t ascending;
  int32_t column;
};

struct Column {
  const char* title;
  int format;
};

// Indexed by column number. column_text and compare_column follow the same order, so callers may
// pass a column count of at most four.
const Column kColumns[] = {
    {"QSV link name", LVCFMT_LEFT},
    {"Device", LVCFMT_LEFT},
    {"Size (MB)", LVCFMT_RIGHT},
    {"Status", LVCFMT_LEFT},
};

// Columns past the known four give an empty string, so they display blank and sort as equal.
const char* column_text(const DiskRecord* r, int column) {
  switch (column) {
    case 0: return r->lib.label;
    case 1: return r->lib.device;
    case 2: return r->size_text;
    case 3: return r->lib.status;
    default: return "";
  }
}

int compare_numbers(unsigned long long a, unsigned long long b) { return a < b ? -1 : a > b ? 1 : 0; }

// Leading decimal digits as a number of 64 bits (a size in MB or a disk
// number can pass 32 bits); false when there are none or they overflow.
bool read_number(const char** text, unsigned long long* value) {
  // E.g. "12 MB" gives 12 and leaves *text at the space. "MB" gives false and leaves *text
  // untouched.
  const char* p = *text;
  unsigned long long v = 0;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Checked before multiplying: v*10+digit fits in 64 bits only while v <= (max-digit)/10.
    if (v > (~0ULL - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  *text = p;
  return true;
}

bool skip_text(const char** text, const char* expected) {
  size_t n = strlen(expected);
  if (strncmp(*text, expected, n) != 0) return false;
  *text += n;
  return true;
}

// "\Device\Harddisk<d>\Partition<p>"
bool parse_device(const char* text, unsigned long long* disk, unsigned long long* partition) {
  // E.g. "\Device\Harddisk3\Partition10" yields disk 3 and partition 10. Any other shape fails.
  return skip_text(&text, "\\Device\\Harddisk") && read_number(&text, disk) && skip_text(&text, "\\Partition") &&
         read_number(&text, partition);
}

// Device and size compare as numbers, so Harddisk10 follows Harddisk2 and 1024 follows 200. A text
// that fails to parse makes the pair equal. Other columns compare as plain text.
int compare_column(const DiskRecord* a, const DiskRecord* b, int column) {
  switch (column) {
    case 1: {
      unsigned long long da, pa, db, pb;
      if (!parse_device(a->lib.device, &da, &pa) || !parse_device(b->lib.device, &db, &pb)) return 0;
      int c = compare_numbers(da, db);
      return c != 0 ? c : compare_numbers(pa, pb);
    }
    case 2: {
      unsigned long long na, nb;
      const char* ta = a->size_text;
      const char* tb = b->size_text;
      if (!read_number(&ta, &na) || !read_number(&tb, &nb)) return 0;
      return compare_numbers(na, nb);
    }
    default:
      return strcmp(column_text(a, column), column_text(b, column));
  }
}

// lParamSort: the column, and bit 8 for descending order.
int CALLBACK compare_items(LPARAM a, LPARAM b, LPARAM sort) {
  // The low byte picks the column. E.g. sort 0x102 compares sizes and negates the result for
  // descending order.
  int c = compare_column(reinterpret_cast<DiskRecord*>(a), reinterpret_cast<DiskRecord*>(b),
                         static_cast<int>(sort & 0xFF));
  return (sort & 0x100) ? -c : c;
}

void copy_text(char* out, int size, const char* text) {
  if (out == nullptr || size <= 0) return;
  // snprintf truncates to size-1 characters and always terminates, so a long label fits any buffer
  // the list hands over.
  snprintf(out, static_cast<size_t>(size), "%s", text);
}

}  // namespace

HWND create_disk_list(HWND page, DWORD extra_style, bool full_row, int columns) {
  HWND list = create_control(page, WC_LISTVIEWA, "", 0x810089 | extra_style, WS_EX_CLIENTEDGE, kIdList);
  if (list == nullptr) return nullptr;
  if (full_row) ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  for (int c = 0; c < columns; c++) {
    LVCOLUMNA col = {};
    col.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    col.fmt = kColumns[c].format;
    col.pszText = const_cast<char*>(kColumns[c].title);
    // Each column starts 80 pixels wide; fill_disk_list autosizes it once items are in.
    col.cx = 80;
    col.iSubItem = c;
    SendMessageA(list, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&col));
  }
  return list;
}

void fill_disk_list(HWND list, HWND sheet, RecordWalk first, RecordWalk next, int columns) {
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return;
  WaitCursor wait;
  int i = 0;
  // Each item stores its DiskRecord pointer and fetches its text by callback, so the records must
  // outlive the items. The pages delete all items before freeing or replacing records.
  for (DiskRecord* r = first(ctx, nullptr); r != nullptr; r = next(ctx, r), i++) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = LPSTR_TEXTCALLBACKA;
    item.lParam = reinterpret_cast<LPARAM>(r);
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // Sub-items are set to callback too. They are skipped when the insertion failed and at is -1.
    for (int c = 1; c < columns && at >= 0; c++) {
      LVITEMA sub = {};
      sub.iSubItem = c;
      sub.pszText = LPSTR_TEXTCALLBACKA;
      SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
  }
  autosize_columns(list, columns);
}

// The width at which the header shows its title whole: the title's width in
// the list's font and the header's margin on either side.
int header_text_width(HWND list, int column) {
  HWND header = ListView_GetHeader(list);
  int margin = header != nullptr ? static_cast<int>(SendMessageA(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
  return ListView_GetStringWidth(list, kColumns[column].title) + 2 * margin;
}

void autosize_columns(HWND list, int columns) {
  for (int c = 0; c < columns; c++) {
    // The content width is measured first, then the width with the header, and the wider one is
    // kept. E.g. content 120 and header 90 goes back to AUTOSIZE at 120.
    ListView_SetColumnWidth(list, c, LVSCW_AUTOSIZE);
    int content = ListView_GetColumnWidth(list, c);
    ListView_SetColumnWidth(list, c, LVSCW_AUTOSIZE_USEHEADER);
    int header = ListView_GetColumnWidth(list, c);
    if (header < content) ListView_SetColumnWidth(list, c, LVSCW_AUTOSIZE);
    // The header's own size can fall a few pixels short of its title.
    int title = header_text_width(list, c);
    if (ListView_GetColumnWidth(list, c) < title) ListView_SetColumnWidth(list, c, title);
  }
}

void new_sort_state(HWND list) {
  remove_sort_state(list);
  // The state starts ascending on column 1, so the first click on the device column sorts it
  // descending.
  SortState* s = new SortState{1, 1};
  SetPropA(list, kSortProperty, s);
}

void remove_sort_state(HWND list) {
  // RemovePropA gives null when no state is attached, and delete on null does nothing, so repeated
  // calls just find nothing.
  SortState* s = static_cast<SortState*>(RemovePropA(list, kSortProperty));
  delete s;
}

void sort_list_by_column(HWND list, int column) {
  SortState* s = static_cast<SortState*>(GetPropA(list, kSortProperty));
  if (s == nullptr) {
    new_sort_state(list);
    s = static_cast<SortState*>(GetPropA(list, kSortProperty));
    if (s == nullptr) return;
  }
  // Clicking the current column while it is ascending flips it to descending; any other click
  // sorts ascending. E.g. clicking column 2 twice sends sort 2, then 0x102.
  s->ascending = (column == s->column && s->ascending) ? 0 : 1;
  s->column = column;
  LPARAM sort = column | (s->ascending ? 0 : 0x100);
  SendMessageA(list, LVM_SORTITEMS, sort, reinterpret_cast<LPARAM>(compare_items));
}

DiskRecord* item_record(HWND list, int item) {
  LVITEMA it = {};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<DiskRecord*>(it.lParam);
}

int any_empty_label(HWND list) {
  int n = ListView_GetItemCount(list);
  for (int i = 0; i < n; i++) {
    DiskRecord* r = item_record(list, i);
    // Gives 1 at the first record with an empty label, and 0 when there is none or the list is
    // empty.
    if (r != nullptr && r->lib.label[0] == 0) return 1;
  }
  return 0;
}

int mark_selected_records(HWND list, WizardContext* ctx) {
  int in_use = 0;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED)) {
    DiskRecord* r = item_record(list, i);
    if (r == nullptr) continue;
    // This only sets marks. Callers clear the context's marks first, so deselected records drop
    // out.
    r->selected = 1;
    // Partitions holding data or a stamp are counted, so the select page can ask before forcing an
    // overwrite.
    if (r->lib.state == DRXIMR_STATE_EXISTING_DATA || r->lib.state == DRXIMR_STATE_STAMPED) in_use++;
  }
  return in_use;
}

bool answer_display_info(HWND sheet, NMHDR* hdr) {
  // Once the context is gone its records are too.
  bool have = wizard_context(sheet) != nullptr;
  if (hdr->code == LVN_GETDISPINFOA) {
    NMLVDISPINFOA* d = reinterpret_cast<NMLVDISPINFOA*>(hdr);
    if (d->item.mask & LVIF_TEXT) {
      const DiskRecord* r = reinterpret_cast<const DiskRecord*>(d->item.lParam);
      copy_text(d->item.pszText, d->item.cchTextMax, have && r ? column_text(r, d->item.iSubItem) : "");
    }
    // Returns true for any display-info request, even one without text, so run_page looks no
    // further.
    return true;
  }
  if (hdr->code == LVN_GETDISPINFOW) {
    NMLVDISPINFOW* d = reinterpret_cast<NMLVDISPINFOW*>(hdr);
    if ((d->item.mask & LVIF_TEXT) && d->item.pszText != nullptr && d->item.cchTextMax > 0) {
      const DiskRecord* r = reinterpret_cast<const DiskRecord*>(d->item.lParam);
      const char* text = have && r ? column_text(r, d->item.iSubItem) : "";
      // Record text is ANSI and is converted with the active code page. If the conversion fails,
      // for instance when it does not fit, the item shows empty.
      if (MultiByteToWideChar(CP_ACP, 0, text, -1, d->item.pszText, d->item.cchTextMax) == 0)
        d->item.pszText[0] = 0;
    }
    return true;
  }
  return false;
}
