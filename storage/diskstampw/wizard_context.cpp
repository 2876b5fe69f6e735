// The context, its record list and the walks over the library's partitions.
#include "wizard_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stamp_library.h"

// Name of the window property under which the context pointer is looked up on the sheet.
const char kContextProperty[] = "DISKSTAMPW_CTX";

namespace {

// The records member is the sentinel: an empty list has its next and prev pointing at it, and
// every walk stops on reaching it.
DiskRecord* head(WizardContext* ctx) { return &ctx->records; }

// Keeps every text inside its field, whatever the library wrote.
void terminate_fields(DiskRecord* r) {
  r->lib.label[sizeof r->lib.label - 1] = 0;
  r->lib.status[sizeof r->lib.status - 1] = 0;
  r->lib.device[sizeof r->lib.device - 1] = 0;
}

void add_record(WizardContext* ctx, DiskRecord* r) {
  terminate_fields(r);
  // The size is kept as decimal megabytes, so a size_mb of 2048 gives the text "2048".
  snprintf(r->size_text, sizeof r->size_text, "%llu", static_cast<unsigned long long>(r->lib.size_mb));
  r->selected = 0;
  // Links the record in before the sentinel, so records stay in the order the library reported
  // them.
  DiskRecord* tail = head(ctx)->prev;
  r->prev = tail;
  r->next = head(ctx);
  tail->next = r;
  head(ctx)->prev = r;
  ctx->count++;
}

// Takes the record the library filled (result 0), or frees it.
DiskRecord* take_record(WizardContext* ctx, DiskRecord* r, int result) {
  if (result == DRXIMR_FILLED) {
    add_record(ctx, r);
    return r;
  }
  free(r);
  // Running out of partitions ends a walk quietly; any other result shows an error, and both
  // return nullptr.
  if (result != DRXIMR_NO_MORE) show_stamp_error(ctx->sheet);
  return nullptr;
}

// Zeroed, so the library part starts empty; a failed allocation ends the walk like its end.
DiskRecord* new_record() { return static_cast<DiskRecord*>(calloc(1, sizeof(DiskRecord))); }

DiskRecord* selected_from(WizardContext* ctx, DiskRecord* r) {
  for (; r != head(ctx); r = r->next) {
    // Unselected records and those the library reports as not available are passed over.
    if (!r->selected || r->lib.state == DRXIMR_STATE_NOT_AVAILABLE) continue;
    if (ctx->prefix[0] != 0) {
      int result = g_stamp.generate_name(ctx->session, ctx->prefix, ctx->name);
      // The generated name is cut to the buffer whatever the library wrote; on a failed generation
      // the label keeps its earlier text.
      ctx->name[sizeof ctx->name - 1] = 0;
      if (result != 0) {
        show_stamp_error(ctx->sheet);
      } else if (strlen(ctx->name) > DRXIMR_LABEL_MAX) {
        // A name that does not fit the label is not used; the empty label
        // keeps Next disabled until the user types one.
        r->lib.label[0] = 0;
        show_stamp_error(ctx->sheet);
      } else {
        strcpy(r->lib.label, ctx->name);
      }
    }
    return r;
  }
  return nullptr;
}

}  // namespace

WizardContext* new_wizard_context(HWND sheet) {
  WizardContext* ctx = new WizardContext();
  memset(&ctx->records, 0, sizeof ctx->records);
  // The sentinel linked to itself is the empty list.
  ctx->records.next = ctx->records.prev = &ctx->records;
  ctx->prefix[0] = 0;
  ctx->mode = kModeNone;
  ctx->session = nullptr;
  ctx->count = 0;
  ctx->sheet = sheet;
  ctx->name[0] = 0;
  return ctx;
}

WizardContext* wizard_context(HWND sheet) {
  return static_cast<WizardContext*>(GetPropA(sheet, kContextProperty));
}

void free_wizard_context(HWND sheet) {
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return;
  RemovePropA(sheet, kContextProperty);
  // Records are allocated one by one, so they are freed before the context itself.
  free_disk_records(ctx);
  delete ctx;
}

