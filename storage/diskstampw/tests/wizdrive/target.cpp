/*
 * Lets a test driver read and operate another process's wizard windows. Messages whose parameters
 * are pointers need memory inside the target process, so RemoteBuffer allocates there; the driver
 * fills it, sends the message with the remote address, then reads the reply back out. Target finds
 * the process's visible top-level dialogs by their "#32770" class. Among them, a property sheet is
 * told apart from a message box by whether it answers with a current page. Every message goes
 * through Send, which gives up after five seconds.
 */
#include "target.h"

#include <commctrl.h>
#include <prsht.h>

// If VirtualAllocEx fails, base_ stays null and every Put and Get then returns false.
RemoteBuffer::RemoteBuffer(HANDLE process, size_t size) : process_(process) {
  base_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

RemoteBuffer::~RemoteBuffer() {
  if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
}

bool RemoteBuffer::Put(const void* data, size_t size, size_t offset) {
  SIZE_T done = 0;
  // A partial write counts as failure: done must equal size.
  return base_ && WriteProcessMemory(process_, At(offset), data, size, &done) && done == size;
}

bool RemoteBuffer::Get(void* data, size_t size, size_t offset) const {
  SIZE_T done = 0;
  return base_ && ReadProcessMemory(process_, At(offset), data, size, &done) && done == size;
}

Target::Target(DWORD pid)
    : pid_(pid),
      process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION |
                               SYNCHRONIZE,
                           FALSE, pid)) {}

LRESULT Send(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  // A hung window and a real result of 0 both come back as 0.
  if (!SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, 5000, &result)) return 0;
  return static_cast<LRESULT>(result);
}

namespace {

struct Search {
  DWORD pid;
  std::function<bool(HWND)> match;
  HWND found = nullptr;
};

// Returning FALSE stops EnumWindows at the first visible dialog of the pid that matches.
BOOL CALLBACK Visit(HWND w, LPARAM lp) {
  Search* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (pid == s->pid && IsWindowVisible(w) && strcmp(cls, "#32770") == 0 && s->match(w)) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindTop(DWORD pid, const std::function<bool(HWND)>& match) {
  Search s{pid, match};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// A property sheet returns its current page; a plain dialog such as a message box returns 0.
HWND CurrentPage(HWND w) { return reinterpret_cast<HWND>(Send(w, PSM_GETCURRENTPAGEHWND, 0, 0)); }

}  // namespace

HWND Target::Sheet() const {
  return FindTop(pid_, [](HWND w) { return CurrentPage(w) != nullptr; });
}

HWND Target::Page() const {
  HWND sheet = Sheet();
  return sheet ? CurrentPage(sheet) : nullptr;
}

HWND Target::Box(const std::string& title) const {
  return FindTop(pid_, [&](HWND w) { return CurrentPage(w) == nullptr && Text(w) == title; });
}

bool Target::AnyBox() const {
  return FindTop(pid_, [](HWND w) { return CurrentPage(w) == nullptr; }) != nullptr;
}


std::string Target::Text(HWND w) const {
  char buf[4096] = "";
  Send(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
  // If Send times out, buf keeps its empty initial value.
  buf[sizeof buf - 1] = 0;
  return buf;
}

int Target::RowCount(HWND list) const { return static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0)); }

int Target::ColumnCount(HWND list) const {
  HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(Send(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string Target::CellText(HWND list, int row, int column) const {
  // The LVITEMA sits at offset 0 and the text area at 1024; pszText holds the remote address, so
  // the list view writes the text into the target's memory.
  RemoteBuffer mem(process_.get(), 4096);
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = mem.At(1024);
  item.cchTextMax = 1024;
  char text[1024] = "";
  // The remote text area is zeroed first, so an unanswered request reads back empty.
  if (!mem.Put(&item, sizeof item) || !mem.Put(text, sizeof text, 1024)) return "<unreadable>";
  Send(list, LVM_GETITEMTEXTA, row, mem.Address());
  mem.Get(text, sizeof text, 1024);
  text[sizeof text - 1] = 0;
  return text;
}

std::vector<int> Target::SelectedRows(HWND list) const {
  std::vector<int> rows;
  int n = RowCount(list);
  for (int i = 0; i < n; i++)
    if (Send(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) rows.push_back(i);
  return rows;
}

// Row -1 applies the state to every row; Select uses this to clear all rows first.
bool Target::SetItemState(HWND list, int row, UINT state, UINT mask) const {
  RemoteBuffer mem(process_.get(), sizeof(LVITEMA));
  LVITEMA item = {};
  item.stateMask = mask;
  item.state = state;
  return mem.Put(&item, sizeof item) && Send(list, LVM_SETITEMSTATE, row, mem.Address()) != 0;
}

bool Target::HeaderItemRect(HWND list, int column, RECT* rc) const {
  HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
  if (header == nullptr) return false;
  RemoteBuffer mem(process_.get(), sizeof(RECT));
  RECT zero = {};
  return mem.Put(&zero, sizeof zero) && Send(header, HDM_GETITEMRECT, column, mem.Address()) &&
         mem.Get(rc, sizeof *rc);
}

bool Target::ItemRect(HWND list, int row, RECT* rc, int part) const {
  RemoteBuffer mem(process_.get(), sizeof(RECT));
  // LVM_GETITEMRECT reads the wanted part from left, for example LVIR_LABEL or LVIR_BOUNDS.
  RECT want = {part, 0, 0, 0};
  return mem.Put(&want, sizeof want) && Send(list, LVM_GETITEMRECT, row, mem.Address()) &&
         mem.Get(rc, sizeof *rc);
}

std::string Target::ColumnTitle(HWND list, int column) const {
  RemoteBuffer mem(process_.get(), 2048);
  LVCOLUMNA col = {};
  col.mask = LVCF_TEXT;
  col.pszText = mem.At(1024);
  col.cchTextMax = 1024;
  char text[1024] = "";
  if (!mem.Put(&col, sizeof col) || !mem.Put(text, sizeof text, 1024)) return "<unreadable>";
  // Unlike CellText, a failed LVM_GETCOLUMNA gives "<unreadable>".
  if (!Send(list, LVM_GETCOLUMNA, column, mem.Address())) return "<unreadable>";
  mem.Get(text, sizeof text, 1024);
  text[sizeof text - 1] = 0;
  return text;
}

int Target::StringWidth(HWND list, const std::string& text) const {
  // The size includes the terminator, so empty text still copies one byte.
  RemoteBuffer mem(process_.get(), text.size() + 1);
  if (!mem.Put(text.c_str(), text.size() + 1)) return 0;
  return static_cast<int>(Send(list, LVM_GETSTRINGWIDTHA, 0, mem.Address()));
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; a condition
    // that already holds returns without sleeping.
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(20);
  }
}
