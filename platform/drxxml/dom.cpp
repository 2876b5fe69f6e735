// Documents: creation, loading, the DOM operations, saving and printing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlversion.h>
#include <libxslt/xsltconfig.h>

#include "internal.h"
#include "network.h"
#include "ops.h"

namespace drxxml {

namespace {

// Short texts are kept inside their nodes (XML_PARSE_COMPACT), one
// allocation fewer each: on large documents the biggest part of the load.
const int kParseOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_COMPACT;

// Whether the bytes carry their own encoding: a byte-order mark, 16-bit
// text, or an encoding in the XML declaration.
bool NamesOwnEncoding(const char* b, size_t n) {
  // Checks, in this order, a UTF-8 byte-order mark, a UTF-16 byte-order mark in either order, a
  // '<' beside a zero byte, and last an XML declaration; any one of them means the document's own
  // encoding wins over a default.
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b);
  if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) return true;
  if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) return true;
  // A '<' paired with a zero byte is the first character of UTF-16 text with no byte-order mark,
  // little- or big-endian.
  if (n >= 2 && ((u[0] == 0 && u[1] == '<') || (u[0] == '<' && u[1] == 0))) return true;
  if (n < 5 || memcmp(b, "<?xml", 5) != 0) return false;
  // At most 512 bytes are searched, the same amount ParseLocal reads ahead, so a file and the same
  // bytes in memory get the same answer.
  size_t end = n < 512 ? n : 512;
  std::string decl(b, end);
  size_t close = decl.find("?>");
  // Cutting at "?>" keeps a word "encoding" in the content from counting: for "<?xml
  // version='1.0'?><a encoding='x'/>" the result is false. With no "?>" in the window, the whole
  // window is searched.
  if (close != std::string::npos) decl.resize(close);
  return decl.find("encoding") != std::string::npos;
}

struct MemoryCursor {
  const char* at;
  size_t left;
};

// Parser read callback over a memory block: copies min(len, left) bytes and advances. At the end
// it returns 0, which the parser takes as end of input. A negative len is treated as 0.
int ReadCursor(void* c, char* buf, int len) {
  MemoryCursor* m = static_cast<MemoryCursor*>(c);
  size_t n = len > 0 ? static_cast<size_t>(len) : 0;
  if (n > m->left) n = m->left;
  memcpy(buf, m->at, n);
  m->at += n;
  m->left -= n;
  return static_cast<int>(n);
}

// libxml2 keeps the first declaration of an entity declared twice and
// says nothing (unless pedantic, with every other pedantic warning): the
// second declaration is reported here, then handed on.
void WarningEntityDecl(void* c, const xmlChar* name, int type, const xmlChar* public_id, const xmlChar* system_id,
                       xmlChar* content) {
  // The parser context arrives as the SAX user data. The lookup runs before xmlSAX2EntityDecl
  // records the new declaration, so a hit means an earlier declaration of the same name.
  xmlParserCtxtPtr pc = static_cast<xmlParserCtxtPtr>(c);
  const bool parameter = type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
  xmlEntityPtr known = nullptr;
  if (pc->myDoc != nullptr) {
    known = parameter ? xmlGetParameterEntity(pc->myDoc, name) : xmlGetDocEntity(pc->myDoc, name);
  }
  // The five predefined entities may be declared once more, as XML allows.
  if (known != nullptr && known->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
    // ReadIO stored the library context here before the parse.
    Ctx* ctx = static_cast<Ctx*>(pc->_private);
    // Place is "file:line", or ":line" when the input has no file name. It is empty only when
    // there is no current input, and then the message has no place prefix.
    std::string where = pc->input != nullptr && pc->input->filename != nullptr ? pc->input->filename : "";
    if (pc->input != nullptr) where += ":" + std::to_string(pc->input->line);
    Report(ctx, "warning", XMLERR_OK,
           (where.empty() ? std::string() : where + ": ") + (parameter ? "parameter entity '" : "entity '") +
               reinterpret_cast<const char*>(name) + "' is declared more than once; the first declaration is used");
  }
  // Called in every case, so the entity is still defined by libxml2's own rule, which keeps the
  // first declaration.
  xmlSAX2EntityDecl(c, name, type, public_id, system_id, content);
}

