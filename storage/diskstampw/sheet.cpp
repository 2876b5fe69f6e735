// The property sheet, its shared page template and the added pages.
#include <cstdio>

#include "pages.h"

namespace {

// One in-memory dialog template for every page: 220 x 150 dialog units,
// 10-point "MS Shell Dlg", no controls.
struct PageTemplate {
  // The 32 words leave room to spare: the fixed header fields take 13 words, and "MS Shell Dlg"
  // takes 12 characters plus its terminator, 13 more, so 26 are filled. The alignas(4) keeps the
  // template on the DWORD boundary that DLGTEMPLATE requires.
  alignas(4) WORD words[32];
  PageTemplate() {
    WORD* p = words;
    DWORD style = 0x90C40040;  // WS_POPUP|WS_VISIBLE|WS_CAPTION|WS_THICKFRAME|DS_SETFONT
    *p++ = LOWORD(style);
    *p++ = HIWORD(style);
    *p++ = 0;  // extended style
    *p++ = 0;
    *p++ = 0;  // no controls
    *p++ = 0;  // x
    *p++ = 0;  // y
    *p++ = 220;
    *p++ = 150;
    *p++ = 0;  // no menu
    *p++ = 0;  // default class
    *p++ = 0;  // no title
    *p++ = 10;
    // Each character is widened to one WORD, which gives the UTF-16 face name the template needs
    // because the name is plain ASCII.
    for (const char* f = "MS Shell Dlg"; *f; f++) *p++ = static_cast<WORD>(*f);
    *p++ = 0;
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words); }
};

// The template is built on the first call and lives until the program ends. Every page, including
// those added later, points its pResource at this one object.
const PageTemplate& page_template() {
  static PageTemplate t;
  return t;
}

// run_wizard sets this before any page is built, and page_of copies it into every page, the
// initial one and each added one.
HINSTANCE g_instance;

PROPSHEETPAGEA page_of(const char* title, DLGPROC procedure) {
  PROPSHEETPAGEA psp = {};
  psp.dwSize = sizeof psp;
  // PSP_DLGINDIRECT makes pResource an in-memory template rather than a resource name.
  // PSP_USETITLE makes pszTitle the page's title, since the template itself has none.
  psp.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  psp.hInstance = g_instance;
  psp.pResource = page_template().get();
  psp.pszTitle = title;
  psp.pfnDlgProc = procedure;
  psp.lParam = 0;
  return psp;
}

int CALLBACK sheet_callback(HWND sheet, UINT msg, LPARAM) {
  // PSCB_INITIALIZED arrives once the sheet window exists. The new context is hung on the sheet as
  // a window property, and wizard_context(sheet) finds it there for every page and for
  // add_wizard_page.
  if (msg == PSCB_INITIALIZED) SetPropA(sheet, kContextProperty, new_wizard_context(sheet));
  return 0;
}

}  // namespace

void run_wizard(HINSTANCE instance) {
  g_instance = instance;
  // The list-view class must be registered before any page creates its list control.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  PROPSHEETPAGEA first = page_of("diskstamp operation", operation_page);
  PROPSHEETHEADERA psh = {};
  psh.dwSize = sizeof psh;
  psh.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW | PSH_USECALLBACK;
  psh.hwndParent = nullptr;
  psh.hInstance = instance;
  psh.pszCaption = "Review Wizard";
  // The sheet starts with the operation page alone; add_wizard_page appends every later page while
  // the wizard runs.
  psh.nPages = 1;
  psh.nStartPage = 0;
  psh.ppsp = &first;
  psh.pfnCallback = sheet_callback;
  PropertySheetA(&psh);
}

void add_wizard_page(HWND sheet, const char* title, DLGPROC procedure) {
  WizardContext* ctx = wizard_context(sheet);
  PROPSHEETPAGEA psp = page_of(title, procedure);
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&psp);
  if (page == nullptr) return;
  // When AddPage fails, the sheet does not take the page, so it is destroyed here to avoid leaking
  // it.
  if (!PropSheet_AddPage(sheet, page)) {
    DestroyPropertySheetPage(page);
    return;
  }
  // Only pages recorded here are taken away again by remove_added_pages; a page added without a
  // context stays on the sheet.
  if (ctx != nullptr) ctx->added_pages.push_back(page);
}

void remove_added_pages(HWND sheet) {
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return;
  for (HPROPSHEETPAGE page : ctx->added_pages) PropSheet_RemovePage(sheet, 0, page);
  ctx->added_pages.clear();
}

void set_buttons(HWND page, DWORD buttons) { PropSheet_SetWizButtons(GetParent(page), buttons); }

INT_PTR notify_result(HWND page, LONG_PTR result) {
  // A dialog procedure hands back a notification's result through DWLP_MSGRESULT, and returning
  // TRUE makes the sheet read it.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
  return TRUE;
}

HWND create_control(HWND page, const char* cls, const char* text, DWORD style, DWORD ex_style, int id) {
  // The control starts with zero size until place() positions it. The id passed as the HMENU
  // argument becomes the control ID that GetDlgItem looks up.
  HWND control = CreateWindowExA(ex_style, cls, text, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, page,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(page, GWLP_HINSTANCE)), nullptr);
  if (control != nullptr) {
    // The control takes the sheet's font so that it matches the rest of the wizard.
    LRESULT font = SendMessageA(GetParent(page), WM_GETFONT, 0, 0);
    SendMessageA(control, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  }
  return control;
}

void set_control_role(HWND control, LONG_PTR role) {
  if (control != nullptr) SetWindowLongPtrA(control, GWLP_USERDATA, role);
}

// The search returns the first child in z-order whose GWLP_USERDATA equals role, or nullptr when
// there is none.
HWND control_with_role(HWND page, LONG_PTR role) {
  for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowLongPtrA(c, GWLP_USERDATA) == role) return c;
  return nullptr;
}

// The rectangle is clamped into a w by h client area; a missing control is ignored. For example,
// with w=200, h=100, x=-5, y=90, cx=300 and cy=30, the control ends up at x=0, y=90 with cx=200
// and cy=10.
void place(HWND control, int x, int y, int cx, int cy, int w, int h) {
  if (control == nullptr) return;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x > w) x = w;
  if (y > h) y = h;
  if (cx > w - x) cx = w - x;
  if (cy > h - y) cy = h - y;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  MoveWindow(control, x, y, cx, cy, TRUE);
}

void client_size(HWND page, int* w, int* h) {
  RECT rc;
  GetClientRect(page, &rc);
  *w = rc.right - rc.left;
  *h = rc.bottom - rc.top;
}
