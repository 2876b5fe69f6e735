// Byte code: the XPath step program and the stylesheet image.
#include "bytecode.h"

#include <algorithm>
#include <cstring>

#include <libxml/xmlversion.h>
#include <libxml/xpathInternals.h>

#include "internal.h"

// libxml2 keeps the compiled form of an XPath expression (a program of
// steps) in private structures of xpath.c. Their layout belongs to this
// libxml2 version; the byte code records the version it was made with
// and the loader refuses any other.
#if LIBXML_VERSION != 20914
#error "the XPath step layout below belongs to libxml2 2.9.14: check xpath.c and update it"
#endif

namespace {

struct StepOp {  // struct _xmlXPathStepOp
  int op;
  int ch1;
  int ch2;
  int value;
  int value2;
  int value3;
  void* value4;
  void* value5;
  void* cache;
  void* cacheURI;
};

struct CompExpr {  // struct _xmlXPathCompExpr
  int nbStep;
  int maxStep;
  StepOp* steps;
  int last;
  xmlChar* expr;
  xmlDictPtr dict;
  void* stream;
};

enum Op {
  OP_END = 0, OP_AND, OP_OR, OP_EQUAL, OP_CMP, OP_PLUS, OP_MULT, OP_UNION, OP_ROOT, OP_NODE, OP_COLLECT,
  OP_VALUE, OP_VARIABLE, OP_FUNCTION, OP_ARG, OP_PREDICATE, OP_FILTER, OP_SORT, OP_LAST = OP_SORT
};

enum ValueKind : uint8_t { V_NONE = 0, V_NAME = 1, V_NUMBER = 2, V_STRING = 3, V_BOOLEAN = 4 };

constexpr uint32_t kStepSize = 36;
constexpr uint32_t kMaxSteps = 1000000;

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void Set32(std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); }

class Strings {
 public:
  uint32_t Add(const char* s) {
    if (s == nullptr) return drxxml::kNoString;
    list_.emplace_back(s);
    return static_cast<uint32_t>(list_.size() - 1);
  }
  uint32_t Add(const std::string& s) { list_.push_back(s); return static_cast<uint32_t>(list_.size() - 1); }
  void Write(std::string& out) const {
    for (const std::string& s : list_) {
      Put32(out, static_cast<uint32_t>(s.size()));
      out += s;
      out += '\0';
    }
  }
  size_t size() const { return list_.size(); }

 private:
  std::vector<std::string> list_;
};

std::string Assemble(uint16_t kind, uint32_t flags, const Strings& strings, const std::string& body) {
  std::string out;
  out.append("DRXSTVM\0", 8);
  Put16(out, drxxml::kBytecodeVersion);
  Put16(out, kind);
  Put32(out, 0);  // total length
  Put32(out, flags);
  Put32(out, 0);  // CRC
  Put32(out, drxxml::kHeaderSize);
  Put32(out, static_cast<uint32_t>(strings.size()));
  Put32(out, 0);  // body offset
  Put32(out, LIBXML_VERSION);
  strings.Write(out);
  Set32(out, 32, static_cast<uint32_t>(out.size()));
  out += body;
  Set32(out, 12, static_cast<uint32_t>(out.size()));
  Set32(out, 20, drxxml::Crc32(reinterpret_cast<const unsigned char*>(out.data()) + 24, out.size() - 24));
  return out;
}

// Reads little-endian fields within [pos, end); every read is checked.
class Reader {
 public:
  Reader(const unsigned char* p, size_t len) : p_(p), len_(len) {}
  bool U8(size_t& pos, uint8_t* v) const { if (pos + 1 > len_) return false; *v = p_[pos]; pos += 1; return true; }
  bool U16(size_t& pos, uint16_t* v) const { if (pos + 2 > len_) return false; memcpy(v, p_ + pos, 2); pos += 2; return true; }
  bool U32(size_t& pos, uint32_t* v) const { if (pos + 4 > len_) return false; memcpy(v, p_ + pos, 4); pos += 4; return true; }
  bool I32(size_t& pos, int32_t* v) const { if (pos + 4 > len_) return false; memcpy(v, p_ + pos, 4); pos += 4; return true; }
  bool U64(size_t& pos, uint64_t* v) const { if (pos + 8 > len_) return false; memcpy(v, p_ + pos, 8); pos += 8; return true; }
  const unsigned char* at(size_t pos) const { return p_ + pos; }
  size_t size() const { return len_; }