// xmlReadIO, with the library's own warnings when the options ask for them.
xmlDocPtr ReadIO(Ctx* ctx, xmlInputReadCallback read, void* cursor, const char* url, const char* enc, int options) {
  // kWarnDuplicateEntities rides in the options word beside the XML_PARSE_* bits and is cleared
  // before libxml2 sees it. Without it, the plain xmlReadIO path with the default handlers is
  // taken.
  const bool warn = (options & kWarnDuplicateEntities) != 0;
  options &= ~kWarnDuplicateEntities;
  if (!warn) return xmlReadIO(read, nullptr, cursor, url, enc, options);
  xmlParserCtxtPtr pc = xmlNewParserCtxt();
  if (pc == nullptr) return nullptr;
  pc->_private = ctx;
  // Only this context's SAX table gets the replaced entity handler; other parses keep the default
  // one.
  pc->sax->entityDecl = WarningEntityDecl;
  xmlDocPtr doc = xmlCtxtReadIO(pc, read, nullptr, cursor, url, enc, options);
  // Freeing the parser context leaves the document to the caller.
  xmlFreeParserCtxt(pc);
  return doc;
}

}  // namespace

// A NULL or empty name keeps the document's current URI. Otherwise the old URL is freed and
// replaced by NameUri's form of the name.
void SetDocUri(xmlDocPtr doc, const char* name) {
  if (doc == nullptr || name == nullptr || *name == 0) return;
  if (doc->URL != nullptr) xmlFree(const_cast<xmlChar*>(doc->URL));
  doc->URL = xmlStrdup(BAD_CAST NameUri(name).c_str());
}

namespace {

// A file read as the parser asks for it: the first bytes (read ahead to
// see whether the document names its own encoding) first, then the rest.
struct FileCursor {
  // Not closed here: ParseLocal owns the FILE and closes it.
  FILE* f;
  // The bytes already read ahead, replayed before any further fread.
  MemoryCursor ahead;
  // Set on a read error, so ParseLocal can report XMLERR_OPEN rather than a malformed document.
  bool failed = false;
};

// While read-ahead bytes remain, a call returns only those, even if fewer than len. The parser
// calls again for the rest, so the file reaches it from its first byte on.
int ReadFileCursor(void* c, char* buf, int len) {
  FileCursor* fc = static_cast<FileCursor*>(c);
  if (fc->ahead.left > 0) return ReadCursor(&fc->ahead, buf, len);
  if (len <= 0) return 0;
  size_t got = fread(buf, 1, static_cast<size_t>(len), fc->f);
  // Zero bytes without a stream error is end of file and returns 0. With an error, the call
  // returns -1 and marks the cursor failed.
  if (got == 0 && ferror(fc->f)) {
    fc->failed = true;
    return -1;
  }
  return static_cast<int>(got);
}

}  // namespace

// Reads a whole document into bytes. It returns false when the name cannot be opened, when the
// file is larger than kMaxParsed, or on a read error, and bytes may then hold a part.
bool ReadLocal(const char* name, Name kind, std::string* bytes) {
  bytes->clear();
  // A document the caller names by an http URI is read from there.
  if (kind != Name::Path && IsHttp(name)) return ReadHttp(name, kind == Name::Uri, bytes);
  FILE* f = OpenLocal(name, kind);
  if (f == nullptr) return false;
  // The parser takes at most 2 GiB - 1 bytes at a time: a larger file is
  // refused before it is read, never parsed as a part of itself.
  struct _stati64 info;
  const bool sized = _fstati64(_fileno(f), &info) == 0;
  // A size from the stat above kMaxParsed is refused without reading.
  if (sized && info.st_size > kMaxParsed) {
    fclose(f);
    return false;
  }
  // Reserving the stat size avoids regrowing the string on each 64 KiB block.
  if (sized && info.st_size > 0) bytes->reserve(static_cast<size_t>(info.st_size));
  char buf[65536];
  size_t got;
  bool ok = true;
  // The size check inside the loop stops a file whose stat failed, or that grows while being read,
  // once it passes kMaxParsed.
  while (ok && (got = fread(buf, 1, sizeof buf, f)) > 0) {
    bytes->append(buf, got);
    ok = bytes->size() <= static_cast<size_t>(kMaxParsed);
  }
  ok = ok && !ferror(f);
  fclose(f);
  return ok;
}

