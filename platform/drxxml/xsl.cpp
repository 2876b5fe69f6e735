// The XSLT processor, and the delivery of a transformation's result to
// stream, event or tree output (shared with the virtual machine).
#include <cstring>

#include <fcntl.h>
#include <io.h>

#include <libxml/HTMLtree.h>
#include <libxml/hash.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/imports.h>
#include <libxslt/xsltutils.h>

#include "imageload.h"
#include "internal.h"
#include "network.h"
#include "ops.h"

// Handle made by XmlXslCreate. It holds the compiled stylesheet, the output chosen by the
// XmlXslSetOutput* calls, the parameters and the last DOM result. It is registered in
// ctx->owned_procs until XmlXslDestroy.
struct XmlXslProc {
  drxxml::Ctx* ctx = nullptr;
  xsltStylesheetPtr style = nullptr;
  drxxml::Output out;
  // As given (read back unchanged), and as the stylesheet gets them (UTF-8).
  std::vector<std::pair<std::string, std::string>> params, utf8_params;
  // XmlXslSetFlags accepts only bit 0. When that bit is set, stream and default output are
  // indented.
  unsigned flags = 0;
  xmlNodePtr fragment = nullptr;  // tree output of the last process
};

namespace drxxml {

namespace {

// Everything ReplayTree needs: the caller's callbacks, their context c, and the stylesheet used
// for cdata-section-elements look-ups.
struct Replay {
  Ctx* ctx;
  const XmlSaxCallbacks* cb;
  void* c;
  xsltStylesheetPtr style;
  xmlDocPtr doc;
};

// Returns true when the parent element of the text is listed in cdata-section-elements of the
// stylesheet or of any stylesheet on its import chain. The look-up key is the local name plus the
// namespace URI, or a null URI when the element has no namespace.
bool IsCdataParent(xsltStylesheetPtr style, xmlNodePtr text) {
  xmlNodePtr p = text->parent;
  if (style == nullptr || p == nullptr || p->type != XML_ELEMENT_NODE) return false;
  for (xsltStylesheetPtr s = style; s != nullptr; s = xsltNextImport(s)) {
    if (s->cdataSection != nullptr &&
        xmlHashLookup2(s->cdataSection, p->name, p->ns != nullptr ? p->ns->href : nullptr) != nullptr)
      return true;
  }
  return false;
}

// Events for one node and its subtree, without recursion.
int ReplayTree(Replay& r, xmlNodePtr top) {
  Ctx* ctx = r.ctx;
  const XmlSaxCallbacks* cb = r.cb;
  // Each string is converted into ctx->scratch. Scratch is cleared at the start of each node and
  // before each endElement, so all the strings of one callback are built together.
  auto text = [&](const xmlChar* s) { return ToData(ctx, s, ctx->scratch); };
  xmlNodePtr n = top;
  while (n != nullptr) {
    int rc = 0;
    bool descend = false;
    ctx->scratch.clear();
    switch (n->type) {
      // The qualified name is prefix:name. startElementNS is preferred over startElement. descend
      // is set even when neither callback exists, so the children and the end events are still
      // replayed.
      case XML_ELEMENT_NODE: {
        std::string q;
        if (n->ns != nullptr && n->ns->prefix != nullptr) {
          q = reinterpret_cast<const char*>(n->ns->prefix);
          q += ':';
        }
        q += reinterpret_cast<const char*>(n->name);
        XmlAttrList* attrs = reinterpret_cast<XmlAttrList*>(n);
        if (cb->startElementNS != nullptr) {
          rc = cb->startElementNS(r.c, text(BAD_CAST q.c_str()), text(n->name),
                                  n->ns != nullptr ? text(n->ns->href) : nullptr, attrs);
        } else if (cb->startElement != nullptr) {
          rc = cb->startElement(r.c, text(BAD_CAST q.c_str()), attrs);
        }
        descend = true;
        break;
      }
      // A text node goes to cdata when its parent is a CDATA-section element; otherwise to
      // whitespace if it is blank; otherwise to characters. Each step is taken only if that
      // callback exists. For example, a blank text under a CDATA-section element, when there is no
      // cdata callback, goes to whitespace.
      case XML_TEXT_NODE: {
        const XmlText* t = text(n->content != nullptr ? n->content : BAD_CAST "");
        size_t len = DataLength(ctx, t);
        if (IsCdataParent(r.style, n) && cb->cdata != nullptr) {
          rc = cb->cdata(r.c, t, len);
        } else if (xmlIsBlankNode(n) && cb->whitespace != nullptr) {
          rc = cb->whitespace(r.c, t, len);
        } else if (cb->characters != nullptr) {
          rc = cb->characters(r.c, t, len);
        }
        break;
      }
      // Without a cdata callback, the section is reported as characters.
      case XML_CDATA_SECTION_NODE: {
        const XmlText* t = text(n->content != nullptr ? n->content : BAD_CAST "");
        if (cb->cdata != nullptr) rc = cb->cdata(r.c, t, DataLength(ctx, t));
        else if (cb->characters != nullptr) rc = cb->characters(r.c, t, DataLength(ctx, t));
        break;
      }
      case XML_COMMENT_NODE:
        if (cb->comment != nullptr) rc = cb->comment(r.c, text(n->content != nullptr ? n->content : BAD_CAST ""));
        break;
      case XML_PI_NODE:
        if (cb->pi != nullptr) {
          // A processing instruction with no content or empty content is reported with null data,
          // not "".
          const xmlChar* data = n->content != nullptr && n->content[0] != 0 ? n->content : nullptr;
          rc = cb->pi(r.c, text(n->name), data != nullptr ? text(data) : nullptr);
        }
        break;
      default:
        break;
    }
    // Any non-zero callback result stops the replay at once and is passed up. No end events are
    // sent for elements that are still open.
    if (rc != 0) return rc;
    // Goes down to the first child. This element's end event is sent later, when the walk climbs
    // back to it.
    if (descend && n->children != nullptr) { n = n->children; continue; }
    if (descend && cb->endElement != nullptr) {
      // An empty element ends at once.
      std::string q;
      if (n->ns != nullptr && n->ns->prefix != nullptr) { q = reinterpret_cast<const char*>(n->ns->prefix); q += ':'; }
      q += reinterpret_cast<const char*>(n->name);
      ctx->scratch.clear();
      if ((rc = cb->endElement(r.c, text(BAD_CAST q.c_str()))) != 0) return rc;
    }
    // Next node: a sibling, or end the ancestors that are done.
    while (n != nullptr && n != top && n->next == nullptr) {
      n = n->parent;
      if (n == nullptr || n->type != XML_ELEMENT_NODE) break;
      if (cb->endElement != nullptr) {
        std::string q;
        if (n->ns != nullptr && n->ns->prefix != nullptr) { q = reinterpret_cast<const char*>(n->ns->prefix); q += ':'; }
        q += reinterpret_cast<const char*>(n->name);
        ctx->scratch.clear();
        if ((rc = cb->endElement(r.c, text(BAD_CAST q.c_str()))) != 0) return rc;
      }
    }
    // The subtree of top is finished. Its siblings are not visited here; DeliverSax walks the
    // document's children itself.
    if (n == nullptr || n == top) break;
    n = n->next;
  }
  return 0;
}

// Sends startDocument, then an optional XML declaration, then each non-DTD top-level node, then
// endDocument. Any callback failure ends the delivery as XMLERR_ABORTED.
XmlStatus DeliverSax(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr res, const Output& out) {
  const XmlSaxCallbacks* cb = out.sax;
  Replay r{ctx, cb, out.saxctx, style, res};
  int rc = 0;
  if (cb->startDocument != nullptr && (rc = cb->startDocument(out.saxctx)) != 0) return XMLERR_ABORTED;
  const xmlChar* method = nullptr;
  const xmlChar* version = nullptr;
  const xmlChar* encoding = nullptr;
  int omit = -1, standalone = -1;
  // Each macro takes the first value set along the stylesheet's import chain. An unset int stays
  // -1.
  if (style != nullptr) {
    XSLT_GET_IMPORT_PTR(method, style, method)
    XSLT_GET_IMPORT_PTR(version, style, version)
    XSLT_GET_IMPORT_PTR(encoding, style, encoding)
    XSLT_GET_IMPORT_INT(omit, style, omitXmlDeclaration)
    XSLT_GET_IMPORT_INT(standalone, style, standalone)
  }
  // A declaration is sent only for a non-HTML result whose method is unset or "xml", and only when
  // omit-xml-declaration is not yes. For example, method="text" sends none. The version defaults
  // to "1.0".
  bool xml = res->type != XML_HTML_DOCUMENT_NODE && (method == nullptr || xmlStrEqual(method, BAD_CAST "xml"));
  if (xml && omit != 1 && cb->xmlDecl != nullptr) {
    ctx->scratch.clear();
    // The stylesheet's encoding is visible in ctx->decl_encoding only during this one call, and it
    // is reset before the return check.
    ctx->decl_encoding = reinterpret_cast<const char*>(encoding);
    rc = cb->xmlDecl(out.saxctx, ToData(ctx, version != nullptr ? version : BAD_CAST "1.0", ctx->scratch),
                     encoding != nullptr ? 1 : 0, standalone);
    ctx->decl_encoding = nullptr;
    if (rc != 0) return XMLERR_ABORTED;
  }
  for (xmlNodePtr n = res->children; n != nullptr; n = n->next) {
    // The document type node becomes no events.
    if (n->type == XML_DTD_NODE) continue;
    if (ReplayTree(r, n) != 0) { ctx->scratch.clear(); return XMLERR_ABORTED; }
  }
  ctx->scratch.clear();
  if (cb->endDocument != nullptr && cb->endDocument(out.saxctx) != 0) return XMLERR_ABORTED;
  return XMLERR_OK;
}

// failed records that the caller's write callback refused bytes. It is checked together with the
// buffer's own error after the save.
struct StreamSink {
  Ctx* ctx;
  const XmlOutputStreamCallbacks* cb;
  bool failed = false;
};

// Adapts the caller's write callback to libxml2's output buffer. It passes &ctx->head and returns
// len on success, or -1 after marking the sink failed.
int StreamWriteCb(void* c, const char* b, int len) {
  StreamSink* s = static_cast<StreamSink*>(c);
  if (s->cb->write(&s->ctx->head, nullptr, nullptr, reinterpret_cast<const unsigned char*>(b),
                   static_cast<size_t>(len)) != 0) {
    s->failed = true;
    return -1;
  }
  return len;
}

// A short write to standard output is reported as -1, so the buffer records an error.
int StdoutWriteCb(void* c, const char* b, int len) {
  return fwrite(b, 1, static_cast<size_t>(len), stdout) == static_cast<size_t>(len) ? len : -1;
}

// The encoding is the first one named along the import chain, or else the fallback. An unknown
// name fails before any output is opened. A UTF-8 handler is dropped, so the bytes are written
// unconverted.
XmlStatus DeliverStream(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr res, const Output& out, bool indent,
                        bool xml_default, const std::string& fallback_encoding) {
  const xmlChar* encoding = nullptr;
  const xmlChar* method = nullptr;
  XSLT_GET_IMPORT_PTR(encoding, style, encoding)
  XSLT_GET_IMPORT_PTR(method, style, method)
  std::string enc = encoding != nullptr ? reinterpret_cast<const char*>(encoding) : fallback_encoding;
  xmlCharEncodingHandlerPtr encoder = nullptr;
  if (!enc.empty()) {
    encoder = xmlFindCharEncodingHandler(enc.c_str());
    if (encoder == nullptr) {
      // Never bytes of another encoding under this one's name.
      Report(ctx, "error", XMLERR_BAD_ENCODING, "output encoding '" + enc + "' is not supported");
      return XMLERR_BAD_ENCODING;
    }
    // The comparison ignores case, so a handler named "utf-8" is dropped too.
    if (xmlStrcasecmp(BAD_CAST encoder->name, BAD_CAST "UTF-8") == 0) encoder = nullptr;
  }
  // A fallback encoding other than UTF-8 is declared like one the
  // stylesheet names, so that the declaration matches the bytes; the
  // stylesheet gets its own back however this ends.
  struct EncodingBack {
    xsltStylesheetPtr style;
    xmlChar* old;
    ~EncodingBack() { style->encoding = old; }
  } encoding_back{style, style->encoding};
  // Declared only when the stylesheet names no encoding and a converting encoder is in use. For
  // example, a fallback "ISO-8859-1" is written into the declaration. encoding_back is declared
  // after enc, so it is destroyed first and restores the pointer before enc's buffer goes away, on
  // every return.
  bool declare = encoding == nullptr && encoder != nullptr;
  if (declare) style->encoding = BAD_CAST enc.c_str();
  StreamSink sink{ctx, &out.stream};
  xmlOutputBufferPtr buf;
  bool to_stdout = out.kind == OutKind::Default;
  int old_mode = -1;
  if (to_stdout) {
    // The default output: the serialised bytes, unchanged, on standard output.
    fflush(stdout);
    // Binary mode keeps the C runtime from turning "\n" into "\r\n". The flush before it writes
    // bytes already buffered in the old mode, and the old mode is restored after the close.
    old_mode = _setmode(_fileno(stdout), _O_BINARY);
    buf = xmlOutputBufferCreateIO(StdoutWriteCb, nullptr, nullptr, encoder);
  } else {
    // A failed open leaves no buffer to take the encoder, so the encoder is closed here. Once a
    // buffer is created, xmlOutputBufferClose closes it.
    if (out.stream.open != nullptr && out.stream.open(&ctx->head, nullptr, nullptr, nullptr, nullptr) != 0) {
      if (encoder != nullptr) xmlCharEncCloseFunc(encoder);
      return XMLERR_OUTPUT;
    }
    buf = xmlOutputBufferCreateIO(StreamWriteCb, nullptr, &sink, encoder);
  }
  if (buf == nullptr) return XMLERR_NO_MEMORY;
  // The shared stylesheet's indent and method are changed only for this save and are restored
  // straight after it.
  int old_indent = style->indent;
  xmlChar* old_method = style->method;
  if (indent) style->indent = 1;
  // When xml_default is set, an HTML result with no output method named is saved as XML. The
  // document is relabelled, which is harmless because Deliver frees it next.
  if (xml_default && method == nullptr && res->type == XML_HTML_DOCUMENT_NODE) {
    res->type = XML_DOCUMENT_NODE;
    style->method = BAD_CAST "xml";
  }
  int n = xsltSaveResultTo(buf, res, style);
  style->indent = old_indent;
  style->method = old_method;
  // The buffer's error is read before xmlOutputBufferClose frees the buffer.
  int err = buf->error;
  int rc = xmlOutputBufferClose(buf);
  if (to_stdout) {
    if (fflush(stdout) != 0 || ferror(stdout)) sink.failed = true;
    if (old_mode != -1) _setmode(_fileno(stdout), old_mode);
  } else if (out.stream.close != nullptr) out.stream.close(&ctx->head, nullptr);
  // A failed write callback, a failed save, a failed close or a buffer error each give
  // XMLERR_OUTPUT.
  if (sink.failed || n < 0 || rc < 0 || err != 0) return XMLERR_OUTPUT;
  return XMLERR_OK;
}

}  // namespace

// Each setter resets the whole Output first, so no field of an earlier choice survives a switch of
// kind.
XmlStatus SaxOutput(Output* out, const XmlSaxCallbacks* cb, void* saxctx) {
  if (cb == nullptr) return XMLERR_NULL_ARG;
  *out = Output{};
  out->kind = OutKind::Sax;
  out->sax = cb;
  out->saxctx = saxctx;
  return XMLERR_OK;
}

XmlStatus StreamOutput(Output* out, const XmlOutputStreamCallbacks* cb) {
  if (cb == nullptr || cb->write == nullptr) return XMLERR_NULL_ARG;
  // Callbacks that fill the reserved field are refused.
  if (cb->reserved != nullptr) return XMLERR_NOT_SUPPORTED;
  *out = Output{};
  out->kind = OutKind::Stream;
  out->stream = *cb;
  return XMLERR_OK;
}

XmlStatus DomOutput(Output* out, xmlDocPtr doc) {
  *out = Output{};
  out->kind = OutKind::Dom;
  out->dom = doc;
  return XMLERR_OK;
}

// Takes over res and frees it on every path. Only the DOM path sets *fragment: it copies the
// non-DTD top-level nodes into a new fragment of dom_doc, which is registered with ctx through
// TrackCreated.
XmlStatus Deliver(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr res, const Output& out, bool indent,
                  bool xml_default, const std::string& fallback_encoding, xmlDocPtr dom_doc, xmlNodePtr* fragment) {
  XmlStatus rc = XMLERR_OK;
  switch (out.kind) {
    case OutKind::Sax:
      rc = DeliverSax(ctx, style, res, out);
      // ForgetDoc is called for res before it is freed, and only on the SAX path.
      ForgetDoc(ctx, res);
      xmlFreeDoc(res);
      return rc;
    case OutKind::Stream:
    case OutKind::Default:
      rc = DeliverStream(ctx, style, res, out, indent, xml_default, fallback_encoding);
      xmlFreeDoc(res);
      return rc;
    case OutKind::Dom: {
      xmlNodePtr frag = xmlNewDocFragment(dom_doc);
      if (frag == nullptr) { xmlFreeDoc(res); return XMLERR_NO_MEMORY; }
      for (xmlNodePtr c = res->children; c != nullptr; c = c->next) {
        if (c->type == XML_DTD_NODE) continue;
        xmlNodePtr copy = xmlDocCopyNode(c, dom_doc, 1);
        if (copy != nullptr) xmlAddChild(frag, copy);
      }
      xmlFreeDoc(res);
      TrackCreated(ctx, dom_doc, frag);
      *fragment = frag;
      return XMLERR_OK;
    }
    case OutKind::None:
      xmlFreeDoc(res);
      return XMLERR_OK;
  }
  return rc;
}

// Runs the stylesheet with the default security preferences. max_depth or max_vars of 0 or less
// keep libxslt's limits. Parameters come as flat name, value pairs and are quoted, so each value
// is a string: {"n","1+1"} makes $n the text "1+1", not 2.
xmlDocPtr Apply(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr doc, const std::vector<std::string>& params,
                int max_depth, int max_vars, XmlStatus* st) {
  xsltTransformContextPtr t = xsltNewTransformContext(style, doc);
  if (t == nullptr) { Set(st, XMLERR_NO_MEMORY); return nullptr; }
  xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), t);
  if (max_depth > 0) t->maxTemplateDepth = max_depth;
  if (max_vars > 0) t->maxTemplateVars = max_vars;
  if (!params.empty()) {
    std::vector<const char*> list;
    for (const std::string& p : params) list.push_back(p.c_str());
    list.push_back(nullptr);
    if (xsltQuoteUserParams(t, list.data()) != 0) {
      xsltFreeTransformContext(t);
      Set(st, XMLERR_XSL_RUN);
      return nullptr;
    }
  }
  xmlDocPtr res = xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, t);
  // A result counts only if the transformation state is still OK. A document produced after an
  // error is freed.
  bool ok = res != nullptr && t->state == XSLT_STATE_OK;
  xsltFreeTransformContext(t);
  if (!ok) {
    if (res != nullptr) xmlFreeDoc(res);
    Set(st, XMLERR_XSL_RUN);
    return nullptr;
  }
  Set(st, XMLERR_OK);
  return res;
}

