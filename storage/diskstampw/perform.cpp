// The final command, and the library's error box.
#include <cstdlib>
#include <vector>

#include "stamp_library.h"
#include "wizard_context.h"

void perform_stamp_command(HWND sheet) {
  WizardContext* ctx = wizard_context(sheet);
  if (ctx == nullptr) return;
  // The library takes non-const char*, hence the writable static arrays.
  static char program[] = "diskstampw", add[] = "-add", force[] = "-force", del[] = "-delete";
  std::vector<char*> argv;
  argv.push_back(program);
  if (ctx->mode == kModeAdd) {
    argv.push_back(add);
    argv.push_back(force);
  } else {
    argv.push_back(del);
  }
  // The labels as the user left them on the stamp page: no new names.
  for (DiskRecord* r = ctx->records.next; r != &ctx->records; r = r->next) {
    if (!r->selected || r->lib.state == DRXIMR_STATE_NOT_AVAILABLE) continue;
    // E.g. adding two partitions gives "diskstampw -add -force dev1 label1 dev2 label2"; deleting
    // them gives "diskstampw -delete label1 label2".
    if (ctx->mode == kModeAdd) argv.push_back(r->lib.device);
    argv.push_back(r->lib.label);
  }
  {
    WaitCursor wait;
    if (g_stamp.run(ctx->session, static_cast<int>(argv.size()), argv.data()) == -1) show_stamp_error(sheet);
  }
  // The session is closed whether or not the command failed.
  g_stamp.close(ctx->session);
}

void show_stamp_error(HWND sheet) {
  WizardContext* ctx = wizard_context(sheet);
  char* text = static_cast<char*>(malloc(DRXIMR_ERROR_BUFFER));
  if (text == nullptr) return;
  text[0] = 0;
  g_stamp.error_text(ctx ? ctx->session : nullptr, text, DRXIMR_ERROR_BUFFER);
  // Terminated here in case the library filled the whole buffer.
  text[DRXIMR_ERROR_BUFFER - 1] = 0;
  MessageBoxA(sheet, text, "Diskstamp Error", MB_OK);
  free(text);
}
