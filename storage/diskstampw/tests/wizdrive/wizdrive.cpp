// wizdrive: drives a running wizard the way a user would, one step per
// argument, each step waiting for the state it expects.
//
//   wizdrive <pid|image name> <step>...      a step is "verb|arg|arg"
//
//   page|T            wait until the current page has the title T
//   click|ID          click the control ID of the current page
//   enabled|ID        print "enabled ID 0|1"; checked|ID likewise
//   settext|ID|TEXT   set a control's text; gettext|ID prints "text ID TEXT"
//   buttons|LIST      wait until exactly the wizard buttons in LIST (B back,
//                     N next, F finish; "-" none) are usable
//   press|next|back|finish|cancel
//   rows|N            wait for N rows in the list, print "row I|cell|cell..."
//   select|I,J        select exactly those rows ("-" none)
//   selected|I,J      wait until exactly those rows are selected
//   edit|I|TEXT|enter|escape   edit row I's label, commit or cancel
//   key|I|C           focus row I and press key C on the list: label edit
//   editing|0|1       wait until a label edit is (not) open
//   clickrow|I|left|right   click row I of the list with that mouse button
//   limit|ID          print "limit ID N", the text limit of an edit (ID 0:
//                     the open label edit)
//   sort|C            click the header of column C
//   box|T             wait for a message box T, print "box T|text"
//   answer|T|yes|no|ok    wait for box T, print it, answer it
//   nobox             fail if a message box is up
//   shot|FILE.png     screenshot of the sheet as it shows (no repaint is
//                     asked for); fails unless every control of the page
//                     lies inside the page
//   highlight|I       print "highlight I painted|clear": whether row I shows
//                     a selection colour on the screen
//   widths            print "widths ok", or fail when a header text (with
//                     the header's margins) or a cell is wider than its column
//   keys|K,K...       bring the sheet to the front and type the keys through
//                     the system's input (enter, space, escape, tab, up, down,
//                     or one letter or digit)
//   focus             print "focus CLASS|TEXT" of the window with the
//                     keyboard focus in the wizard, once one has it
//                     ("focus -" for none within the wait)
//   focusedrow|I      wait until row I of the list has the focus mark
//   fits|ID           print "fits ID ok", or fail when a check box or radio
//                     button is narrower than its mark and its text
//
// Exit 0 when every step succeeded; otherwise 1 and the failed step on
// standard error.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <tlhelp32.h>

#include "png.h"
#include "target.h"

namespace {

const int kBack = 0x3023, kNext = 0x3024, kFinish = 0x3025;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

std::vector<int> Rows(const std::string& list) {
  std::vector<int> rows;
  if (list == "-" || list.empty()) return rows;
  for (const std::string& p : Split(list, ',')) rows.push_back(atoi(p.c_str()));
  return rows;
}

std::string RowsText(const std::vector<int>& rows) {
  if (rows.empty()) return "-";
  std::string s;
  for (int r : rows) s += (s.empty() ? "" : ",") + std::to_string(r);
  return s;
}

bool Usable(HWND w) { return w != nullptr && IsWindowVisible(w) && IsWindowEnabled(w); }

std::string ButtonsText(HWND sheet) {
  std::string s;
  if (Usable(GetDlgItem(sheet, kBack))) s += "B";
  if (Usable(GetDlgItem(sheet, kNext))) s += "N";
  if (Usable(GetDlgItem(sheet, kFinish))) s += "F";
  return s.empty() ? "-" : s;
}

class Driver {
 public:
  explicit Driver(DWORD pid) : t_(pid) {}
  bool ok() const { return t_.ok(); }

