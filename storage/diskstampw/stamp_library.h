// The disk-stamping library, loaded at run time and bound by ordinal.
#pragma once

#include "drximr.h"

struct StampLibrary {
  drximr_first_fn first = nullptr;
  drximr_next_fn next = nullptr;
  drximr_generate_name_fn generate_name = nullptr;
  drximr_check_label_fn check_label = nullptr;
  drximr_run_fn run = nullptr;
  drximr_error_text_fn error_text = nullptr;
  drximr_close_fn close = nullptr;
};

// The entry points of the loaded library; valid once load_stamp_library
// has succeeded. The library stays loaded until the program ends.
extern StampLibrary g_stamp;

// 1 when the library was loaded and every entry point bound. A library
// that cannot be loaded is reported on standard output; a missing entry
// point fails silently.
int load_stamp_library();