// Parses bytes held by the caller. With url as the document URL, relative references resolve
// against it.
xmlDocPtr ParseMemory(Ctx* ctx, const char* bytes, size_t len, const char* url, const std::string& default_enc,
                      int extra_options, XmlStatus* st) {
  // 0x7FFFFFFF is the largest int, the length type of the parser's read callback: a longer block
  // is refused with XMLERR_BAD_VALUE.
  if (len > 0x7FFFFFFF) { Set(st, XMLERR_BAD_VALUE); return nullptr; }
  const char* enc = nullptr;
  // The default encoding is passed only when the bytes name none. For example, bytes starting with
  // EF BB BF are read as UTF-8 whatever the default.
  if (!default_enc.empty() && !NamesOwnEncoding(bytes, len)) enc = default_enc.c_str();
  // Read through a cursor: xmlReadMemory would first copy all of it.
  MemoryCursor cursor{bytes, len};
  xmlDocPtr doc = ReadIO(ctx, ReadCursor, &cursor, url, enc, kParseOptions | extra_options);
  // Every failed parse is reported as not well-formed; the messages themselves went through the
  // report path during the parse.
  if (doc == nullptr) { Set(st, XMLERR_NOT_WELL_FORMED); return nullptr; }
  Set(st, XMLERR_OK);
  return doc;
}

// A name that is an http URI given as a URI is fetched whole and parsed from memory, with the URI
// as its URL. Anything else is opened locally and streamed.
xmlDocPtr ParseLocal(Ctx* ctx, const char* name, bool as_uri, const std::string& default_enc, int extra_options,
                     XmlStatus* st) {
  auto unreadable = [&] {
    Report(ctx, "error", XMLERR_OPEN, std::string("cannot read ") + name);
    Set(st, XMLERR_OPEN);
    return nullptr;
  };
  if (as_uri && IsHttp(name)) {
    std::string bytes;
    if (!ReadHttp(name, true, &bytes)) return unreadable();
    return ParseMemory(ctx, bytes.data(), bytes.size(), name, default_enc, extra_options, st);
  }
  // Parsed as it is read: a large document is never held whole in memory
  // beside its tree.
  FILE* f = OpenLocal(name, as_uri ? Name::Uri : Name::Path);
  if (f == nullptr) return unreadable();
  // Closes the file on every return below, including after the parse.
  struct FileCloser {
    FILE* f;
    ~FileCloser() { fclose(f); }
  } closer{f};
  // A 64 KiB stdio buffer for the parser's many small reads.
  setvbuf(f, nullptr, _IOFBF, 1 << 16);
  struct _stati64 info;
  // Over 2 GiB - 1 bytes is refused. When the stat itself fails, the file is parsed anyway.
  if (_fstati64(_fileno(f), &info) == 0 && info.st_size > 0x7FFFFFFF) { Set(st, XMLERR_BAD_VALUE); return nullptr; }
  // The first 512 bytes decide the encoding, then go to the parser through the cursor.
  char ahead[512];
  const size_t got = fread(ahead, 1, sizeof ahead, f);
  // A short read without an error just means a file smaller than 512 bytes.
  if (got < sizeof ahead && ferror(f)) return unreadable();
  const char* enc = nullptr;
  if (!default_enc.empty() && !NamesOwnEncoding(ahead, got)) enc = default_enc.c_str();
  FileCursor cursor{f, MemoryCursor{ahead, got}};
  // The URL is NameUri of a URI or PathUri of a path, so references relative to the document
  // resolve against its place.
  xmlDocPtr doc = ReadIO(ctx, ReadFileCursor, &cursor, (as_uri ? NameUri(name) : PathUri(name)).c_str(), enc,
                         kParseOptions | extra_options);
  // A read failure outranks the parse result: even a document that was built is freed and
  // XMLERR_OPEN reported.
  if (cursor.failed) {
    if (doc != nullptr) xmlFreeDoc(doc);
    return unreadable();
  }
  if (doc == nullptr) { Set(st, XMLERR_NOT_WELL_FORMED); return nullptr; }
  Set(st, XMLERR_OK);
  return doc;
}

