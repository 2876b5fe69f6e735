// Shared between the XML library's own sources.
#pragma once

#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/xsltInternals.h>

#include "drxxml.h"
#include "names.h"

namespace drxxml {

struct Ctx;

// What the library keeps per document: texts handed out in the data
// encoding, and nodes created for the caller that are not yet attached.
struct DocRecord {
  std::deque<std::string> texts;
  std::map<std::pair<const void*, int>, const XmlText*> cache;
  std::vector<xmlNodePtr> created;
};

struct Ctx {
  XmlCtx head;
  std::string name;
  void (*errfn)(void*, const char*, XmlStatus) = nullptr;
  void* errctx = nullptr;
  std::string data_encoding;           // empty: UTF-8
  bool unicode = false;                // 16-bit data encoding
  xmlCharEncodingHandlerPtr out = nullptr;  // UTF-8 to an 8-bit data encoding; NULL: none needed
  std::string input_encoding;          // empty: none
  std::string error_language;
  const char* decl_encoding = nullptr; // set during an XML-declaration event
  std::map<xmlDocPtr, DocRecord> docs;
  std::set<xmlDocPtr> loaded;          // documents made for the caller
  std::deque<std::string> scratch;     // texts of the event being delivered
  std::set<void*> owned_procs, owned_xpath, owned_schema, owned_comp, owned_vm;
};

inline Ctx* C(XmlCtx* x) { return reinterpret_cast<Ctx*>(x); }
inline xmlDocPtr D(XmlDoc* d) { return reinterpret_cast<xmlDocPtr>(d); }
inline xmlNodePtr N(XmlNode* n) { return reinterpret_cast<xmlNodePtr>(n); }
inline XmlNode* PubNode(xmlNodePtr n) { return reinterpret_cast<XmlNode*>(n); }
inline XmlDoc* PubDoc(xmlDocPtr d) { return reinterpret_cast<XmlDoc*>(d); }

inline void Set(XmlStatus* st, XmlStatus v) { if (st != nullptr) *st = v; }

// Routes libxml2's and libxslt's messages to the context's reporter for
// the duration of one call.
class ErrorScope {
 public:
  explicit ErrorScope(Ctx* ctx);
  ~ErrorScope();
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
};
void Report(Ctx* ctx, const char* kind, XmlStatus code, const std::string& text);

// Text in the data encoding. The result lives in `pool`.
const XmlText* ToData(Ctx* ctx, const xmlChar* utf8, std::deque<std::string>& pool);
// A text passed in (expression, parameter name or value) as UTF-8: from
// the data encoding when that has 8-bit units and is not UTF-8, as it is
// otherwise. False when it is not a text of that encoding, or not UTF-8.
bool FromData(Ctx* ctx, const char* text, std::string* utf8);
// Same, kept in the document's record until the document is freed.
const XmlText* DocText(Ctx* ctx, xmlDocPtr doc, const xmlChar* utf8);
// Units of a data-encoding text (bytes, or 16-bit units).
size_t DataLength(Ctx* ctx, const XmlText* t);
// Whether an encoding name is one the library converts.
bool KnownEncoding(const std::string& name, bool* unicode);

void ForgetDoc(Ctx* ctx, xmlDocPtr doc);
void FreeDoc(Ctx* ctx, xmlDocPtr doc);
void TrackCreated(Ctx* ctx, xmlDocPtr doc, xmlNodePtr n);

// The most bytes libxml2 parses from one buffer (its lengths are ints).
constexpr long long kMaxParsed = 0x7FFFFFFF;

// With the extra options of the parses below: an entity declared more
// than once is reported as a warning (the first declaration binds). No
// option of libxml2's uses this bit.
constexpr int kWarnDuplicateEntities = 1 << 30;

// Parses a document from memory with the library's fixed options (no
// network), sniffing whether a default input encoding applies.
xmlDocPtr ParseMemory(Ctx* ctx, const char* bytes, size_t len, const char* url, const std::string& default_enc,
                      int extra_options, XmlStatus* st);
// Reads the file a name means (a path, or a URI when as_uri: a file URI,
// a relative reference, a Windows path, or an http URI the caller named)
// and parses it.
xmlDocPtr ParseLocal(Ctx* ctx, const char* name, bool as_uri, const std::string& default_enc, int extra_options,
                     XmlStatus* st);
bool ReadLocal(const char* name, Name kind, std::string* bytes);
// Gives a document the base URI `name` names as a URI (NameUri); NULL or
// an empty name (no base at all) keeps it.
void SetDocUri(xmlDocPtr doc, const char* name);

// The result of a transformation, delivered to the installed output.
enum class OutKind { None, Default, Sax, Stream, Dom };
struct Output {
  OutKind kind = OutKind::None;
  const XmlSaxCallbacks* sax = nullptr;
  void* saxctx = nullptr;
  XmlOutputStreamCallbacks stream{};
  xmlDocPtr dom = nullptr;        // caller's result document, or NULL
};
// Installs one output kind in place of any other.
XmlStatus SaxOutput(Output* out, const XmlSaxCallbacks* cb, void* saxctx);
XmlStatus StreamOutput(Output* out, const XmlOutputStreamCallbacks* cb);
XmlStatus DomOutput(Output* out, xmlDocPtr doc);

// Hands `res` (freed here) to the output. `indent` forces indentation of
// serialised output; `xml_default` serialises HTML results as XML.
// `fragment` receives the tree output (a fragment in `dom_doc`).
XmlStatus Deliver(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr res, const Output& out, bool indent,
                  bool xml_default, const std::string& fallback_encoding, xmlDocPtr dom_doc, xmlNodePtr* fragment);

// Transformation with the library's security preferences.
xmlDocPtr Apply(Ctx* ctx, xsltStylesheetPtr style, xmlDocPtr doc, const std::vector<std::string>& params,
                int max_depth, int max_vars, XmlStatus* st);

void InitOnce();

// The Windows code pages the system converts, as libxml2 encoding handlers.
void RegisterCodePages();

// The deepest nesting of templates and sequence constructors a
// transformation may reach (libxslt's own default is 3000), and a stack
// that holds it with room to spare.
constexpr int kMaxTemplateDepth = 10000;
constexpr size_t kDeepStackBytes = 1024u * 1024u * 1024u;
// Runs `body` with the context's error routing on a stack with that much
// room: the caller's when it has it (a program linked with a larger
// reserve), else a kept thread's, waiting for it.
XmlStatus OnDeepStack(Ctx* ctx, const std::function<XmlStatus()>& body);
// A stack that runs out all the same ends the process with a message and
// a failure code.
void GuardStackExhaustion();

}  // namespace drxxml
