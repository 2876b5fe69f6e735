// XML Schema contexts: loading, options, validation.
#include <cstring>

#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

#include "internal.h"
#include "ops.h"

namespace {

// One loaded schema: the URI text exactly as passed to XmlSchemaLoad, which is the key for reload,
// unload and lookups; the compiled schema this entry frees; and its target namespace, empty when
// it has none.
struct Loaded {
  std::string uri;
  xmlSchemaPtr schema;
  std::string target_ns;
};

}  // namespace

struct XmlSchemaCtx {
  drxxml::Ctx* ctx = nullptr;
  bool no_conversion = false;
  std::vector<Loaded> loaded;
  bool ignore_id = false, ignore_loc = false, ignore_par = false;
  // When set, validation messages go to this handler instead of Report, converted by ToData unless
  // no_conversion is set.
  void (*handler)(void*, const XmlText*, XmlStatus) = nullptr;
  void* handler_ctx = nullptr;
  // err_line and err_uri hold the place of the last error recorded; have_err tells whether there
  // is one since the last validation began.
  unsigned err_line = 0;
  std::string err_uri;
  bool have_err = false;
  // Warnings never count here; XmlSchemaValidate fails exactly when this is nonzero.
  unsigned errors = 0;  // errors of the running validation that count
};

namespace drxxml {

// Frees the context without taking it out of the owner's owned_schema set; XmlSchemaDestroy erases
// it first, and DestroyOwned clears the set itself.
void DestroySchema(XmlSchemaCtx* s) {
  for (Loaded& l : s->loaded) xmlSchemaFree(l.schema);
  delete s;
}

namespace {

void ValidationError(void* data, xmlErrorPtr e) {
  XmlSchemaCtx* s = static_cast<XmlSchemaCtx*>(data);
  if (e == nullptr) return;
  // With ignore_id set, an identity-constraint error is dropped whole: it neither counts nor moves
  // the recorded place.
  if (s->ignore_id && e->code == XML_SCHEMAV_CVC_IDC) return;
  if (e->level != XML_ERR_WARNING) ++s->errors;
  s->have_err = true;
  s->err_line = e->line > 0 ? static_cast<unsigned>(e->line) : 0;
  s->err_uri = e->file != nullptr ? e->file : "";
  std::string text;
  if (e->file != nullptr) text += std::string(e->file) + ":" + std::to_string(e->line) + ": ";
  std::string m = e->message != nullptr ? e->message : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
  text += m;
  if (s->handler != nullptr) {
    // t points into text or pool, both of which end with this block, so the handler may use it
    // only during the call.
    std::deque<std::string> pool;
    const XmlText* t = s->no_conversion ? text.c_str() : ToData(s->ctx, BAD_CAST text.c_str(), pool);
    s->handler(s->handler_ctx, t, XMLERR_SCHEMA_INVALID);
  } else {
    Report(s->ctx, e->level == XML_ERR_WARNING ? "warning" : "error", XMLERR_SCHEMA_INVALID, text);
  }
}

}  // namespace

}  // namespace drxxml

using namespace drxxml;

// Properties come as name/int pairs ending with NULL; only "no_conversion" is known, and any other
// name fails with XMLERR_BAD_PROPERTY before anything is created. The new context is recorded in
// the owner's owned_schema set so that DestroyOwned releases it.
extern "C" XmlSchemaCtx* XmlSchemaCreate(XmlCtx* x, XmlStatus* st, ...) {
  if (x == nullptr) { Set(st, XMLERR_NULL_ARG); return nullptr; }
  bool no_conv = false;
  XmlStatus rc = XMLERR_OK;
  va_list ap;
  va_start(ap, st);
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    if (strcmp(prop, "no_conversion") == 0) {
      no_conv = va_arg(ap, int) != 0;
    } else {
      rc = XMLERR_BAD_PROPERTY;
      break;
    }
  }
  va_end(ap);
  if (rc != XMLERR_OK) { Set(st, rc); return nullptr; }
  XmlSchemaCtx* s = new XmlSchemaCtx();
  s->ctx = C(x);
  s->no_conversion = no_conv;
  C(x)->owned_schema.insert(s);
  Set(st, XMLERR_OK);
  return s;
}