// A non-NULL doctype is refused with XMLERR_NOT_SUPPORTED. A NULL qname gives a document with no
// root. With nsuri, "x:root" gets a namespace with prefix "x" on the root, and the root's own name
// becomes "root"; without nsuri, the name stays "x:root" whole.
XmlDoc* DocumentCreate(XmlCtx* x, const char* nsuri, const char* qname, XmlNode* doctype, XmlStatus* st) {
  if (x == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  if (doctype != nullptr) { Set(st, XMLERR_NOT_SUPPORTED); return nullptr; }
  Ctx* ctx = C(x);
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (doc == nullptr) { Set(st, XMLERR_NO_MEMORY); return nullptr; }
  if (qname != nullptr) {
    // A malformed qname frees the new document before failing.
    if (xmlValidateQName(BAD_CAST qname, 0) != 0) { xmlFreeDoc(doc); Set(st, XMLERR_BAD_NAME); return nullptr; }
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST qname, nullptr);
    xmlDocSetRootElement(doc, root);
    if (nsuri != nullptr) {
      const char* colon = strchr(qname, ':');
      std::string prefix = colon != nullptr ? std::string(qname, colon) : std::string();
      xmlNsPtr ns = xmlNewNs(root, BAD_CAST nsuri, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
      xmlSetNs(root, ns);
      // The prefix is moved into the namespace, so the node keeps only the local part.
      if (colon != nullptr) xmlNodeSetName(root, BAD_CAST(colon + 1));
    }
  }
  // Entered in the context's loaded set, as XmlLoadDom does with its documents.
  ctx->loaded.insert(doc);
  Set(st, XMLERR_OK);
  return PubDoc(doc);
}

void DocumentFree(XmlCtx* x, XmlDoc* doc) {
  if (doc == nullptr) return;
  // A NULL context reaches FreeDoc as a NULL Ctx.
  FreeDoc(x != nullptr ? C(x) : nullptr, D(doc));
}

XmlNode* DomDocumentElement(XmlCtx* x, XmlDoc* doc) {
  if (x == nullptr || doc == nullptr) return nullptr;
  return PubNode(xmlDocGetRootElement(D(doc)));
}

// The element has no namespace and no parent, and TrackCreated records it with the context and
// document. A malformed qname gives NULL.
XmlNode* DomCreateElement(XmlCtx* x, XmlDoc* doc, const XmlText* qname) {
  if (x == nullptr || doc == nullptr || qname == nullptr) return nullptr;
  if (xmlValidateQName(BAD_CAST qname, 0) != 0) return nullptr;
  xmlNodePtr n = xmlNewDocNode(D(doc), nullptr, BAD_CAST qname, nullptr);
  if (n != nullptr) TrackCreated(C(x), D(doc), n);
  return PubNode(n);
}

namespace {

// Without a prefix, the node's own name is returned and built stays empty. With one, "prefix:name"
// is built in *built, and the pointer lives only as long as that string.
const xmlChar* QName(Ctx* ctx, xmlNodePtr n, std::string* built) {
  if (n->ns != nullptr && n->ns->prefix != nullptr) {
    *built = reinterpret_cast<const char*>(n->ns->prefix);
    *built += ':';
    *built += reinterpret_cast<const char*>(n->name);
    return BAD_CAST built->c_str();
  }
  return n->name;
}

// A text of a node, converted and kept until the node's document is freed.
const XmlText* Cached(Ctx* ctx, xmlNodePtr n, int field, const xmlChar* utf8, bool owned_copy) {
  // Texts are cached per document under the key (node, field), with field 0 for names and 1 for
  // values. Namespace declarations go under the NULL document key and are not looked up through
  // n->doc.
  if (utf8 == nullptr) return nullptr;
  xmlDocPtr doc = n->type == XML_NAMESPACE_DECL ? nullptr : n->doc;
  DocRecord& rec = ctx->docs[doc];
  auto key = std::make_pair(static_cast<const void*>(n), field);
  auto it = rec.cache.find(key);
  // A text asked for again returns the pointer handed out the first time.
  if (it != rec.cache.end()) return it->second;
  const XmlText* t;
  // The node's UTF-8 bytes go out in place only when they belong to the node and need no
  // conversion: the context is not Unicode and ctx->out is NULL. Otherwise ToData converts them
  // into rec.texts.
  if (!owned_copy && !ctx->unicode && ctx->out == nullptr) {
    t = reinterpret_cast<const XmlText*>(utf8);
  } else {
    t = ToData(ctx, utf8, rec.texts);
  }
  rec.cache[key] = t;
  return t;
}

}  // namespace

// DOM names: an element or attribute has its qualified name, other node kinds have "#text",
// "#comment" and the like, and a namespace declaration has its prefix, empty for the default
// namespace.
const XmlText* DomNodeName(XmlCtx* x, XmlNode* node) {
  if (x == nullptr || node == nullptr) return nullptr;
  Ctx* ctx = C(x);
  xmlNodePtr n = N(node);
  std::string built;
  switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      const xmlChar* q = QName(ctx, n, &built);
      // A non-empty built means q points into a string that dies on return, so a copy is forced.
      return Cached(ctx, n, 0, q, !built.empty());
    }
    case XML_TEXT_NODE: return Cached(ctx, n, 0, BAD_CAST "#text", true);
    case XML_CDATA_SECTION_NODE: return Cached(ctx, n, 0, BAD_CAST "#cdata-section", true);
    case XML_COMMENT_NODE: return Cached(ctx, n, 0, BAD_CAST "#comment", true);
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return Cached(ctx, n, 0, BAD_CAST "#document", true);
    case XML_DOCUMENT_FRAG_NODE: return Cached(ctx, n, 0, BAD_CAST "#document-fragment", true);
    case XML_PI_NODE: return Cached(ctx, n, 0, n->name, false);
    case XML_NAMESPACE_DECL: {
      xmlNsPtr ns = reinterpret_cast<xmlNsPtr>(n);
      return Cached(ctx, n, 0, ns->prefix != nullptr ? ns->prefix : BAD_CAST "", true);
    }
    default: return Cached(ctx, n, 0, n->name, false);
  }
}