// Frees the compiled stylesheet, which owns its copy of the document, and then the handle.
void DestroyProc(XmlXslProc* p) {
  if (p->style != nullptr) xsltFreeStylesheet(p->style);  // frees its copy of the document
  delete p;
}

}  // namespace drxxml

using namespace drxxml;

// Compiles a deep copy, so the caller's stylesheet document is left untouched. The copy's URI is
// baseuri, so relative includes and imports resolve against it.
extern "C" XmlXslProc* XmlXslCreate(XmlCtx* x, XmlDoc* stylesheet, const char* baseuri, XmlStatus* st) {
  if (x == nullptr || stylesheet == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  Ctx* ctx = C(x);
  ErrorScope errors(ctx);
  xmlDocPtr copy = xmlCopyDoc(D(stylesheet), 1);
  if (copy == nullptr) { Set(st, XMLERR_NO_MEMORY); return nullptr; }
  SetDocUri(copy, baseuri);
  // Modules the stylesheet includes or imports relative to a base URI the
  // caller named may come from there, also over http.
  NetworkGrant grant(baseuri);
  // Imports nest as deep as their chain is long: compiled on the deep stack.
  xsltStylesheetPtr style = nullptr;
  bool ran = false;
  XmlStatus rc = OnDeepStack(ctx, [&]() -> XmlStatus {
    ran = true;
    XmlStatus compiled = XMLERR_OK;
    style = CompileStyle(copy, &compiled);  // takes the copy over
    return compiled;
  });
  // If the deep-stack call never ran its function, CompileStyle did not take the copy, so it is
  // still freed here.
  if (!ran) xmlFreeDoc(copy);
  Set(st, rc);
  // On failure, *st keeps the status from compiling or from the deep-stack call.
  if (style == nullptr) return nullptr;
  XmlXslProc* p = new XmlXslProc();
  p->ctx = ctx;
  p->style = style;
  ctx->owned_procs.insert(p);
  Set(st, XMLERR_OK);
  return p;
}

extern "C" XmlStatus XmlXslSetOutputSax(XmlXslProc* p, const XmlSaxCallbacks* cb, void* saxctx) {
  if (p == nullptr) return XMLERR_NULL_ARG;
  return SaxOutput(&p->out, cb, saxctx);
}

extern "C" XmlStatus XmlXslSetOutputStream(XmlXslProc* p, const XmlOutputStreamCallbacks* cb) {
  if (p == nullptr) return XMLERR_NULL_ARG;
  return StreamOutput(&p->out, cb);
}

extern "C" XmlStatus XmlXslSetOutputDom(XmlXslProc* p, XmlDoc* result) {
  if (p == nullptr || result == nullptr) return XMLERR_NULL_ARG;
  return DomOutput(&p->out, D(result));
}

extern "C" XmlStatus XmlXslResetAllParams(XmlXslProc* p) {
  if (p == nullptr) return XMLERR_NULL_ARG;
  p->params.clear();
  p->utf8_params.clear();
  return XMLERR_OK;
}

// Accepts "{uri}local" or a plain name. Only the part after the first '}' must be an NCName; the
// URI is not checked. For example, "{urn:x}p" passes, while "{urn:x" and "a:b" fail.
static bool ValidParamName(const char* name) {
  const char* local = name;
  if (name[0] == '{') {
    const char* close = strchr(name, '}');
    if (close == nullptr) return false;
    local = close + 1;
  }
  return xmlValidateNCName(BAD_CAST local, 0) == 0;
}

// Both lists are indexed alike. params is keyed by the name exactly as given, so setting an
// existing name again replaces its value at the same index in both lists.
extern "C" XmlStatus XmlXslSetTextParam(XmlXslProc* p, const char* name, const char* value) {
  if (p == nullptr || name == nullptr || value == nullptr) return XMLERR_NULL_ARG;
  std::string utf8_name, utf8_value;
  if (!FromData(p->ctx, name, &utf8_name)) return XMLERR_BAD_NAME;
  if (!ValidParamName(utf8_name.c_str())) return XMLERR_BAD_NAME;
  // A value that is not a text (invalid UTF-8) would reach the stylesheet
  // as a string no function can measure.
  if (!FromData(p->ctx, value, &utf8_value)) return XMLERR_BAD_VALUE;
  for (size_t i = 0; i < p->params.size(); ++i) {
    if (p->params[i].first == name) {
      p->params[i].second = value;
      p->utf8_params[i].second = utf8_value;
      return XMLERR_OK;
    }
  }
  p->params.emplace_back(name, value);
  p->utf8_params.emplace_back(utf8_name, utf8_value);
  return XMLERR_OK;
}

// Returns the value as it was given. The pointer is into the stored string, so a later set or
// reset of parameters can invalidate it.
extern "C" const char* XmlXslGetTextParam(XmlXslProc* p, const char* name) {
  if (p == nullptr || name == nullptr) return nullptr;
  for (auto& kv : p->params) {
    if (kv.first == name) return kv.second.c_str();
  }
  return nullptr;
}

extern "C" XmlStatus XmlXslSetFlags(XmlXslProc* p, unsigned flags) {
  if (p == nullptr) return XMLERR_NULL_ARG;
  if ((flags & ~1u) != 0) return XMLERR_NOT_SUPPORTED;
  p->flags = flags;
  return XMLERR_OK;
}

// Clears the previous fragment first. The process fails with XMLERR_OUTPUT when no output has been
// chosen. The UTF-8 parameters are flattened into name, value order for Apply. No fallback
// encoding is passed, and HTML is not turned into XML.
extern "C" XmlStatus XmlXslProcess(XmlXslProc* p, XmlDoc* instance, int normalize) {
  if (p == nullptr || instance == nullptr) return XMLERR_NULL_ARG;
  Ctx* ctx = p->ctx;
  ErrorScope errors(ctx);
  p->fragment = nullptr;
  if (p->out.kind == OutKind::None) return XMLERR_OUTPUT;
  std::vector<std::string> params;
  for (auto& kv : p->utf8_params) { params.push_back(kv.first); params.push_back(kv.second); }
  (void)normalize;  // the parser already merges adjacent text
  return OnDeepStack(ctx, [&]() -> XmlStatus {
    XmlStatus st = XMLERR_OK;
    xmlDocPtr res = Apply(ctx, p->style, D(instance), params, 0, 0, &st);
    if (res == nullptr) return st;
    xmlNodePtr frag = nullptr;
    st = Deliver(ctx, p->style, res, p->out, (p->flags & 1) != 0, false, std::string(), p->out.dom, &frag);
    if (st == XMLERR_OK) p->fragment = frag;
    return st;
  });
}

// Hands the last DOM result out once, then clears it, so a second call does not return it again.
extern "C" XmlNode* XmlXslGetOutput(XmlXslProc* p) {
  if (p == nullptr || p->out.kind != OutKind::Dom) return nullptr;
  XmlNode* f = PubNode(p->fragment);
  p->fragment = nullptr;
  return f;
}

extern "C" XmlStatus XmlXslDestroy(XmlXslProc* p) {
  if (p == nullptr) return XMLERR_NULL_ARG;
  // The handle leaves the context's list before it is freed.
  p->ctx->owned_procs.erase(p);
  DestroyProc(p);
  return XMLERR_OK;
}
