#include "stream_output.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

XmlStatus StreamOpen(XmlCtx* x, const char* path, void* streamctx, void* reserved, size_t* length) { return 0; }

// Exactly `count` bytes, unchanged: standard output is switched to binary
// for the write, so that line ends are not translated.
XmlStatus StreamWrite(XmlCtx* x, const char* path, void* streamctx, const unsigned char* bytes, size_t count) {
  fflush(stdout);
  int fd = _fileno(stdout);
  int old = _setmode(fd, _O_BINARY);
  size_t done = count > 0 ? fwrite(bytes, 1, count, stdout) : 0;
  bool flushed = fflush(stdout) == 0;
  if (old != -1) _setmode(fd, old);
  return done == count && flushed ? 0 : 1;
}

void StreamClose(XmlCtx* x, void* streamctx) {}

const XmlOutputStreamCallbacks& StdoutStreamCallbacks() {
  static const XmlOutputStreamCallbacks cb = {StreamOpen, StreamWrite, StreamClose, nullptr};
  return cb;
}