// libxml2's node types 1 to 12 have the same numbers as the DOM's, so they pass through. An HTML
// document maps to 9, a DTD node to 10 and a namespace declaration to 13. Any other kind, such as
// an entity declaration, maps to 0.
int DomNodeType(XmlCtx* x, XmlNode* node) {
  // Needs no context: a NULL x still gets an answer.
  if (node == nullptr) return 0;
  xmlNodePtr n = N(node);
  switch (n->type) {
    case XML_HTML_DOCUMENT_NODE: return 9;
    case XML_DTD_NODE: return 10;
    case XML_NAMESPACE_DECL: return 13;
    default: return n->type >= 1 && n->type <= 12 ? static_cast<int>(n->type) : 0;
  }
}

// An attribute's value is the text of its children. Text, CDATA, comment and PI nodes give their
// content, a namespace declaration its URI, and every other kind NULL.
const XmlText* DomNodeValue(XmlCtx* x, XmlNode* node) {
  if (x == nullptr || node == nullptr) return nullptr;
  Ctx* ctx = C(x);
  xmlNodePtr n = N(node);
  switch (n->type) {
    case XML_ATTRIBUTE_NODE: {
      xmlChar* v = xmlNodeGetContent(n);
      // Copied, because v is freed on the next line.
      const XmlText* t = Cached(ctx, n, 1, v != nullptr ? v : BAD_CAST "", true);
      xmlFree(v);
      return t;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: return Cached(ctx, n, 1, n->content, false);
    case XML_NAMESPACE_DECL: return Cached(ctx, n, 1, reinterpret_cast<xmlNsPtr>(n)->href, false);
    default: return nullptr;
  }
}

// Fails when the nodes belong to different documents, or when child is parent or one of parent's
// ancestors, which would make a cycle.
XmlNode* DomAppendChild(XmlCtx* x, XmlNode* parent, XmlNode* child) {
  if (x == nullptr || parent == nullptr || child == nullptr) return nullptr;
  xmlNodePtr p = N(parent), c = N(child);
  if (c->doc != p->doc) return nullptr;
  for (xmlNodePtr a = p; a != nullptr; a = a->parent) {
    if (a == c) return nullptr;
  }
  // A fragment is emptied into parent and stays in the document, and the fragment itself is
  // returned.
  if (c->type == XML_DOCUMENT_FRAG_NODE) {
    while (c->children != nullptr) {
      xmlNodePtr k = c->children;
      // Unlinking takes each child off the fragment's list, so the loop ends when the fragment is
      // empty.
      xmlUnlinkNode(k);
      xmlAddChild(p, k);
    }
    return child;
  }
  xmlUnlinkNode(c);
  // Returns xmlAddChild's result, not child: libxml2 may merge a text child into an adjacent text
  // node and hand back that node.
  return PubNode(xmlAddChild(p, c));
}

// The list is the element node itself. Each call walks the properties list from the start, and an
// index past the end gives NULL.
XmlNode* DomAttrListItem(XmlCtx* x, XmlAttrList* list, unsigned index) {
  if (x == nullptr || list == nullptr) return nullptr;
  xmlNodePtr e = reinterpret_cast<xmlNodePtr>(list);
  if (e->type != XML_ELEMENT_NODE) return nullptr;
  xmlAttrPtr a = e->properties;
  for (unsigned i = 0; a != nullptr && i < index; ++i) a = a->next;
  return PubNode(reinterpret_cast<xmlNodePtr>(a));
}

// Counted afresh on each call; 0 for anything that is not an element.
unsigned DomAttrListLength(XmlCtx* x, XmlAttrList* list) {
  if (x == nullptr || list == nullptr) return 0;
  xmlNodePtr e = reinterpret_cast<xmlNodePtr>(list);
  if (e->type != XML_ELEMENT_NODE) return 0;
  unsigned n = 0;
  for (xmlAttrPtr a = e->properties; a != nullptr; a = a->next) ++n;
  return n;
}

const XmlText* DomAttrName(XmlCtx* x, XmlNode* attr) {
  // Anything but an attribute is refused before the general DOM call is made.
  if (attr == nullptr || N(attr)->type != XML_ATTRIBUTE_NODE) return nullptr;
  return DomNodeName(x, attr);
}

const XmlText* DomAttrValue(XmlCtx* x, XmlNode* attr) {
  if (attr == nullptr || N(attr)->type != XML_ATTRIBUTE_NODE) return nullptr;
  return DomNodeValue(x, attr);
}

// Serialises a node to a FILE with the given indentation.
static XmlStatus PrintNode(FILE* fp, xmlNodePtr node, unsigned indent_step, unsigned level) {
  // The libxml2 globals for the indent string and tree indenting are set for this call. The indent
  // string holds indent_step blanks and the global points into it until it is restored.
  static std::string indent;
  indent.assign(indent_step, ' ');
  const char* old_indent = xmlTreeIndentString;
  xmlTreeIndentString = indent.c_str();
  int old_tree_indent = xmlIndentTreeOutput;
  xmlIndentTreeOutput = 1;
  // A short fwrite returns -1, which the output buffer records in its error field.
  auto write = [](void* c, const char* b, int len) -> int {
    return fwrite(b, 1, static_cast<size_t>(len), static_cast<FILE*>(c)) == static_cast<size_t>(len) ? len : -1;
  };
  xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(write, nullptr, fp, nullptr);
  if (buf == nullptr) {
    xmlTreeIndentString = old_indent;
    return XMLERR_NO_MEMORY;
  }
  // Indenting only with a step above 0; level is passed to libxml2 either way.
  int format = indent_step > 0 ? 1 : 0;
  // Documents and fragments print their children with a line break between them, and DTD nodes are
  // skipped. Any other node prints itself. Nodes are dumped one at a time, so no XML declaration
  // is written.
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
      if (c->type == XML_DTD_NODE) continue;
      // A fragment prints under its owning document; a document node is its own document.
      xmlNodeDumpOutput(buf, node->type == XML_DOCUMENT_FRAG_NODE ? node->doc : reinterpret_cast<xmlDocPtr>(node),
                        c, static_cast<int>(level), format, "UTF-8");
      if (c->next != nullptr) xmlOutputBufferWrite(buf, 1, "\n");
    }
  } else {
    xmlNodeDumpOutput(buf, node->doc, node, static_cast<int>(level), format, "UTF-8");
  }
  xmlOutputBufferWrite(buf, 1, "\n");
  // The buffer's error is read before xmlOutputBufferClose frees it.
  int err = buf->error;
  int rc = xmlOutputBufferClose(buf);
  xmlTreeIndentString = old_indent;
  xmlIndentTreeOutput = old_tree_indent;
  fflush(fp);
  // A close error, a recorded write error or a stream error each give XMLERR_OUTPUT.
  return (rc < 0 || err != 0 || ferror(fp)) ? XMLERR_OUTPUT : XMLERR_OK;
}

}  // namespace drxxml