  // false with error_ set when the step failed.
  bool Step(const std::string& step) {
    std::vector<std::string> a = Split(step, '|');
    const std::string& verb = a[0];
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
    if (verb == "page") return Page(arg(1));
    if (verb == "click") return Click(atoi(arg(1).c_str()));
    if (verb == "enabled" || verb == "checked") return Query(verb, atoi(arg(1).c_str()));
    if (verb == "settext") return SetText(atoi(arg(1).c_str()), arg(2));
    if (verb == "gettext") return GetText(atoi(arg(1).c_str()));
    if (verb == "buttons") return Buttons(arg(1));
    if (verb == "press") return Press(arg(1));
    if (verb == "rows") return PrintRows(atoi(arg(1).c_str()));
    if (verb == "select") return Select(Rows(arg(1)));
    if (verb == "selected") return Selected(Rows(arg(1)));
    if (verb == "edit") return Edit(atoi(arg(1).c_str()), arg(2), arg(3));
    if (verb == "key") return Key(atoi(arg(1).c_str()), arg(2));
    if (verb == "editing") return Editing(arg(1) == "1");
    if (verb == "clickrow") return ClickRow(atoi(arg(1).c_str()), arg(2) == "right");
    if (verb == "limit") return Limit(atoi(arg(1).c_str()));
    if (verb == "sort") return Sort(atoi(arg(1).c_str()));
    if (verb == "box") return BoxStep(arg(1), "");
    if (verb == "answer") return BoxStep(arg(1), arg(2));
    if (verb == "nobox") return NoBox();
    if (verb == "shot") return Shot(arg(1));
    if (verb == "highlight") return Highlight(atoi(arg(1).c_str()));
    if (verb == "widths") return Widths();
    if (verb == "keys") return Keys(Split(arg(1), ','));
    if (verb == "focus") return Focus();
    if (verb == "focusedrow") return FocusedRow(atoi(arg(1).c_str()));
    if (verb == "fits") return Fits(atoi(arg(1).c_str()));
    return Fail("unknown step");
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  HWND Control(int id) {
    HWND page = t_.Page();
    return page ? GetDlgItem(page, id) : nullptr;
  }

  HWND List() { return Control(1); }

  bool Page(const std::string& title) {
    std::string seen;
    bool ok = WaitFor([&] {
      HWND sheet = t_.Sheet();
      seen = sheet ? t_.Text(sheet) : "<no sheet>";
      return sheet && seen == title;
    });
    return ok || Fail("page is \"" + seen + "\"");
  }

  bool Click(int id) {
    HWND c = Control(id);
    if (c == nullptr) return Fail("no control");
    if (!IsWindowEnabled(c)) return Fail("control is disabled");
    Send(c, BM_CLICK, 0, 0);
    return true;
  }

  bool Query(const std::string& what, int id) {
    HWND c = Control(id);
    if (c == nullptr) return Fail("no control");
    int v = what == "enabled" ? (IsWindowEnabled(c) ? 1 : 0) : (Send(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    printf("%s %d %d\n", what.c_str(), id, v);
    return true;
  }

  bool SetText(int id, const std::string& text) {
    HWND c = Control(id);
    if (c == nullptr) return Fail("no control");
    Send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
  }

  bool GetText(int id) {
    HWND c = Control(id);
    if (c == nullptr) return Fail("no control");
    printf("text %d %s\n", id, t_.Text(c).c_str());
    return true;
  }

  bool Buttons(const std::string& want) {
    std::string seen;
    bool ok = WaitFor([&] {
      HWND sheet = t_.Sheet();
      seen = sheet ? ButtonsText(sheet) : "<no sheet>";
      return seen == want;
    });
    return ok || Fail("buttons are " + seen);
  }

  bool Press(const std::string& which) {
    HWND sheet = t_.Sheet();
    if (sheet == nullptr) return Fail("no sheet");
    // A press posted behind a message box would still be dispatched.
    if (t_.AnyBox() || !IsWindowEnabled(sheet)) return Fail("a message box is up");
    int button = which == "back" ? PSBTN_BACK : which == "next" ? PSBTN_NEXT
               : which == "finish" ? PSBTN_FINISH : which == "cancel" ? PSBTN_CANCEL : -1;
    if (button < 0) return Fail("unknown button");
    PostMessageA(sheet, PSM_PRESSBUTTON, button, 0);
    return true;
  }

  bool PrintRows(int want) {
    HWND list = nullptr;
    int seen = -1;
    bool ok = WaitFor([&] {
      list = List();
      seen = list ? t_.RowCount(list) : -1;
      return seen == want;
    });
    if (!ok) return Fail("list has " + std::to_string(seen) + " rows");
    int columns = t_.ColumnCount(list);
    for (int r = 0; r < want; r++) {
      std::string line = "row " + std::to_string(r);
      for (int c = 0; c < columns; c++) line += "|" + t_.CellText(list, r, c);
      printf("%s\n", line.c_str());
    }
    return true;
  }

  bool Select(const std::vector<int>& rows) {
    HWND list = List();
    if (list == nullptr) return Fail("no list");
    t_.SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // A row may refuse; "selected" tells which ones took.
    for (int r : rows) {
      if (r >= t_.RowCount(list)) return Fail("no row " + std::to_string(r));
      t_.SetItemState(list, r, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    return true;
  }

  bool Selected(const std::vector<int>& want) {
    std::vector<int> seen;
    bool ok = WaitFor([&] {
      HWND list = List();
      seen = list ? t_.SelectedRows(list) : std::vector<int>{-1};
      return seen == want;
    });
    return ok || Fail("selected rows are " + RowsText(seen));
  }

  HWND EditControl(HWND list) { return reinterpret_cast<HWND>(Send(list, LVM_GETEDITCONTROL, 0, 0)); }

  bool Editing(bool want) {
    HWND list = List();
    if (list == nullptr) return Fail("no list");
    bool ok = WaitFor([&] { return (EditControl(list) != nullptr) == want || (!want && t_.AnyBox()); });
    return ok || Fail(want ? "no label edit opened" : "the label edit stays open");
  }

  bool Edit(int row, const std::string& text, const std::string& how) {
    HWND list = List();
    if (list == nullptr) return Fail("no list");
    HWND edit = reinterpret_cast<HWND>(Send(list, LVM_EDITLABELA, row, 0));
    if (edit == nullptr) return Fail("the label edit did not open");
    Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PostMessageA(edit, WM_KEYDOWN, how == "escape" ? VK_ESCAPE : VK_RETURN, 0);
    return Editing(false);
  }

  bool Key(int row, const std::string& key) {
    HWND list = List();
    if (list == nullptr || key.empty()) return Fail("no list");
    t_.SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    t_.SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Send(list, WM_KEYDOWN, static_cast<WPARAM>(toupper(static_cast<unsigned char>(key[0]))), 0);
    return Editing(true);
  }

  bool ClickRow(int row, bool right) {
    HWND list = List();
    RECT rc;
    if (list == nullptr || !t_.ItemRect(list, row, &rc)) return Fail("no such row");
    LPARAM at = MAKELPARAM(rc.left + 8, (rc.top + rc.bottom) / 2);
    // Posted: the click may open a message box or a label edit.
    PostMessageA(list, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
    PostMessageA(list, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    return true;
  }

  bool Limit(int id) {
    HWND edit = id == 0 ? (List() ? EditControl(List()) : nullptr) : Control(id);
    if (edit == nullptr) return Fail("no edit");
    printf("limit %d %ld\n", id, static_cast<long>(Send(edit, EM_GETLIMITTEXT, 0, 0)));
    return true;
  }

  bool Sort(int column) {
    HWND list = List();
    RECT rc;
    if (list == nullptr || !t_.HeaderItemRect(list, column, &rc)) return Fail("no header item");
    HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    Send(header, WM_MOUSEMOVE, 0, at);
    Send(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(header, WM_LBUTTONUP, 0, at);
    return true;
  }

  bool BoxStep(const std::string& title, const std::string& answer) {
    HWND box = nullptr;
    if (!WaitFor([&] { return (box = t_.Box(title)) != nullptr; })) return Fail("no message box");
    std::string text = t_.Text(GetDlgItem(box, 0xFFFF));
    printf("box %s|%s\n", title.c_str(), text.c_str());
    if (answer.empty()) return true;
    int id = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK;
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }) || Fail("the box stays");
  }

  bool NoBox() { return !t_.AnyBox() || Fail("a message box is up"); }

  static void Capture(HWND window, int* width, int* height, std::vector<uint8_t>* rgb) {
    RECT wr;
    GetWindowRect(window, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, wr.left, wr.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    GetDIBits(mem, bmp, 0, h, bgra.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    rgb->assign(static_cast<size_t>(w) * h * 3, 0);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) {
      (*rgb)[i * 3] = bgra[i * 4 + 2];
      (*rgb)[i * 3 + 1] = bgra[i * 4 + 1];
      (*rgb)[i * 3 + 2] = bgra[i * 4];
    }
    *width = w;
    *height = h;
  }

  // What the sheet shows as it is, without asking it to paint again (a
  // stale paint must stay visible), once the wizard is idle and two
  // captures agree, so that a page still painting is not kept half drawn.
  // A paint still due (an update region waiting in the sheet or a window
  // inside it) is waited for too: on a busy machine the wizard can be idle
  // between two captures before it has painted what a click changed. A
  // stale paint leaves no update region, so it is still seen as it is.
  bool SteadyCapture(HWND sheet, int* w, int* h, std::vector<uint8_t>* rgb) {
    Send(sheet, WM_NULL, 0, 0);
    std::vector<uint8_t> previous;
    return WaitFor([&] {
      WaitForInputIdle(t_.process(), 2000);
      if (PaintDue(sheet)) return false;
      previous.swap(*rgb);
      Capture(sheet, w, h, rgb);
      return !previous.empty() && previous == *rgb;
    });
  }

  static bool PaintDue(HWND sheet) {
    if (GetUpdateRect(sheet, nullptr, FALSE)) return true;
    bool due = false;
    EnumChildWindows(
        sheet,
        [](HWND child, LPARAM found) -> BOOL {
          if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
          *reinterpret_cast<bool*>(found) = true;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&due));
    return due;
  }

  // Pixels of row I painted in a selection colour (focused or not).
  bool Highlight(int row) {
    HWND sheet = t_.Sheet();
    HWND list = List();
    RECT rc;
    if (sheet == nullptr || list == nullptr || !t_.ItemRect(list, row, &rc, LVIR_BOUNDS)) return Fail("no such row");
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!SteadyCapture(sheet, &w, &h, &rgb)) return Fail("the sheet does not stop changing");
    RECT wr;
    GetWindowRect(sheet, &wr);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    // A selected row is filled with the colour; text and focus marks alone
    // cover far less of it.
    bool painted = false;
    for (COLORREF c : {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_3DFACE)}) {
      long count = 0, area = 0;
      for (int y = rc.top; y < rc.bottom; y++) {
        for (int x = rc.left; x < rc.right; x++) {
          int px = x - wr.left, py = y - wr.top;
          if (px < 0 || py < 0 || px >= w || py >= h) continue;
          const uint8_t* p = &rgb[(static_cast<size_t>(py) * w + px) * 3];
          area++;
          if (p[0] == GetRValue(c) && p[1] == GetGValue(c) && p[2] == GetBValue(c)) count++;
        }
      }
      if (area > 0 && count * 4 > area) painted = true;
    }
    printf("highlight %d %s\n", row, painted ? "painted" : "clear");
    return true;
  }

  // Every column at least as wide as its header text (with the header's
  // margins, where the header draws it whole) and as each of its cells.
  bool Widths() {
    HWND list = List();
    if (list == nullptr) return Fail("no list");
    HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER, 0, 0));
    int margin = header ? static_cast<int>(Send(header, HDM_GETBITMAPMARGIN, 0, 0)) : 0;
    std::string narrow;
    int columns = t_.ColumnCount(list), rows = t_.RowCount(list);
    for (int c = 0; c < columns; c++) {
      int width = static_cast<int>(Send(list, LVM_GETCOLUMNWIDTH, c, 0));
      std::string title = t_.ColumnTitle(list, c);
      int need = t_.StringWidth(list, title) + 2 * margin;
      if (need > width) narrow += " header \"" + title + "\" " + std::to_string(need) + ">" + std::to_string(width);
      for (int r = 0; r < rows; r++) {
        std::string text = t_.CellText(list, r, c);
        int cell = t_.StringWidth(list, text);
        if (cell > width) narrow += " cell \"" + text + "\" " + std::to_string(cell) + ">" + std::to_string(width);
      }
    }
    printf("widths %s\n", narrow.empty() ? "ok" : "narrow");
    return narrow.empty() || Fail("columns too narrow:" + narrow);
  }

  // The window with the keyboard focus in the wizard's thread.
  HWND FocusWindow() {
    HWND sheet = t_.Sheet();
    if (sheet == nullptr) return nullptr;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(sheet, nullptr), &info)) return nullptr;
    return info.hwndFocus;
  }

  // Real key strokes, as a user types them: through the system's input
  // queue to whatever has the focus in the foreground window.
  bool Keys(const std::vector<std::string>& keys) {
    HWND sheet = t_.Sheet();
    if (sheet == nullptr) return Fail("no sheet");
    if (t_.AnyBox()) return Fail("a message box is up");
    SetForegroundWindow(sheet);
    if (!WaitFor([&] { return GetForegroundWindow() == sheet; })) return Fail("the sheet does not come to the front");
    WaitForInputIdle(t_.process(), 5000);
    for (const std::string& k : keys) {
      WORD vk = k == "enter" ? VK_RETURN : k == "space" ? VK_SPACE : k == "escape" ? VK_ESCAPE
              : k == "tab" ? VK_TAB : k == "up" ? VK_UP : k == "down" ? VK_DOWN : 0;
      // A letter or a digit: its own key.
      if (vk == 0 && k.size() == 1 && isalnum(static_cast<unsigned char>(k[0])))
        vk = static_cast<WORD>(toupper(static_cast<unsigned char>(k[0])));
      if (vk == 0) return Fail("unknown key " + k);
      INPUT in[2] = {};
      in[0].type = in[1].type = INPUT_KEYBOARD;
      in[0].ki.wVk = in[1].ki.wVk = vk;
      in[1].ki.dwFlags = KEYEVENTF_KEYUP;
      if (SendInput(2, in, sizeof(INPUT)) != 2) return Fail("the key was not taken");
      // One key handled before the next.
      Sleep(150);
      if (IsWindow(sheet)) WaitForInputIdle(t_.process(), 5000);
    }
    return true;
  }

  bool Focus() {
    // The wizard sets the focus as it handles the page change or the key
    // before: on a busy machine that can come a moment after the driver's
    // last step returned.
    HWND f = nullptr;
    WaitFor([&] { return (f = FocusWindow()) != nullptr; });
    if (f == nullptr) {
      printf("focus -\n");
      return true;
    }
    char cls[64] = "";
    GetClassNameA(f, cls, sizeof cls);
    printf("focus %s|%s\n", cls, t_.Text(f).c_str());
    return true;
  }

  bool FocusedRow(int want) {
    int seen = -2;
    bool ok = WaitFor([&] {
      HWND list = List();
      seen = list ? static_cast<int>(Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)) : -2;
      return seen == want;
    });
    return ok || Fail("the focus mark is on row " + std::to_string(seen));
  }