extern "C" XmlStatus XmlSchemaLoad(XmlSchemaCtx* s, const char* uri, ...) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  if (uri == nullptr) return XMLERR_OK;  // nothing to load
  int force = 0;
  va_list ap;
  va_start(ap, uri);
  XmlStatus rc = XMLERR_OK;
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    if (strcmp(prop, "force_assessment") == 0) {
      force = va_arg(ap, int);
    } else {
      rc = XMLERR_BAD_PROPERTY;
      break;
    }
  }
  va_end(ap);
  if (rc != XMLERR_OK) return rc;
  // existing ends as the index of the last entry with the same URI, or size() when there is none;
  // a loaded URI is kept as it is unless force_assessment is nonzero.
  size_t existing = s->loaded.size();
  for (size_t i = 0; i < s->loaded.size(); ++i) {
    if (s->loaded[i].uri == uri) existing = i;
  }
  if (existing < s->loaded.size() && !force) return XMLERR_OK;
  ErrorScope errors(s->ctx);
  std::string bytes;
  // The name is tried first as a URI, then as a plain path.
  if (!ReadLocal(uri, Name::Uri, &bytes) && !ReadLocal(uri, Name::Path, &bytes)) {
    Report(s->ctx, "error", XMLERR_SCHEMA_LOAD, std::string("cannot read schema ") + uri);
    return XMLERR_SCHEMA_LOAD;
  }
  XmlStatus pst = XMLERR_OK;
  xmlDocPtr doc = ParseMemory(s->ctx, bytes.data(), bytes.size(), NameUri(uri).c_str(), std::string(), 0, &pst);
  if (doc == nullptr) return XMLERR_SCHEMA_LOAD;
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewDocParserCtxt(doc);
  xmlSchemaPtr schema = nullptr;
  if (pc != nullptr) {
    schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
  }
  xmlFreeDoc(doc);
  if (schema == nullptr) return XMLERR_SCHEMA_LOAD;
  Loaded l{uri, schema, schema->targetNamespace != nullptr ? reinterpret_cast<const char*>(schema->targetNamespace) : ""};
  // On a reload the old schema is freed only once the new one has parsed, so a failed reload
  // leaves the old entry in place.
  if (existing < s->loaded.size()) {
    xmlSchemaFree(s->loaded[existing].schema);
    s->loaded[existing] = l;
  } else {
    s->loaded.push_back(l);
  }
  return XMLERR_OK;
}

extern "C" XmlStatus XmlSchemaUnload(XmlSchemaCtx* s, const char* uri) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  // NULL unloads every schema; otherwise only the first entry with that URI is removed.
  if (uri == nullptr) {
    for (Loaded& l : s->loaded) xmlSchemaFree(l.schema);
    s->loaded.clear();
    return XMLERR_OK;
  }
  for (size_t i = 0; i < s->loaded.size(); ++i) {
    if (s->loaded[i].uri == uri) {
      xmlSchemaFree(s->loaded[i].schema);
      s->loaded.erase(s->loaded.begin() + static_cast<long>(i));
      return XMLERR_OK;
    }
  }
  return XMLERR_NOT_FOUND;
}

// Returns the total count even when max is smaller, so a first call with list NULL gives the size;
// the pointers last only until the next load or unload.
extern "C" unsigned XmlSchemaLoadedList(XmlSchemaCtx* s, const char** list, unsigned max) {
  if (s == nullptr) return 0;
  unsigned n = 0;
  for (Loaded& l : s->loaded) {
    if (list != nullptr && n < max) list[n] = l.uri.c_str();
    ++n;
  }
  return n;
}

extern "C" XmlStatus XmlSchemaSetErrorHandler(XmlSchemaCtx* s, void (*fn)(void*, const XmlText*, XmlStatus), void* c) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  s->handler = fn;
  s->handler_ctx = c;
  return XMLERR_OK;
}

