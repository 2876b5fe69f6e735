// The wizard's pages and what they share: controls, layout, the list.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "wizard_context.h"

// Control ids.
enum {
  kIdList = 1,
  kIdPrefixEdit = 2,
  kIdPrefixCheck = 3,
  kIdAddRadio = kModeAdd,
  kIdDeleteRadio = kModeDelete,
  kIdText = 6,
};

// Wizard buttons as PSM_SETWIZBUTTONS takes them.
enum { kButtonsNone = 0, kButtonsBack = 1, kButtonsNext = 2, kButtonsBackNext = 3, kButtonsBackFinish = 5 };

// A page's own parts, set by name; run_page does the rest.
struct PageHandlers {
  void (*create)(HWND page) = nullptr;
  void (*layout)(HWND page) = nullptr;    // from the page's current client size
  void (*activate)(HWND page) = nullptr;
  LONG_PTR (*next)(HWND page) = nullptr;  // nullptr: Next is allowed
  void (*finish)(HWND page) = nullptr;    // nullptr: nothing to do
  void (*command)(HWND page, WPARAM wp) = nullptr;
  // Notifications of the list (id 1) besides its text and header clicks;
  // true with *result set when handled.
  bool (*list_notify)(HWND page, NMHDR* hdr, LONG_PTR* result) = nullptr;
  bool focus_set = false;                 // create sets the focus itself
};
INT_PTR run_page(const PageHandlers& h, HWND page, UINT msg, WPARAM wp, LPARAM lp);
// A text line over a list that takes the rest of the page.
void layout_text_and_list(HWND page);
// Back, and Next too when an item of the list is selected.
void update_choice_buttons(HWND page);

INT_PTR CALLBACK operation_page(HWND page, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK select_disks_page(HWND page, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK stamp_disks_page(HWND page, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK delete_stamps_page(HWND page, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK finish_page(HWND page, UINT msg, WPARAM wp, LPARAM lp);

// ------------------------------------------------------------ the sheet

// Runs the wizard; returns when it has closed.
void run_wizard(HINSTANCE instance);
void add_wizard_page(HWND sheet, const char* title, DLGPROC procedure);
void remove_added_pages(HWND sheet);
void set_buttons(HWND page, DWORD buttons);
// A notification's result, returned from the dialog procedure.
INT_PTR notify_result(HWND page, LONG_PTR result);

// ------------------------------------------------------------- controls

// A child control of the page, with the sheet's font.
HWND create_control(HWND page, const char* cls, const char* text, DWORD style, DWORD ex_style, int id);
// Controls that share an id are told apart by a role of their own.
void set_control_role(HWND control, LONG_PTR role);
HWND control_with_role(HWND page, LONG_PTR role);
// Moves a control to x, y with the size cx, cy, cut to the page's client
// area of w by h.
void place(HWND control, int x, int y, int cx, int cy, int w, int h);
// The page's client size; the page lays its controls out from it on
// creation and again whenever it changes size.
void client_size(HWND page, int* w, int* h);

// ----------------------------------------------------------- disk lists

HWND create_disk_list(HWND page, DWORD extra_style, bool full_row, int columns);
void fill_disk_list(HWND list, HWND sheet, RecordWalk first, RecordWalk next, int columns);
void autosize_columns(HWND list, int columns);
void sort_list_by_column(HWND list, int column);
void new_sort_state(HWND list);
void remove_sort_state(HWND list);
int any_empty_label(HWND list);
DiskRecord* item_record(HWND list, int item);
// Marks the records of the selected items; returns how many of them hold
// data or a stamp.
int mark_selected_records(HWND list, WizardContext* ctx);
// Answers LVN_GETDISPINFO (A and W) from the item's record; true when
// handled.
bool answer_display_info(HWND sheet, NMHDR* hdr);
