// The wizard's state: the disk records the library reported, the prefix,
// the pages added after the first, the chosen mode and the session.
#pragma once

#include <windows.h>
#include <prsht.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drximr.h"

struct DiskRecord {
  DrxImrRecord lib;      // filled by the library
  DiskRecord* next;
  DiskRecord* prev;
  char size_text[32];
  int32_t selected;
  int32_t reserved;
};
static_assert(offsetof(DiskRecord, lib) == 0, "library part first");
static_assert(offsetof(DiskRecord, lib.label) == 0 && offsetof(DiskRecord, lib.status) == 33 &&
                  offsetof(DiskRecord, lib.device) == 65 && offsetof(DiskRecord, lib.size_mb) == 208 &&
                  offsetof(DiskRecord, lib.state) == 216,
              "library's record layout");
static_assert(offsetof(DiskRecord, next) == 224 && offsetof(DiskRecord, prev) == 232 &&
                  offsetof(DiskRecord, size_text) == 240 && offsetof(DiskRecord, selected) == 272 &&
                  sizeof(DiskRecord) == 280,
              "the wizard's part of the record");

enum WizardMode { kModeNone = 0, kModeAdd = 4, kModeDelete = 5 };

struct WizardContext {
  DiskRecord records;                       // sentinel of the circular list
  char prefix[DRXIMR_LABEL_MAX + 1];
  std::vector<HPROPSHEETPAGE> added_pages;  // pages added after the first
  int32_t mode;
  void* session;
  int32_t count;
  HWND sheet;
  char name[DRXIMR_NAME_BUFFER];            // the selected walk's names
};

extern const char kContextProperty[];

WizardContext* new_wizard_context(HWND sheet);
// Frees the context found on the sheet, its records and page nodes; does
// nothing when it is gone.
void free_wizard_context(HWND sheet);
WizardContext* wizard_context(HWND sheet);

// A walk: the first function starts it, the next one continues after the
// record it returned last; both give nullptr at the end.
typedef DiskRecord* (*RecordWalk)(WizardContext* ctx, DiskRecord* previous);

DiskRecord* first_disk_record(WizardContext* ctx, DiskRecord* previous);
DiskRecord* next_disk_record(WizardContext* ctx, DiskRecord* previous);
DiskRecord* first_stamped_record(WizardContext* ctx, DiskRecord* previous);
DiskRecord* next_stamped_record(WizardContext* ctx, DiskRecord* previous);
DiskRecord* first_selected_record(WizardContext* ctx, DiskRecord* previous);
DiskRecord* next_selected_record(WizardContext* ctx, DiskRecord* previous);

void free_disk_records(WizardContext* ctx);
void clear_selected(WizardContext* ctx);

int any_stamped_disk(HWND sheet);
// 0 when the text, upper-cased, is the label of a record already; else 1.
int validate_label(HWND sheet, WizardContext* ctx, char* label, const char* typed);

void perform_stamp_command(HWND sheet);
void show_stamp_error(HWND sheet);

// The wait cursor for the lifetime of the object.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
  ~WaitCursor() { SetCursor(LoadCursor(nullptr, IDC_ARROW)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
