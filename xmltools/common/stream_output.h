// The output-stream callbacks that xform and stylevm hand to the XML
// library: the result bytes go unchanged to standard output.
#pragma once

#include "drxxml.h"

XmlStatus StreamOpen(XmlCtx* x, const char* path, void* streamctx, void* reserved, size_t* length);
XmlStatus StreamWrite(XmlCtx* x, const char* path, void* streamctx, const unsigned char* bytes, size_t count);
void StreamClose(XmlCtx* x, void* streamctx);

// {StreamOpen, StreamWrite, StreamClose, NULL}
const XmlOutputStreamCallbacks& StdoutStreamCallbacks();