  // The mark and a blank before the text take the width of a menu check
  // mark and a few pixels; the text its width in the page's font.
  bool Fits(int id) {
    HWND c = Control(id);
    if (c == nullptr) return Fail("no control");
    // The page's list has the same font as its other controls.
    HWND list = List();
    if (list == nullptr) return Fail("no list to measure the text with");
    std::string text = t_.Text(c);
    RECT rc;
    GetClientRect(c, &rc);
    int need = GetSystemMetrics(SM_CXMENUCHECK) + 4 + t_.StringWidth(list, text);
    printf("fits %d %s\n", id, rc.right >= need ? "ok" : "cut");
    return rc.right >= need || Fail("\"" + text + "\" needs " + std::to_string(need) + " of " + std::to_string(rc.right));
  }

  bool Shot(const std::string& file) {
    HWND sheet = t_.Sheet();
    HWND page = t_.Page();
    if (sheet == nullptr || page == nullptr) return Fail("no sheet");
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!SteadyCapture(sheet, &w, &h, &rgb)) return Fail("the sheet does not stop changing");
    if (!WritePng(file, w, h, rgb)) return Fail("cannot write " + file);

    // Every control must lie inside the page's client area.
    RECT client;
    GetClientRect(page, &client);
    MapWindowPoints(page, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::string outside;
    for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c)) continue;
      RECT r;
      GetWindowRect(c, &r);
      if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom ||
          r.right <= r.left || r.bottom <= r.top) {
        std::ostringstream s;
        s << " id " << GetDlgCtrlID(c) << " at " << r.left - client.left << "," << r.top - client.top << " size "
          << r.right - r.left << "x" << r.bottom - r.top;
        outside += s.str();
      }
    }
    printf("shot %s page %ldx%ld\n", file.c_str(), client.right - client.left, client.bottom - client.top);
    return outside.empty() || Fail("outside the page" + outside);
  }

  Target t_;
  std::string error_;
};

}  // namespace

// A process id, or the image name of a running process.
DWORD ProcessId(const char* arg) {
  char* end = nullptr;
  unsigned long pid = strtoul(arg, &end, 10);
  if (*arg != 0 && *end == 0) return pid;
  common::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32 pe = {};
  pe.dwSize = sizeof pe;
  DWORD found = 0;
  for (BOOL more = Process32First(snap.get(), &pe); more && !found; more = Process32Next(snap.get(), &pe))
    if (_stricmp(pe.szExeFile, arg) == 0) found = pe.th32ProcessID;
  return found;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wizdrive <pid> <step>...\n");
    return 2;
  }
  Driver d(ProcessId(argv[1]));
  if (!d.ok()) {
    fprintf(stderr, "wizdrive: cannot open process %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; i++) {
    if (!d.Step(argv[i])) {
      fflush(stdout);
      fprintf(stderr, "wizdrive: step %d \"%s\": %s\n", i - 1, argv[i], d.error().c_str());
      return 1;
    }
    fflush(stdout);
  }
  return 0;
}
