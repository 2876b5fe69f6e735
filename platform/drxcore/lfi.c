/*
 * Gives access to the file layer's standard streams, which live inside the lficx. lfiwr calls
 * WriteFile repeatedly until all bytes are written.
 */
#include "internal.h"

lfistrm *lfistdout(lficx *lfi) { return lfi ? &lfi->out : NULL; }

lfistrm *lfistderr(lficx *lfi) { return lfi ? &lfi->err : NULL; }

long lfiwr(lficx *lfi, lfistrm *strm, const void *buf, size_t len) {
  (void)lfi;
  if (strm == NULL || (buf == NULL && len > 0)) return -1;
  const char *p = (const char *)buf;
  size_t done = 0;
  while (done < len) {
    /* Chunks of at most 0x10000000 bytes keep each count within a DWORD. */
    DWORD chunk = (len - done) > 0x10000000 ? 0x10000000 : (DWORD)(len - done);
    DWORD wrote = 0;
    if (!WriteFile(strm->handle, p + done, chunk, &wrote, NULL) || wrote == 0) return -1;
    done += wrote;
  }
  return (long)done;
}