 private:
  const unsigned char* p_;
  size_t len_;
};

// The string table: every entry lies within the code and ends with a NUL.
bool ReadStrings(const Reader& r, std::vector<std::string>* out) {
  size_t pos = 24;
  uint32_t table = 0, count = 0, body = 0;
  if (!r.U32(pos, &table) || !r.U32(pos, &count) || !r.U32(pos, &body)) return false;
  if (table != drxxml::kHeaderSize || body < table || body > r.size()) return false;
  if (count > (body - table) / 5) return false;  // each entry takes at least 5 bytes
  pos = table;
  out->clear();
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The length field and at least the NUL lie before the body.
    uint32_t n = 0;
    if (body - pos < 5 || !r.U32(pos, &n)) return false;
    if (n > body - pos - 1) return false;
    if (r.at(pos)[n] != 0 || memchr(r.at(pos), 0, n) != nullptr) return false;
    out->emplace_back(reinterpret_cast<const char*>(r.at(pos)), n);
    pos += n + 1;
  }
  return pos == body;
}

// Every string of the table serves one field at most, as the compiler
// writes them: a small file cannot name one long string again and again.
class StringUse {
 public:
  explicit StringUse(const std::vector<std::string>& strings) : used_(strings.size(), false) {}
  bool Take(uint32_t idx, bool optional) {
    if (optional && idx == drxxml::kNoString) return true;
    if (idx >= used_.size() || used_[idx]) return false;
    used_[idx] = true;
    return true;
  }

 private:
  std::vector<bool> used_;
};

xmlChar* Dup(const std::vector<std::string>& strings, uint32_t idx) {
  if (idx == drxxml::kNoString) return nullptr;
  return xmlStrdup(BAD_CAST strings[idx].c_str());
}

}  // namespace

