// The XML context: creation, encodings, texts in the data encoding, the
// message reporter and the operation tables.
#include <cstdio>
#include <cstring>

#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/xsltutils.h>
#include <libxslt/xslt.h>
#include <libexslt/exslt.h>

#include "internal.h"
#include "network.h"
#include "ops.h"

namespace drxxml {

// Creates the XML context and carries text, messages and documents between it and libxml2/libxslt.
// The static_asserts pin the slot offsets of the operation tables, so moving a member breaks the
// build rather than the callers who index the slots. Before a library call, an ErrorScope routes
// libxml2 and libxslt messages to the context's reporter, using g_current as well as the handler
// data. Texts pass between UTF-8 and the data encoding (UTF-16 or an 8-bit handler) and are kept
// in pools. Created nodes and converted texts are tracked per document, so FreeDoc and
// ContextDestroy can release them.
static_assert(offsetof(XmlContextOps, ContextDestroy) == 0 * sizeof(void*), "slot");
static_assert(offsetof(XmlContextOps, DocumentCreate) == 5 * sizeof(void*), "slot");
static_assert(offsetof(XmlContextOps, DocumentFree) == 6 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomDocumentElement) == 5 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomCreateElement) == 7 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomNodeName) == 32 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomNodeType) == 34 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomNodeValue) == 35 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomAppendChild) == 48 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomAttrListItem) == 79 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomAttrListLength) == 80 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomAttrName) == 98 * sizeof(void*), "slot");
static_assert(offsetof(XmlDomOps, DomAttrValue) == 106 * sizeof(void*), "slot");
static_assert(offsetof(XmlSaxCallbacks, cdata) == 14 * sizeof(void*), "slot");
static_assert(sizeof(XmlSaxCallbacks) == 18 * sizeof(void*), "slots");

namespace {

// The table is value-initialized, so every slot not assigned below stays null; only these three
// are filled here.
XmlContextOps MakeContextOps() {
  XmlContextOps o{};
  o.ContextDestroy = ContextDestroy;
  o.DocumentCreate = DocumentCreate;
  o.DocumentFree = DocumentFree;
  return o;
}

// The same approach as the context table: ten DOM slots are set and the rest stay null.
XmlDomOps MakeDomOps() {
  XmlDomOps o{};
  o.DomDocumentElement = DomDocumentElement;
  o.DomCreateElement = DomCreateElement;
  o.DomNodeName = DomNodeName;
  o.DomNodeType = DomNodeType;
  o.DomNodeValue = DomNodeValue;
  o.DomAppendChild = DomAppendChild;
  o.DomAttrListItem = DomAttrListItem;
  o.DomAttrListLength = DomAttrListLength;
  o.DomAttrName = DomAttrName;
  o.DomAttrValue = DomAttrValue;
  return o;
}

// Built once at static initialization; XmlCreateNew points every context at these same two tables.
const XmlContextOps kContextOps = MakeContextOps();
const XmlDomOps kDomOps = MakeDomOps();

// Set by each ErrorScope; GenericError reports to this rather than to its data argument.
Ctx* g_current = nullptr;  // the context whose call is running (single thread)

void StructuredError(void* data, xmlErrorPtr e) {
  if (e == nullptr) return;
  std::string text;
  if (e->file != nullptr) text += e->file;
  if (e->line > 0) text += ":" + std::to_string(e->line);
  if (!text.empty()) text += ": ";
  if (e->message != nullptr) {
    std::string m = e->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    text += m;
  }
  // Only XML_ERR_WARNING is called a warning; every other level is reported as an error, with
  // libxml2's error code passed on as the status.
  Report(static_cast<Ctx*>(data), e->level == XML_ERR_WARNING ? "warning" : "error",
         static_cast<XmlStatus>(e->code), text);
}

// libxslt hands its messages over in pieces; whole lines are reported.
std::string g_pending;
// Each piece is formatted into 2048 bytes (vsnprintf cuts longer ones) and added to g_pending;
// only complete lines are reported, and empty ones are dropped. For example, "foo" then "bar\nbaz"
// reports "foobar" and keeps "baz" for the next piece or for the ErrorScope destructor.
void GenericError(void* data, const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_pending += buf;
  size_t nl;
  while ((nl = g_pending.find('\n')) != std::string::npos) {
    std::string line = g_pending.substr(0, nl);
    g_pending.erase(0, nl + 1);
    if (!line.empty()) Report(g_current, "error", 0, line);
  }
}

}  // namespace