// Gives the place of the last error recorded since the last validation began; XMLERR_NOT_FOUND
// when there is none.
extern "C" XmlStatus XmlSchemaErrorWhere(XmlSchemaCtx* s, unsigned* line, const char** uri) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  if (!s->have_err) return XMLERR_NOT_FOUND;
  if (line != nullptr) *line = s->err_line;
  if (uri != nullptr) *uri = s->err_uri.c_str();
  return XMLERR_OK;
}

extern "C" XmlStatus XmlSchemaSetValidateOptions(XmlSchemaCtx* s, ...) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  // The options are parsed into copies and committed only when every name is known, so a bad
  // property leaves all three unchanged.
  bool id = s->ignore_id, loc = s->ignore_loc, par = s->ignore_par;
  XmlStatus rc = XMLERR_OK;
  va_list ap;
  va_start(ap, s);
  for (;;) {
    const char* prop = va_arg(ap, const char*);
    if (prop == nullptr) break;
    int v = va_arg(ap, int);
    if (strcmp(prop, "ignore_id_constraint") == 0) id = v != 0;
    else if (strcmp(prop, "ignore_sch_location") == 0) loc = v != 0;
    else if (strcmp(prop, "ignore_par_val_rest") == 0) par = v != 0;
    else { rc = XMLERR_BAD_PROPERTY; break; }
  }
  va_end(ap);
  if (rc != XMLERR_OK) return rc;
  s->ignore_id = id;
  s->ignore_loc = loc;
  s->ignore_par = par;
  return XMLERR_OK;
}

extern "C" XmlStatus XmlSchemaValidate(XmlSchemaCtx* s, XmlCtx* x, XmlNode* element) {
  if (s == nullptr || x == nullptr || element == nullptr) return XMLERR_NULL_ARG;
  xmlSchemaPtr schema = nullptr;
  // The most recently loaded schema is used; with none loaded and location hints ignored, there is
  // nothing to validate against.
  if (!s->loaded.empty()) schema = s->loaded.back().schema;
  else if (s->ignore_loc) return XMLERR_SCHEMA_NONE;
  ErrorScope errors(s->ctx);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  if (v == nullptr) return XMLERR_NO_MEMORY;
  xmlSchemaSetValidStructuredErrors(v, ValidationError, s);
  s->errors = 0;
  s->have_err = false;
  // Without a loaded schema, libxml2 assembles one from the instance's
  // location hints; that works on the whole document.
  int r = schema != nullptr ? xmlSchemaValidateOneElement(v, N(element)) : xmlSchemaValidateDoc(v, N(element)->doc);
  xmlSchemaFreeValidCtxt(v);
  // A negative result means validation could not run; otherwise only counted errors fail, so a
  // positive result whose errors were all dropped identity-constraint errors still passes.
  if (r < 0) {
    Report(s->ctx, "error", XMLERR_SCHEMA_INVALID, "schema validation could not run");
    return XMLERR_SCHEMA_INVALID;
  }
  return s->errors > 0 ? XMLERR_SCHEMA_INVALID : XMLERR_OK;
}

// Unloads every schema and resets the three options and the last error; the handler, its data and
// no_conversion stay as they are.
extern "C" XmlStatus XmlSchemaClean(XmlSchemaCtx* s) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  XmlSchemaUnload(s, nullptr);
  s->ignore_id = s->ignore_loc = s->ignore_par = false;
  s->have_err = false;
  return XMLERR_OK;
}

// Empty for a loaded schema without a target namespace, NULL when the URI is not loaded.
extern "C" const char* XmlSchemaTargetNamespace(XmlSchemaCtx* s, const char* uri) {
  if (s == nullptr || uri == nullptr) return nullptr;
  for (Loaded& l : s->loaded) {
    if (l.uri == uri) return l.target_ns.c_str();
  }
  return nullptr;
}

// Erased from the owner's set first, so DestroyOwned will not destroy it a second time.
extern "C" XmlStatus XmlSchemaDestroy(XmlSchemaCtx* s) {
  if (s == nullptr) return XMLERR_NULL_ARG;
  s->ctx->owned_schema.erase(s);
  DestroySchema(s);
  return XMLERR_OK;
}
