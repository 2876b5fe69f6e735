/* Most of what drxuts exports is forwarded to the system (see drxuts.def).
 * WriteFile and DuplicateHandle pass through here so that the tests can
 * make them fail (DRX_STANDIN_FAIL=WriteFile or DuplicateHandle), and
 * WriteFile so that they can hold a write back (DRX_STANDIN_DELAY=WriteFile:MS). */
#include <windows.h>

#include "standin.h"

BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID reserved) {
  (void)inst; (void)reason; (void)reserved;
  return TRUE;
}

BOOL WINAPI drxuts_WriteFile(HANDLE file, LPCVOID buf, DWORD len, LPDWORD written, LPOVERLAPPED ov) {
  unsigned long delay = drx_standin_delay("WriteFile");
  if (delay) Sleep(delay);
  if (drx_standin_fail("WriteFile")) {
    if (written) *written = 0;
    SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  return WriteFile(file, buf, len, written, ov);
}

BOOL WINAPI drxuts_DuplicateHandle(HANDLE src_process, HANDLE src, HANDLE dst_process, LPHANDLE dst,
                                   DWORD access, BOOL inherit, DWORD options) {
  if (drx_standin_fail("DuplicateHandle")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return DuplicateHandle(src_process, src, dst_process, dst, access, inherit, options);
}