// Without a callback, stdout is flushed before writing to stderr, so messages keep their place
// among output already written.
void Report(Ctx* ctx, const char* kind, XmlStatus code, const std::string& text) {
  if (ctx != nullptr && ctx->errfn != nullptr) {
    ctx->errfn(ctx->errctx, text.c_str(), code);
    return;
  }
  fflush(stdout);
  fprintf(stderr, "drxxml: %s: %s\n", kind, text.c_str());
  fflush(stderr);
}

// All three handlers receive ctx as their data; g_current is set first for GenericError.
ErrorScope::ErrorScope(Ctx* ctx) {
  g_current = ctx;
  xmlSetStructuredErrorFunc(ctx, StructuredError);
  xsltSetGenericErrorFunc(ctx, GenericError);
  xmlSetGenericErrorFunc(ctx, GenericError);
}

// Reports a last line that had no line end, so it is not lost or prefixed to the next scope's
// messages.
ErrorScope::~ErrorScope() {
  if (!g_pending.empty()) {
    Report(g_current, "error", 0, g_pending);
    g_pending.clear();
  }
}

// Only the first call does the setup. Code pages are registered after xmlInitParser, so later
// handler lookups (KnownEncoding, XmlEncodingCodePage) find them. The security preferences become
// the default for every later transformation.
void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  xmlInitParser();
  xsltInit();
  exsltRegisterAll();
  RegisterCodePages();
  GuardStackExhaustion();
  // Stylesheets never write files, create directories or use the network.
  xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
  xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
  xsltSetDefaultSecurityPrefs(prefs);
  InstallNetworkPolicy();  // reads of stylesheet modules under a user-named http base
}

// Upper-cases a copy so that "utf-16le" matches. The UTF-16 and UTF-8 names are accepted without a
// lookup. Any other name must have a libxml2 handler, which is closed at once, since only its
// existence is checked here.
bool KnownEncoding(const std::string& name, bool* unicode) {
  std::string u;
  for (char c : name) u += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  bool wide = u == "UTF-16" || u == "UTF16" || u == "UTF-16LE" || u == "UTF-16BE";
  if (unicode != nullptr) *unicode = wide;
  if (wide || u == "UTF-8" || u == "UTF8") return true;
  xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name.c_str());
  if (h == nullptr) return false;
  xmlCharEncCloseFunc(h);
  return true;
}

namespace {

// Writes little-endian 16-bit units. Above U+FFFF it writes a surrogate pair: U+1F600 gives
// 0xF600, then units 0xD83D and 0xDE00, which are bytes 3D D8 00 DE.
void AppendUtf16(std::string& out, unsigned cp) {
  auto unit = [&](unsigned u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
}

}  // namespace

// The result lives in `pool`; a deque keeps earlier strings in place when more are added, so
// returned pointers stay valid. With no UTF-16 and no 8-bit handler, the UTF-8 text is simply
// copied.
const XmlText* ToData(Ctx* ctx, const xmlChar* utf8, std::deque<std::string>& pool) {
  if (utf8 == nullptr) return nullptr;
  if (ctx == nullptr || (!ctx->unicode && ctx->out == nullptr)) {
    pool.emplace_back(reinterpret_cast<const char*>(utf8));
    return pool.back().c_str();
  }
  std::string out;
  size_t n = strlen(reinterpret_cast<const char*>(utf8));
  if (ctx->unicode) {
    int len = 0;
    for (size_t i = 0; i < n; i += static_cast<size_t>(len)) {
      len = static_cast<int>(n - i);
      int cp = xmlGetUTF8Char(utf8 + i, &len);
      // A malformed byte becomes U+FFFD, and the loop moves on by one byte.
      if (cp < 0 || len <= 0) { AppendUtf16(out, 0xFFFD); len = 1; continue; }
      AppendUtf16(out, static_cast<unsigned>(cp));
    }
    out += '\0';  // the second byte of the ending 0 unit; std::string adds the first
    pool.push_back(std::move(out));
    return pool.back().c_str();
  }
  // An 8-bit encoding: characters it cannot hold become '?'.
  size_t i = 0;
  while (i < n) {
    unsigned char buf[4096];
    int outlen = sizeof buf;
    // Pieces of at most 1024 UTF-8 bytes, so the 4096-byte buffer has room for the encoder's
    // output.
    int inlen = static_cast<int>(n - i > 1024 ? 1024 : n - i);
    int r = ctx->out->output(buf, &outlen, utf8 + i, &inlen);
    out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(outlen > 0 ? outlen : 0));
    i += static_cast<size_t>(inlen > 0 ? inlen : 0);
    // When the encoder refuses a character or makes no progress, a '?' takes its place and one
    // UTF-8 character is skipped (one byte if malformed); any other negative result ends the text
    // with what was converted so far.
    if (r == -2 || (inlen <= 0 && i < n)) {
      out += '?';
      int len = static_cast<int>(n - i);
      if (xmlGetUTF8Char(utf8 + i, &len) < 0 || len <= 0) len = 1;
      i += static_cast<size_t>(len);
    } else if (r < 0) {
      break;
    }
  }
  pool.push_back(std::move(out));
  return pool.back().c_str();
}