using namespace drxxml;

// Reads the property list and stops at the first error. An unknown name stops at once, since its
// value's type cannot be known and the list cannot be read past it. Two sources give
// XMLERR_BAD_VALUE, and none gives XMLERR_NULL_ARG.
extern "C" XmlDoc* XmlLoadDom(XmlCtx* x, XmlStatus* st, ...) {
  if (x == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  Ctx* ctx = C(x);
  ErrorScope errors(ctx);
  const char* file = nullptr;
  const char* uri = nullptr;
  const char* base = nullptr;
  int validate = 0, discard = 0;
  bool warn_duplicates = false;
  // Starts from the context's default input encoding; the property replaces it.
  std::string enc = ctx->input_encoding;
  XmlStatus rc = XMLERR_OK;
  va_list ap;
  va_start(ap, st);
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    if (strcmp(prop, "file") == 0) {
      const char* v = va_arg(ap, const char*);
      // A NULL value leaves the source unset, so it neither counts as a source nor clashes with
      // another one.
      if (v != nullptr) { if (file != nullptr || uri != nullptr) rc = XMLERR_BAD_VALUE; file = v; }
    } else if (strcmp(prop, "uri") == 0) {
      const char* v = va_arg(ap, const char*);
      if (v != nullptr) { if (file != nullptr || uri != nullptr) rc = XMLERR_BAD_VALUE; uri = v; }
    } else if (strcmp(prop, "base_uri") == 0) {
      base = va_arg(ap, const char*);
    } else if (strcmp(prop, "validate") == 0) {
      validate = va_arg(ap, int);
    } else if (strcmp(prop, "warn_duplicate_entity") == 0) {
      warn_duplicates = va_arg(ap, int) != 0;
    } else if (strcmp(prop, "discard_whitespace") == 0) {
      discard = va_arg(ap, int);
    } else if (strcmp(prop, "default_input_encoding") == 0) {
      const char* v = va_arg(ap, const char*);
      if (v != nullptr) {
        // An unknown encoding fails the load with XMLERR_BAD_ENCODING.
        if (!KnownEncoding(v, nullptr)) rc = XMLERR_BAD_ENCODING;
        enc = v;
      }
    } else {
      rc = XMLERR_BAD_PROPERTY;
      break;
    }
    if (rc != XMLERR_OK) break;
  }
  va_end(ap);
  if (rc == XMLERR_OK && file == nullptr && uri == nullptr) rc = XMLERR_NULL_ARG;
  if (rc != XMLERR_OK) { Set(st, rc); return nullptr; }
  xmlDocPtr doc = ParseLocal(ctx, file != nullptr ? file : uri, uri != nullptr, enc,
                             (discard ? XML_PARSE_NOBLANKS : 0) | (warn_duplicates ? kWarnDuplicateEntities : 0), st);
  if (doc == nullptr) return nullptr;
  // Validation runs only when the document has an internal or external DTD subset; otherwise
  // "validate" has no effect.
  if (validate && (doc->intSubset != nullptr || doc->extSubset != nullptr)) {
    xmlValidCtxtPtr v = xmlNewValidCtxt();
    int ok = v != nullptr ? xmlValidateDocument(v, doc) : 0;
    if (v != nullptr) xmlFreeValidCtxt(v);
    // A document that fails validation, or whose validation context cannot be made, is freed.
    if (!ok) { xmlFreeDoc(doc); Set(st, XMLERR_NOT_VALID); return nullptr; }
  }
  // Applied after the parse, so a base URI overrides the URI the document was loaded from.
  SetDocUri(doc, base);
  ctx->loaded.insert(doc);
  Set(st, XMLERR_OK);
  return PubDoc(doc);
}