namespace drxxml {

uint32_t Crc32(const unsigned char* p, size_t n) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

XmlStatus EncodeXPath(const char* expr, const char** nsmap, std::string* out) {
  xmlXPathContextPtr x = xmlXPathNewContext(nullptr);
  if (x == nullptr) return XMLERR_NO_MEMORY;
  if (nsmap != nullptr) {
    for (const char** p = nsmap; p[0] != nullptr && p[1] != nullptr; p += 2) xmlXPathRegisterNs(x, BAD_CAST p[0], BAD_CAST p[1]);
  }
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(x, BAD_CAST expr);
  if (comp == nullptr) { xmlXPathFreeContext(x); return XMLERR_XPATH_PARSE; }
  // Expressions that libxml2 keeps in its streaming form have no steps;
  // the same expression in parentheses compiles to a step program.
  if (reinterpret_cast<CompExpr*>(comp)->nbStep == 0 || reinterpret_cast<CompExpr*>(comp)->stream != nullptr) {
    xmlXPathFreeCompExpr(comp);
    std::string wrapped = std::string("(") + expr + ")";
    comp = xmlXPathCtxtCompile(x, BAD_CAST wrapped.c_str());
  }
  xmlXPathFreeContext(x);
  if (comp == nullptr) return XMLERR_XPATH_PARSE;
  CompExpr* c = reinterpret_cast<CompExpr*>(comp);
  Strings strings;
  std::string body;
  Put32(body, strings.Add(expr));
  uint32_t nns = 0;
  if (nsmap != nullptr) for (const char** p = nsmap; p[0] != nullptr && p[1] != nullptr; p += 2) ++nns;
  Put32(body, nns);
  for (uint32_t i = 0; i < nns; ++i) {
    Put32(body, strings.Add(nsmap[2 * i]));
    Put32(body, strings.Add(nsmap[2 * i + 1]));
  }
  Put32(body, static_cast<uint32_t>(c->last));
  Put32(body, static_cast<uint32_t>(c->nbStep));
  for (int i = 0; i < c->nbStep; ++i) {
    const StepOp& s = c->steps[i];
    uint8_t kind = V_NONE;
    uint64_t payload = 0;
    uint32_t second = kNoString;
    if (s.op == OP_VALUE) {
      xmlXPathObjectPtr o = static_cast<xmlXPathObjectPtr>(s.value4);
      if (o->type == XPATH_NUMBER) { kind = V_NUMBER; memcpy(&payload, &o->floatval, 8); }
      else if (o->type == XPATH_STRING) { kind = V_STRING; payload = strings.Add(reinterpret_cast<const char*>(o->stringval)); }
      else if (o->type == XPATH_BOOLEAN) { kind = V_BOOLEAN; payload = o->boolval ? 1 : 0; }
    } else if (s.op == OP_COLLECT || s.op == OP_VARIABLE || s.op == OP_FUNCTION) {
      kind = V_NAME;
      payload = strings.Add(static_cast<const char*>(s.value4));
      second = strings.Add(static_cast<const char*>(s.value5));
    }
    body += static_cast<char>(s.op);
    body += static_cast<char>(kind);
    Put16(body, 0);
    Put32(body, static_cast<uint32_t>(s.ch1));
    Put32(body, static_cast<uint32_t>(s.ch2));
    Put32(body, static_cast<uint32_t>(s.value));
    Put32(body, static_cast<uint32_t>(s.value2));
    Put32(body, static_cast<uint32_t>(s.value3));
    Put64(body, payload);
    Put32(body, second);
  }
  xmlXPathFreeCompExpr(comp);
  *out = Assemble(kKindXPath, 0, strings, body);
  return XMLERR_OK;
}

std::string EncodeStylesheet(const std::vector<Module>& modules, uint32_t flags) {
  Strings strings;
  std::string body;
  Put32(body, static_cast<uint32_t>(modules.size()));
  for (const Module& m : modules) {
    Put32(body, strings.Add(m.uri));
    Put32(body, strings.Add(m.text));
  }
  return Assemble(kKindStylesheet, flags, strings, body);
}

XmlStatus CheckHeader(const unsigned char* bc, size_t len, uint16_t* kind, uint32_t* flags) {
  if (bc == nullptr) return XMLERR_NULL_ARG;
  if (len < kHeaderSize || memcmp(bc, "DRXSTVM\0", 8) != 0) return XMLERR_BYTECODE;
  Reader r(bc, len);
  size_t pos = 8;
  uint16_t version = 0, k = 0;
  uint32_t total = 0, f = 0, crc = 0, step_format = 0;
  r.U16(pos, &version);
  r.U16(pos, &k);
  r.U32(pos, &total);
  r.U32(pos, &f);
  r.U32(pos, &crc);
  pos = 36;
  r.U32(pos, &step_format);
  if (version != kBytecodeVersion || (k != kKindStylesheet && k != kKindXPath)) return XMLERR_BYTECODE;
  if (total != len || step_format != LIBXML_VERSION || (f & ~3u) != 0) return XMLERR_BYTECODE;
  if (Crc32(bc + 24, len - 24) != crc) return XMLERR_BYTECODE;
  *kind = k;
  *flags = f;
  return XMLERR_OK;
}

XmlStatus DecodeXPath(const unsigned char* bc, size_t len, XPathCode* out) {
  uint16_t kind = 0;
  uint32_t flags = 0;
  XmlStatus st = CheckHeader(bc, len, &kind, &flags);
  if (st != XMLERR_OK) return st;
  if (kind != kKindXPath) return XMLERR_BYTECODE_KIND;
  Reader r(bc, len);
  std::vector<std::string> strings;
  if (!ReadStrings(r, &strings)) return XMLERR_BYTECODE;
  StringUse use(strings);
  size_t pos = 32;
  uint32_t body = 0;
  r.U32(pos, &body);
  pos = body;
  uint32_t source = 0, nns = 0, nsteps = 0;
  int32_t last = 0;
  if (!r.U32(pos, &source) || !use.Take(source, false)) return XMLERR_BYTECODE;
  if (!r.U32(pos, &nns) || nns > (len - pos) / 8) return XMLERR_BYTECODE;
  out->source = strings[source];
  out->ns.clear();
  for (uint32_t i = 0; i < nns; ++i) {
    uint32_t p = 0, u = 0;
    r.U32(pos, &p);
    r.U32(pos, &u);
    if (!use.Take(p, false) || !use.Take(u, false)) return XMLERR_BYTECODE;
    out->ns.emplace_back(strings[p], strings[u]);
  }
  if (!r.I32(pos, &last) || !r.U32(pos, &nsteps)) return XMLERR_BYTECODE;
  if (nsteps == 0 || nsteps > kMaxSteps || nsteps != (len - pos) / kStepSize || (len - pos) % kStepSize != 0)
    return XMLERR_BYTECODE;
  if (last < 0 || static_cast<uint32_t>(last) >= nsteps) return XMLERR_BYTECODE;

  struct Raw {
    uint8_t op, kind;
    int32_t ch1, ch2, value, value2, value3;
    uint64_t payload;
    uint32_t second;
  };
  std::vector<Raw> raw(nsteps);
  for (uint32_t i = 0; i < nsteps; ++i) {
    Raw& s = raw[i];
    uint16_t reserved = 0;
    r.U8(pos, &s.op);
    r.U8(pos, &s.kind);
    r.U16(pos, &reserved);
    r.I32(pos, &s.ch1);
    r.I32(pos, &s.ch2);
    r.I32(pos, &s.value);
    r.I32(pos, &s.value2);
    r.I32(pos, &s.value3);
    r.U64(pos, &s.payload);
    r.U32(pos, &s.second);
    if (reserved != 0 || s.op > OP_LAST) return XMLERR_BYTECODE;
    // Children come before their parent, so the program has no cycle.
    for (int32_t ch : {s.ch1, s.ch2}) {
      if (ch < -1 || ch >= static_cast<int32_t>(i)) return XMLERR_BYTECODE;
    }
    switch (s.op) {
      case OP_AND: case OP_OR: case OP_EQUAL: case OP_CMP: case OP_MULT: case OP_UNION:
        if (s.ch1 < 0 || s.ch2 < 0 || s.kind != V_NONE) return XMLERR_BYTECODE;
        break;
      case OP_PLUS:
        if (s.ch1 < 0 || s.kind != V_NONE) return XMLERR_BYTECODE;
        break;
      case OP_SORT:
        if (s.ch1 < 0 || s.kind != V_NONE) return XMLERR_BYTECODE;
        break;
      case OP_FILTER:
      case OP_PREDICATE:
        if (s.ch2 < 0 || s.kind != V_NONE) return XMLERR_BYTECODE;
        if (raw[static_cast<uint32_t>(s.ch2)].op == OP_SORT && raw[static_cast<uint32_t>(s.ch2)].ch1 < 0) return XMLERR_BYTECODE;
        break;
      case OP_VALUE:
        if (s.kind == V_NUMBER) { if (s.value != XPATH_NUMBER) return XMLERR_BYTECODE; }
        else if (s.kind == V_STRING) { if (s.value != XPATH_STRING || !use.Take(static_cast<uint32_t>(s.payload), false) || s.payload > 0xFFFFFFFFull) return XMLERR_BYTECODE; }
        else if (s.kind == V_BOOLEAN) { if (s.value != XPATH_BOOLEAN || s.payload > 1) return XMLERR_BYTECODE; }
        else return XMLERR_BYTECODE;
        if (s.second != kNoString) return XMLERR_BYTECODE;
        break;
      case OP_COLLECT:
        if (s.kind != V_NAME || s.payload > 0xFFFFFFFFull) return XMLERR_BYTECODE;
        if (!use.Take(static_cast<uint32_t>(s.payload), true) || !use.Take(s.second, true)) return XMLERR_BYTECODE;
        if (s.value < 1 || s.value > 13 || s.value2 < 0 || s.value2 > 5) return XMLERR_BYTECODE;
        if (s.value3 != 0 && s.value3 != XML_TEXT_NODE && s.value3 != XML_PI_NODE && s.value3 != XML_COMMENT_NODE &&
            s.value3 != XML_DOCUMENT_NODE && s.value3 != XML_NAMESPACE_DECL && s.value3 != XML_ELEMENT_NODE &&
            s.value3 != XML_ATTRIBUTE_NODE)
          return XMLERR_BYTECODE;
        if (s.value2 == 5 && s.second == kNoString) return XMLERR_BYTECODE;  // a name test needs its name
        if (s.ch1 < 0) return XMLERR_BYTECODE;
        break;
      case OP_VARIABLE:
      case OP_FUNCTION:
        if (s.kind != V_NAME || s.payload > 0xFFFFFFFFull || !use.Take(static_cast<uint32_t>(s.payload), false) ||
            !use.Take(s.second, true))
          return XMLERR_BYTECODE;
        if (s.op == OP_FUNCTION && (s.value < 0 || s.value > 1024)) return XMLERR_BYTECODE;
        break;
      default:
        if (s.kind != V_NONE || s.second != kNoString) return XMLERR_BYTECODE;
        break;
    }
  }
  // The steps form the tree the compiler builds: every expression leaves
  // exactly one value for its parent, and argument and predicate lists
  // hang only under the function or location step that takes them. Any
  // other arrangement would let the engine take, or free, a value of an
  // enclosing step.
  enum Shape : uint8_t { S_BAD, S_EXPR, S_ARGS, S_PREDICATES };
  std::vector<Shape> shape(nsteps, S_BAD);
  std::vector<uint32_t> nargs(nsteps, 0);
  auto is = [&](int32_t ch, Shape want) { return ch >= 0 && shape[static_cast<uint32_t>(ch)] == want; };
  for (uint32_t i = 0; i < nsteps; ++i) {
    const Raw& s = raw[i];
    const bool leaf = s.ch1 < 0 && s.ch2 < 0;
    const bool binary = is(s.ch1, S_EXPR) && is(s.ch2, S_EXPR);
    Shape out = S_BAD;
    switch (s.op) {
      case OP_VALUE:  // its first child is whatever came before: never evaluated
        if (s.ch2 < 0) out = S_EXPR;
        break;
      case OP_VARIABLE: case OP_ROOT: case OP_NODE:
        if (leaf) out = S_EXPR;
        break;
      case OP_FUNCTION:
        if (s.ch2 < 0 && ((s.ch1 < 0 && s.value == 0) ||
                          (is(s.ch1, S_ARGS) && nargs[static_cast<uint32_t>(s.ch1)] == static_cast<uint32_t>(s.value))))
          out = S_EXPR;
        break;
      case OP_ARG:
        if (is(s.ch2, S_EXPR) && (s.ch1 < 0 || is(s.ch1, S_ARGS))) {
          out = S_ARGS;
          nargs[i] = s.ch1 < 0 ? 1 : nargs[static_cast<uint32_t>(s.ch1)] + 1;
        }
        break;
      case OP_AND: case OP_OR: case OP_UNION: case OP_FILTER:
        if (binary) out = S_EXPR;
        break;
      case OP_EQUAL:  // = or !=
        if (binary && (s.value == 0 || s.value == 1)) out = S_EXPR;
        break;
      case OP_CMP:  // < or >, strict or not
        if (binary && (s.value == 0 || s.value == 1) && (s.value2 == 0 || s.value2 == 1)) out = S_EXPR;
        break;
      case OP_MULT:  // *, div, mod
        if (binary && s.value >= 0 && s.value <= 2) out = S_EXPR;
        break;
      case OP_PLUS:  // -, + of two; negation or number() of one
        if ((binary && (s.value == 0 || s.value == 1)) ||
            (is(s.ch1, S_EXPR) && s.ch2 < 0 && (s.value == 2 || s.value == 3)))
          out = S_EXPR;
        break;
      case OP_SORT:
        if (is(s.ch1, S_EXPR) && s.ch2 < 0) out = S_EXPR;
        break;
      case OP_COLLECT:
        if (is(s.ch1, S_EXPR) && (s.ch2 < 0 || is(s.ch2, S_PREDICATES))) out = S_EXPR;
        break;
      case OP_PREDICATE:
        if (is(s.ch2, S_EXPR) && (s.ch1 < 0 || is(s.ch1, S_PREDICATES))) out = S_PREDICATES;
        break;
      default:
        break;
    }
    if (out == S_BAD) return XMLERR_BYTECODE;
    shape[i] = out;
  }
  if (shape[static_cast<uint32_t>(last)] != S_EXPR) return XMLERR_BYTECODE;

  // The engine walks the steps as a tree from the last one. A step named
  // by two parents would be evaluated once per path to it, so a small
  // file could ask for endless work; the compiler never shares a step.
  // (A value step's first child is whatever was compiled before it: it
  // is never evaluated.)
  auto evaluated = [&](const Raw& s, int which) { return which == 1 ? (s.op == OP_VALUE ? -1 : s.ch1) : s.ch2; };
  std::vector<uint8_t> reached(nsteps, 0);
  reached[static_cast<uint32_t>(last)] = 1;
  for (uint32_t i = static_cast<uint32_t>(last) + 1; i-- > 0;) {
    if (!reached[i]) continue;
    for (int which : {1, 2}) {
      const int32_t ch = evaluated(raw[i], which);
      if (ch < 0) continue;
      if (reached[static_cast<uint32_t>(ch)]) return XMLERR_BYTECODE;
      reached[static_cast<uint32_t>(ch)] = 1;
    }
  }
  // The engine recurses once per step on the way down. Along a chain of
  // steps it counts its own depth and stops cleanly (a long flat chain
  // like 1+1+...+1 is its business), but each predicate or function
  // argument it enters costs stack its count does not see: those
  // nestings are bounded here to what fits the evaluator's stack.
  std::vector<uint32_t> nesting(nsteps, 0);
  for (uint32_t i = 0; i < nsteps; ++i) {
    uint32_t deepest = 0;
    for (int which : {1, 2}) {
      const int32_t ch = evaluated(raw[i], which);
      if (ch < 0) continue;
      const bool nests = which == 2 && (raw[i].op == OP_PREDICATE || raw[i].op == OP_ARG);
      deepest = std::max(deepest, nesting[static_cast<uint32_t>(ch)] + (nests ? 1u : 0u));
    }
    if (reached[i] && deepest > kMaxXPathNesting) return XMLERR_BYTECODE;
    nesting[i] = deepest;
  }

  // Rebuild libxml2's compiled form around the checked steps.
  xmlXPathCompExprPtr comp = xmlXPathCompile(BAD_CAST "1");
  if (comp == nullptr) return XMLERR_NO_MEMORY;
  CompExpr* c = reinterpret_cast<CompExpr*>(comp);
  if (c->dict != nullptr || c->stream != nullptr) { xmlXPathFreeCompExpr(comp); return XMLERR_NOT_SUPPORTED; }
  for (int i = 0; i < c->nbStep; ++i) {
    if (c->steps[i].op == OP_VALUE && c->steps[i].value4 != nullptr) xmlXPathFreeObject(static_cast<xmlXPathObjectPtr>(c->steps[i].value4));
    else if (c->steps[i].value4 != nullptr) xmlFree(c->steps[i].value4);
    if (c->steps[i].value5 != nullptr) xmlFree(c->steps[i].value5);
  }
  xmlFree(c->steps);
  c->steps = static_cast<StepOp*>(xmlMalloc(sizeof(StepOp) * nsteps));
  c->nbStep = 0;
  c->maxStep = static_cast<int>(nsteps);
  if (c->steps == nullptr) { xmlXPathFreeCompExpr(comp); return XMLERR_NO_MEMORY; }
  for (uint32_t i = 0; i < nsteps; ++i) {
    const Raw& s = raw[i];
    StepOp& d = c->steps[i];
    memset(&d, 0, sizeof d);
    d.op = s.op;
    d.ch1 = s.ch1;
    d.ch2 = s.ch2;
    d.value = s.value;
    d.value2 = s.value2;
    d.value3 = s.value3;
    if (s.op == OP_VALUE) {
      if (s.kind == V_NUMBER) { double v; memcpy(&v, &s.payload, 8); d.value4 = xmlXPathNewFloat(v); }
      else if (s.kind == V_STRING) d.value4 = xmlXPathNewString(BAD_CAST strings[static_cast<uint32_t>(s.payload)].c_str());
      else d.value4 = xmlXPathNewBoolean(static_cast<int>(s.payload));
    } else if (s.kind == V_NAME) {
      d.value4 = Dup(strings, static_cast<uint32_t>(s.payload));
      d.value5 = Dup(strings, s.second);
    }
    c->nbStep = static_cast<int>(i) + 1;
  }
  c->last = last;
  if (c->expr != nullptr) xmlFree(c->expr);
  c->expr = xmlStrdup(BAD_CAST out->source.c_str());
  out->comp = comp;
  return XMLERR_OK;
}

XmlStatus DecodeStylesheet(const unsigned char* bc, size_t len, std::vector<Module>* modules, uint32_t* flags) {
  uint16_t kind = 0;
  XmlStatus st = CheckHeader(bc, len, &kind, flags);
  if (st != XMLERR_OK) return st;
  if (kind != kKindStylesheet) return XMLERR_BYTECODE_KIND;
  Reader r(bc, len);
  std::vector<std::string> strings;
  if (!ReadStrings(r, &strings)) return XMLERR_BYTECODE;
  StringUse use(strings);
  size_t pos = 32;
  uint32_t body = 0, count = 0;
  r.U32(pos, &body);
  pos = body;
  if (!r.U32(pos, &count) || count == 0 || count > kMaxModules || len - pos != static_cast<size_t>(count) * 8)
    return XMLERR_BYTECODE;
  modules->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t uri = 0, text = 0;
    r.U32(pos, &uri);
    r.U32(pos, &text);
    if (!use.Take(uri, false) || !use.Take(text, false)) return XMLERR_BYTECODE;
    modules->push_back(Module{strings[uri], strings[text]});
  }
  return XMLERR_OK;
}

}  // namespace drxxml