// Converts through the 8-bit handler's input function in 1024-byte pieces. It returns false on a
// null text, on bytes the encoding does not define, on a step that takes and makes nothing, or
// when the result is not valid UTF-8. Without an input function the bytes are copied as they are.
bool FromData(Ctx* ctx, const char* text, std::string* utf8) {
  utf8->clear();
  if (text == nullptr) return false;
  const size_t n = strlen(text);
  if (ctx != nullptr && ctx->out != nullptr && ctx->out->input != nullptr) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    while (used < n) {
      unsigned char buf[4096];
      int outlen = sizeof buf;
      int inlen = static_cast<int>(n - used > 1024 ? 1024 : n - used);
      int r = ctx->out->input(buf, &outlen, in + used, &inlen);
      if (r < 0) return false;  // bytes the encoding does not define
      if (inlen <= 0 && outlen <= 0) return false;
      utf8->append(reinterpret_cast<char*>(buf), static_cast<size_t>(outlen > 0 ? outlen : 0));
      used += static_cast<size_t>(inlen > 0 ? inlen : 0);
    }
  } else {
    utf8->assign(text, n);
  }
  return xmlCheckUTF8(BAD_CAST utf8->c_str()) != 0;
}

// With no conversion needed, this returns the document's own string, which lives as long as the
// document. Otherwise the copy goes into that document's pool and is freed when ForgetDoc drops
// the entry.
const XmlText* DocText(Ctx* ctx, xmlDocPtr doc, const xmlChar* utf8) {
  if (utf8 == nullptr) return nullptr;
  if (!ctx->unicode && ctx->out == nullptr) return reinterpret_cast<const XmlText*>(utf8);
  return ToData(ctx, utf8, ctx->docs[doc].texts);
}

// For UTF-16 data, this counts 16-bit units up to a zero unit (both bytes 0); otherwise it counts
// bytes.
size_t DataLength(Ctx* ctx, const XmlText* t) {
  if (t == nullptr) return 0;
  if (ctx != nullptr && ctx->unicode) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t);
    size_t n = 0;
    while (p[2 * n] != 0 || p[2 * n + 1] != 0) ++n;
    return n;
  }
  return strlen(t);
}

void ForgetDoc(Ctx* ctx, xmlDocPtr doc) {
  if (ctx == nullptr) return;
  auto it = ctx->docs.find(doc);
  if (it == ctx->docs.end()) return;
  // Only nodes still detached are freed here; an attached node belongs to its tree and goes with
  // xmlFreeDoc.
  for (xmlNodePtr n : it->second.created) {
    if (n->parent == nullptr) xmlFreeNode(n);
  }
  ctx->docs.erase(it);
}