// Returns node on success and NULL otherwise. The context's error scope covers only the printing.
extern "C" XmlNode* XmlSaveDom(XmlCtx* x, XmlStatus* st, XmlNode* node, ...) {
  if (x == nullptr || node == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  FILE* fp = nullptr;
  int indent = 0;
  XmlStatus rc = XMLERR_OK;
  va_list ap;
  va_start(ap, node);
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    if (strcmp(prop, "stdio") == 0) {
      fp = va_arg(ap, FILE*);
    } else if (strcmp(prop, "indent_step") == 0) {
      indent = va_arg(ap, int);
      // Out of range stops the list at once with XMLERR_BAD_VALUE.
      if (indent < 0 || indent > 20) { rc = XMLERR_BAD_VALUE; break; }
    } else {
      rc = XMLERR_BAD_PROPERTY;
      break;
    }
  }
  va_end(ap);
  if (rc == XMLERR_OK && fp == nullptr) rc = XMLERR_NULL_ARG;
  if (rc == XMLERR_OK) {
    ErrorScope errors(C(x));
    rc = PrintNode(fp, N(node), static_cast<unsigned>(indent), 0);
  }
  Set(st, rc);
  return rc == XMLERR_OK ? node : nullptr;
}

extern "C" XmlStatus LpxPrintStream(FILE* fp, XmlNode* node, unsigned indent_step, unsigned level) {
  if (fp == nullptr || node == nullptr) return XMLERR_NULL_ARG;
  // A step over 20 is clamped rather than refused, unlike XmlSaveDom's "indent_step".
  if (indent_step > 20) indent_step = 20;
  return PrintNode(fp, N(node), indent_step, level);
}

#define DRX_STR2(x) #x
#define DRX_STR(x) DRX_STR2(x)

extern "C" const char* LpxVersion(void) {
  // A string literal with the library versions joined at compile time; the caller never frees it.
  return "DRXXML 1.0.0 (libxml2 " LIBXML_DOTTED_VERSION ", libxslt " LIBXSLT_DOTTED_VERSION ")";
}

extern "C" const char* XmlSchemaVersion(void) {
  return "DRXXML Schema Processor 1.0.0 (libxml2 " LIBXML_DOTTED_VERSION ")";
}