void free_disk_records(WizardContext* ctx) {
  DiskRecord* r = head(ctx)->next;
  while (r != head(ctx)) {
    DiskRecord* next = r->next;
    free(r);
    ctx->count--;
    r = next;
  }
  // Resets the sentinel so the list reads as empty again and can be walked anew.
  head(ctx)->next = head(ctx)->prev = head(ctx);
}

void clear_selected(WizardContext* ctx) {
  for (DiskRecord* r = head(ctx)->next; r != head(ctx); r = r->next) r->selected = 0;
}

DiskRecord* first_disk_record(WizardContext* ctx, DiskRecord*) {
  DiskRecord* r = new_record();
  if (r == nullptr) return nullptr;
  // The library gets the session's address on the first call; next_disk_record then passes the
  // session itself.
  return take_record(ctx, r, g_stamp.first(&ctx->session, 0, &r->lib));
}

DiskRecord* next_disk_record(WizardContext* ctx, DiskRecord*) {
  DiskRecord* r = new_record();
  if (r == nullptr) return nullptr;
  return take_record(ctx, r, g_stamp.next(ctx->session, &r->lib));
}

DiskRecord* first_stamped_record(WizardContext* ctx, DiskRecord* previous) {
  DiskRecord* r = first_disk_record(ctx, previous);
  // Every record read is appended to the list, stamped or not; only the returned one must be
  // stamped.
  if (r == nullptr || r->lib.state == DRXIMR_STATE_STAMPED) return r;
  return next_stamped_record(ctx, r);
}

DiskRecord* next_stamped_record(WizardContext* ctx, DiskRecord* previous) {
  DiskRecord* r;
  do {
    r = next_disk_record(ctx, previous);
  } while (r != nullptr && r->lib.state != DRXIMR_STATE_STAMPED);
  return r;
}

DiskRecord* first_selected_record(WizardContext* ctx, DiskRecord*) {
  // The name buffer is cleared at the start of each selected walk.
  ctx->name[0] = 0;
  return selected_from(ctx, head(ctx)->next);
}

DiskRecord* next_selected_record(WizardContext* ctx, DiskRecord* previous) {
  // previous must be a record still in the list, since the walk continues from its successor.
  return selected_from(ctx, previous->next);
}

int any_stamped_disk(HWND sheet) {
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return 0;
  WaitCursor wait;
  // A record on the stack, so this check adds nothing to the list and stops at the first stamped
  // partition.
  DiskRecord r;
  memset(&r, 0, sizeof r);
  int result = g_stamp.first(&ctx->session, 0, &r.lib);
  while (result == DRXIMR_FILLED && r.lib.state != DRXIMR_STATE_STAMPED)
    result = g_stamp.next(ctx->session, &r.lib);
  if (result != DRXIMR_FILLED && result != DRXIMR_NO_MORE) show_stamp_error(sheet);
  return result == DRXIMR_FILLED && r.lib.state == DRXIMR_STATE_STAMPED;
}

// An empty text clears the label and returns 1; a text the library rejects shows an error, leaves
// the label alone and returns 1.
int validate_label(HWND sheet, WizardContext* ctx, char* label, const char* typed) {
  if (typed == nullptr || typed[0] == 0) {
    label[0] = 0;
    return 1;
  }
  if (g_stamp.check_label(ctx->session, typed) != 0) {
    show_stamp_error(sheet);
    return 1;
  }
  // One character longer than a label, so a text over the limit is still seen as too long.
  char upper[DRXIMR_LABEL_MAX + 2];
  snprintf(upper, sizeof upper, "%s", typed);
  _strupr(upper);
  // A text longer than a label cannot match one, so it skips the comparison and is cut to
  // DRXIMR_LABEL_MAX characters below.
  if (strlen(upper) <= DRXIMR_LABEL_MAX) {
    for (DiskRecord* r = head(ctx)->next; r != head(ctx); r = r->next)
      if (strcmp(r->lib.label, upper) == 0) return 0;
  }
  upper[DRXIMR_LABEL_MAX] = 0;
  strcpy(label, upper);
  return 1;
}