// Tracking is dropped before the document is freed, because ForgetDoc reads the parent of each
// created node.
void FreeDoc(Ctx* ctx, xmlDocPtr doc) {
  if (doc == nullptr) return;
  ForgetDoc(ctx, doc);
  if (ctx != nullptr) ctx->loaded.erase(doc);
  xmlFreeDoc(doc);
}

// operator[] makes the document's entry on its first created node.
void TrackCreated(Ctx* ctx, xmlDocPtr doc, xmlNodePtr n) { ctx->docs[doc].created.push_back(n); }

}  // namespace drxxml

using namespace drxxml;

// After `reserved` come name/value string pairs, ending with a null name. A null value skips its
// pair, a later data_encoding replaces an earlier one, and an unknown name or encoding fails and
// frees the context.
extern "C" XmlCtx* XmlCreateNew(XmlStatus* st, const char* name,
                                void (*errfn)(void*, const char*, XmlStatus), void* errctx, void* reserved, ...) {
  InitOnce();
  if (reserved != nullptr) { Set(st, XMLERR_NOT_SUPPORTED); return nullptr; }
  Ctx* ctx = new Ctx();
  ctx->head.ctxops = &kContextOps;
  ctx->head.domops = &kDomOps;
  ctx->name = name != nullptr ? name : "";
  ctx->errfn = errfn;
  ctx->errctx = errctx;
  va_list ap;
  va_start(ap, reserved);
  XmlStatus rc = XMLERR_OK;
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    const char* value = va_arg(ap, const char*);
    if (strcmp(prop, "data_encoding") == 0) {
      if (value == nullptr) continue;
      bool wide = false;
      if (!KnownEncoding(value, &wide)) { rc = XMLERR_BAD_ENCODING; break; }
      ctx->data_encoding = value;
      ctx->unicode = wide;
      std::string u;
      for (const char* p = value; *p; ++p) u += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
      if (!wide && u != "UTF-8" && u != "UTF8") {
        if (ctx->out != nullptr) xmlCharEncCloseFunc(ctx->out);
        ctx->out = xmlFindCharEncodingHandler(value);
      }
    } else if (strcmp(prop, "default_input_encoding") == 0) {
      if (value == nullptr) continue;
      if (!KnownEncoding(value, nullptr)) { rc = XMLERR_BAD_ENCODING; break; }
      ctx->input_encoding = value;
    } else if (strcmp(prop, "error_language") == 0) {
      if (value != nullptr) ctx->error_language = value;
    } else {
      rc = XMLERR_BAD_PROPERTY;
      break;
    }
  }
  va_end(ap);
  if (rc != XMLERR_OK) {
    if (ctx->out != nullptr) xmlCharEncCloseFunc(ctx->out);
    delete ctx;
    Set(st, rc);
    return nullptr;
  }
  Set(st, XMLERR_OK);
  return &ctx->head;
}

extern "C" int XmlIsUnicode(XmlCtx* x) { return x != nullptr && C(x)->unicode ? 1 : 0; }

// An encoding taken from a declaration comes first, then the data encoding, with "UTF-8" when none
// was given.
extern "C" const char* XmlGetEncoding(XmlCtx* x) {
  if (x == nullptr) return nullptr;
  Ctx* ctx = C(x);
  if (ctx->decl_encoding != nullptr) return ctx->decl_encoding;
  return ctx->data_encoding.empty() ? "UTF-8" : ctx->data_encoding.c_str();
}

namespace drxxml {

// Owned objects go first. Each loaded document is removed from the set before FreeDoc runs, so
// FreeDoc's own erase finds nothing. Documents the context did not load are only forgotten, not
// freed, and the data-encoding handler is closed last.
void ContextDestroy(XmlCtx* x) {
  if (x == nullptr) return;
  Ctx* ctx = C(x);
  DestroyOwned(ctx);
  while (!ctx->loaded.empty()) {
    xmlDocPtr d = *ctx->loaded.begin();
    ctx->loaded.erase(ctx->loaded.begin());
    FreeDoc(ctx, d);
  }
  while (!ctx->docs.empty()) ForgetDoc(ctx, ctx->docs.begin()->first);
  if (ctx->out != nullptr) xmlCharEncCloseFunc(ctx->out);
  delete ctx;
}

}  // namespace drxxml
