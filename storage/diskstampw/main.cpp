// diskstampw: stamps, re-stamps and unstamps disk partitions for the
// storage feature through the disk-stamping library.
#include <windows.h>

#include "pages.h"
#include "stamp_library.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!load_stamp_library()) return -1;
  run_wizard(instance);
  return 0;
}
