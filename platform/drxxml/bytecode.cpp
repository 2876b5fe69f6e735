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
constexpr uint32_t kMinCompactStep = 6;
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
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
};

void WriteStrings(const std::vector<std::string>& list, std::string& out) {
  for (const std::string& s : list) {
    Put32(out, static_cast<uint32_t>(s.size()));
    out += s;
    out += '\0';
  }
}

std::string Assemble(uint16_t kind, uint32_t flags, const std::vector<std::string>& strings, const std::string& body) {
  std::string out;
  out.append("DRXSTVM\0", 8);
  Put16(out, kind == drxxml::kKindStylesheet ? drxxml::kImageVersion : drxxml::kBytecodeVersion);
  Put16(out, kind);
  Put32(out, 0);  // total length
  Put32(out, flags);
  Put32(out, 0);  // CRC
  Put32(out, drxxml::kHeaderSize);
  Put32(out, static_cast<uint32_t>(strings.size()));
  Put32(out, 0);  // body offset
  Put32(out, LIBXML_VERSION);
  WriteStrings(strings, out);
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
  // Five bytes at most, no bits beyond 32.
  bool Varint(size_t& pos, uint32_t* v) const {
    uint32_t out = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (pos >= len_) return false;
      const unsigned char b = p_[pos++];
      if (shift == 28 && (b & 0x70) != 0) return false;
      out |= static_cast<uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) { *v = out; return true; }
    }
    return false;
  }
  const unsigned char* at(size_t pos) const { return p_ + pos; }
  size_t size() const { return len_; }

 private:
  const unsigned char* p_;
  size_t len_;
};

// The string table: every entry lies within the code and ends with a NUL.
// Gives where each text starts; its length is the word before it.
bool ReadStrings(const Reader& r, std::vector<uint32_t>* out) {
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
    out->push_back(static_cast<uint32_t>(pos));
    pos += n + 1;
  }
  return pos == body;
}

uint32_t StringLength(const unsigned char* base, uint32_t at) {
  uint32_t n = 0;
  memcpy(&n, base + at - 4, 4);
  return n;
}

// The references to the string table. In XPath code every string
// serves one field at most, as the compiler writes them; a stylesheet
// image names its strings again and again (element names), but what its
// references name together stays within a few times its own length. So
// a small file can never stand for much more text than it holds.
class StringUse {
 public:
  StringUse(const unsigned char* base, const std::vector<uint32_t>& strings, bool shared, size_t len)
      : base_(base), strings_(strings), used_(shared ? 0 : strings.size(), false), shared_(shared), budget_(kExpansion * len) {}
  bool Take(uint32_t idx, bool optional) {
    if (optional && idx == drxxml::kNoString) return true;
    if (idx >= strings_.size()) return false;
    if (shared_) {
      const size_t n = StringLength(base_, strings_[idx]) + size_t{1};
      if (n > budget_) return false;
      budget_ -= n;
      return true;
    }
    if (used_[idx]) return false;
    used_[idx] = true;
    return true;
  }

 private:
  static constexpr size_t kExpansion = 32;
  const unsigned char* base_;
  const std::vector<uint32_t>& strings_;
  std::vector<bool> used_;
  bool shared_;
  size_t budget_;
};

using drxxml::XPathStep;

// A compiled program's steps, with their names and literals as string
// indices from `add`.
template <class Add>
std::vector<XPathStep> TakeSteps(const CompExpr* c, Add add) {
  std::vector<XPathStep> out(static_cast<size_t>(c->nbStep));
  for (int i = 0; i < c->nbStep; ++i) {
    const StepOp& s = c->steps[i];
    XPathStep& d = out[static_cast<size_t>(i)];
    d.op = static_cast<uint8_t>(s.op);
    d.ch1 = s.ch1;
    d.ch2 = s.ch2;
    d.value = s.value;
    d.value2 = s.value2;
    d.value3 = s.value3;
    if (s.op == OP_VALUE) {
      xmlXPathObjectPtr o = static_cast<xmlXPathObjectPtr>(s.value4);
      if (o->type == XPATH_NUMBER) { d.kind = V_NUMBER; memcpy(&d.payload, &o->floatval, 8); }
      else if (o->type == XPATH_STRING) { d.kind = V_STRING; d.payload = add(reinterpret_cast<const char*>(o->stringval)); }
      else if (o->type == XPATH_BOOLEAN) { d.kind = V_BOOLEAN; d.payload = o->boolval ? 1 : 0; }
    } else if (s.op == OP_COLLECT || s.op == OP_VARIABLE || s.op == OP_FUNCTION) {
      d.kind = V_NAME;
      d.payload = add(static_cast<const char*>(s.value4));
      d.second = add(static_cast<const char*>(s.value5));
    }
  }
  return out;
}

// How step records are stored: fixed-size (XPath code) or compact
// (stylesheet images, which hold tens of thousands of programs).
enum class StepForm { kFixed, kCompact };

void PutVarint(std::string& s, uint32_t v) {
  while (v >= 0x80) {
    s += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  s += static_cast<char>(v);
}
uint32_t ZigZag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
int32_t UnZigZag(uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1))); }

// Fixed: op, kind, 2 reserved bytes, ch1, ch2, value, value2, value3,
// 8 payload bytes, second (kStepSize bytes). Compact: op and kind in one
// byte (kind in the top three bits); the children as their distance back
// (0: none); the three values zigzagged; then by kind: a number's 8 bytes,
// a boolean's byte, a string index + 1, or a name's two indices + 1 (0:
// none); all counts as little-endian base-128 varints.
void PutSteps(StepForm form, int32_t last, const std::vector<XPathStep>& steps, std::string& body) {
  Put32(body, static_cast<uint32_t>(last));
  Put32(body, static_cast<uint32_t>(steps.size()));
  int32_t i = 0;
  for (const XPathStep& s : steps) {
    if (form == StepForm::kFixed) {
      body += static_cast<char>(s.op);
      body += static_cast<char>(s.kind);
      Put16(body, 0);
      Put32(body, static_cast<uint32_t>(s.ch1));
      Put32(body, static_cast<uint32_t>(s.ch2));
      Put32(body, static_cast<uint32_t>(s.value));
      Put32(body, static_cast<uint32_t>(s.value2));
      Put32(body, static_cast<uint32_t>(s.value3));
      Put64(body, s.payload);
      Put32(body, s.second);
      continue;
    }
    body += static_cast<char>(s.op | (s.kind << 5));
    PutVarint(body, s.ch1 < 0 ? 0 : static_cast<uint32_t>(i - s.ch1));
    PutVarint(body, s.ch2 < 0 ? 0 : static_cast<uint32_t>(i - s.ch2));
    PutVarint(body, ZigZag(s.value));
    PutVarint(body, ZigZag(s.value2));
    PutVarint(body, ZigZag(s.value3));
    switch (s.kind) {
      case V_NUMBER: Put64(body, s.payload); break;
      case V_BOOLEAN: body += static_cast<char>(s.payload); break;
      case V_STRING: PutVarint(body, static_cast<uint32_t>(s.payload) + 1); break;
      case V_NAME:
        PutVarint(body, static_cast<uint32_t>(s.payload) + 1);
        PutVarint(body, s.second + 1);
        break;
      default: break;
    }
    ++i;
  }
}

// Step i of a program at pos, as PutSteps wrote it (false: past the end,
// or not a record PutSteps writes). The index kNoString stands for none.
bool ReadStep(const Reader& r, StepForm form, size_t& pos, uint32_t i, XPathStep* s) {
  if (form == StepForm::kFixed) {
    if (r.size() - pos < kStepSize) return false;
    const unsigned char* p = r.at(pos);
    uint16_t reserved = 0;
    s->op = p[0];
    s->kind = p[1];
    memcpy(&reserved, p + 2, 2);
    memcpy(&s->ch1, p + 4, 4);
    memcpy(&s->ch2, p + 8, 4);
    memcpy(&s->value, p + 12, 4);
    memcpy(&s->value2, p + 16, 4);
    memcpy(&s->value3, p + 20, 4);
    memcpy(&s->payload, p + 24, 8);
    memcpy(&s->second, p + 32, 4);
    pos += kStepSize;
    return reserved == 0;
  }
  uint8_t head = 0;
  uint32_t d1 = 0, d2 = 0, v1 = 0, v2 = 0, v3 = 0;
  if (!r.U8(pos, &head) || !r.Varint(pos, &d1) || !r.Varint(pos, &d2) || !r.Varint(pos, &v1) || !r.Varint(pos, &v2) ||
      !r.Varint(pos, &v3))
    return false;
  if (d1 > i || d2 > i) return false;  // a child before the first step
  s->op = head & 0x1F;
  s->kind = head >> 5;
  s->ch1 = d1 == 0 ? -1 : static_cast<int32_t>(i - d1);
  s->ch2 = d2 == 0 ? -1 : static_cast<int32_t>(i - d2);
  s->value = UnZigZag(v1);
  s->value2 = UnZigZag(v2);
  s->value3 = UnZigZag(v3);
  s->payload = 0;
  s->second = drxxml::kNoString;
  uint32_t a = 0, b = 0;
  uint8_t flag = 0;
  switch (s->kind) {
    case V_NONE: return true;
    case V_NUMBER: return r.U64(pos, &s->payload);
    case V_BOOLEAN:
      if (!r.U8(pos, &flag)) return false;
      s->payload = flag;
      return true;
    case V_STRING:
      if (!r.Varint(pos, &a) || a == 0) return false;
      s->payload = a - 1;
      return true;
    case V_NAME:
      if (!r.Varint(pos, &a) || !r.Varint(pos, &b)) return false;
      s->payload = a == 0 ? drxxml::kNoString : a - 1;
      s->second = b == 0 ? drxxml::kNoString : b - 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace drxxml {

// The working arrays of the step checks, kept from one program to the
// next: an image holds tens of thousands of programs.
struct StepScratch {
  std::vector<XPathStep> raw;
  std::vector<uint8_t> shape, reached;
  std::vector<uint32_t> nargs, nesting;
};

}  // namespace drxxml

namespace {

using drxxml::StepScratch;

// Reads a step program (last, count, steps) and checks it completely:
// each step on its own, then that the steps form the tree the compiler
// builds, with no step shared and the nesting bounded. Gives where the
// steps lie.
bool ReadSteps(const Reader& r, StepForm form, size_t& pos, bool to_end, StringUse& use, StepScratch& scratch,
               int32_t* last_out, uint32_t* count_out, size_t* at_out) {
  int32_t last = 0;
  uint32_t nsteps = 0;
  if (!r.I32(pos, &last) || !r.U32(pos, &nsteps)) return false;
  const size_t room = (r.size() - pos) / (form == StepForm::kFixed ? kStepSize : kMinCompactStep);
  if (nsteps == 0 || nsteps > kMaxSteps || nsteps > room) return false;
  if (last < 0 || static_cast<uint32_t>(last) >= nsteps) return false;
  *at_out = pos;
  std::vector<XPathStep>& raw = scratch.raw;
  raw.resize(nsteps);
  for (uint32_t i = 0; i < nsteps; ++i) {
    XPathStep& s = raw[i];
    if (!ReadStep(r, form, pos, i, &s) || s.op > OP_LAST) return false;
    // Children come before their parent, so the program has no cycle.
    for (int32_t ch : {s.ch1, s.ch2}) {
      if (ch < -1 || ch >= static_cast<int32_t>(i)) return false;
    }
    switch (s.op) {
      case OP_AND: case OP_OR: case OP_EQUAL: case OP_CMP: case OP_MULT: case OP_UNION:
        if (s.ch1 < 0 || s.ch2 < 0 || s.kind != V_NONE) return false;
        break;
      case OP_PLUS:
        if (s.ch1 < 0 || s.kind != V_NONE) return false;
        break;
      case OP_SORT:
        if (s.ch1 < 0 || s.kind != V_NONE) return false;
        break;
      case OP_FILTER:
      case OP_PREDICATE:
        if (s.ch2 < 0 || s.kind != V_NONE) return false;
        if (raw[static_cast<uint32_t>(s.ch2)].op == OP_SORT && raw[static_cast<uint32_t>(s.ch2)].ch1 < 0) return false;
        break;
      case OP_VALUE:
        if (s.kind == V_NUMBER) { if (s.value != XPATH_NUMBER) return false; }
        else if (s.kind == V_STRING) { if (s.value != XPATH_STRING || s.payload > 0xFFFFFFFFull || !use.Take(static_cast<uint32_t>(s.payload), false)) return false; }
        else if (s.kind == V_BOOLEAN) { if (s.value != XPATH_BOOLEAN || s.payload > 1) return false; }
        else return false;
        if (s.second != drxxml::kNoString) return false;
        break;
      case OP_COLLECT:
        if (s.kind != V_NAME || s.payload > 0xFFFFFFFFull) return false;
        if (!use.Take(static_cast<uint32_t>(s.payload), true) || !use.Take(s.second, true)) return false;
        if (s.value < 1 || s.value > 13 || s.value2 < 0 || s.value2 > 5) return false;
        if (s.value3 != 0 && s.value3 != XML_TEXT_NODE && s.value3 != XML_PI_NODE && s.value3 != XML_COMMENT_NODE &&
            s.value3 != XML_DOCUMENT_NODE && s.value3 != XML_NAMESPACE_DECL && s.value3 != XML_ELEMENT_NODE &&
            s.value3 != XML_ATTRIBUTE_NODE)
          return false;
        if (s.value2 == 5 && s.second == drxxml::kNoString) return false;  // a name test needs its name
        if (s.ch1 < 0) return false;
        break;
      case OP_VARIABLE:
      case OP_FUNCTION:
        if (s.kind != V_NAME || s.payload > 0xFFFFFFFFull || !use.Take(static_cast<uint32_t>(s.payload), false) ||
            !use.Take(s.second, true))
          return false;
        if (s.op == OP_FUNCTION && (s.value < 0 || s.value > 1024)) return false;
        break;
      default:
        if (s.kind != V_NONE || s.second != drxxml::kNoString) return false;
        break;
    }
  }
  if (to_end && pos != r.size()) return false;
  // The steps form the tree the compiler builds: every expression leaves
  // exactly one value for its parent, and argument and predicate lists
  // hang only under the function or location step that takes them. Any
  // other arrangement would let the engine take, or free, a value of an
  // enclosing step.
  enum Shape : uint8_t { S_BAD, S_EXPR, S_ARGS, S_PREDICATES };
  std::vector<uint8_t>& shape = scratch.shape;
  std::vector<uint32_t>& nargs = scratch.nargs;
  shape.assign(nsteps, S_BAD);
  nargs.assign(nsteps, 0);
  auto is = [&](int32_t ch, Shape want) { return ch >= 0 && shape[static_cast<uint32_t>(ch)] == want; };
  for (uint32_t i = 0; i < nsteps; ++i) {
    const XPathStep& s = raw[i];
    const bool leaf = s.ch1 < 0 && s.ch2 < 0;
    const bool binary = is(s.ch1, S_EXPR) && is(s.ch2, S_EXPR);
    Shape sh = S_BAD;
    switch (s.op) {
      case OP_VALUE:  // its first child is whatever came before: never evaluated
        if (s.ch2 < 0) sh = S_EXPR;
        break;
      case OP_VARIABLE: case OP_ROOT: case OP_NODE:
        if (leaf) sh = S_EXPR;
        break;
      case OP_FUNCTION:
        if (s.ch2 < 0 && ((s.ch1 < 0 && s.value == 0) ||
                          (is(s.ch1, S_ARGS) && nargs[static_cast<uint32_t>(s.ch1)] == static_cast<uint32_t>(s.value))))
          sh = S_EXPR;
        break;
      case OP_ARG:
        if (is(s.ch2, S_EXPR) && (s.ch1 < 0 || is(s.ch1, S_ARGS))) {
          sh = S_ARGS;
          nargs[i] = s.ch1 < 0 ? 1 : nargs[static_cast<uint32_t>(s.ch1)] + 1;
        }
        break;
      case OP_AND: case OP_OR: case OP_UNION: case OP_FILTER:
        if (binary) sh = S_EXPR;
        break;
      case OP_EQUAL:  // = or !=
        if (binary && (s.value == 0 || s.value == 1)) sh = S_EXPR;
        break;
      case OP_CMP:  // < or >, strict or not
        if (binary && (s.value == 0 || s.value == 1) && (s.value2 == 0 || s.value2 == 1)) sh = S_EXPR;
        break;
      case OP_MULT:  // *, div, mod
        if (binary && s.value >= 0 && s.value <= 2) sh = S_EXPR;
        break;
      case OP_PLUS:  // -, + of two; negation or number() of one
        if ((binary && (s.value == 0 || s.value == 1)) ||
            (is(s.ch1, S_EXPR) && s.ch2 < 0 && (s.value == 2 || s.value == 3)))
          sh = S_EXPR;
        break;
      case OP_SORT:
        if (is(s.ch1, S_EXPR) && s.ch2 < 0) sh = S_EXPR;
        break;
      case OP_COLLECT:
        if (is(s.ch1, S_EXPR) && (s.ch2 < 0 || is(s.ch2, S_PREDICATES))) sh = S_EXPR;
        break;
      case OP_PREDICATE:
        if (is(s.ch2, S_EXPR) && (s.ch1 < 0 || is(s.ch1, S_PREDICATES))) sh = S_PREDICATES;
        break;
      default:
        break;
    }
    if (sh == S_BAD) return false;
    shape[i] = sh;
  }
  if (shape[static_cast<uint32_t>(last)] != S_EXPR) return false;

  // The engine walks the steps as a tree from the last one. A step named
  // by two parents would be evaluated once per path to it, so a small
  // file could ask for endless work; the compiler never shares a step.
  // (A value step's first child is whatever was compiled before it: it
  // is never evaluated.)
  auto evaluated = [&](const XPathStep& s, int which) { return which == 1 ? (s.op == OP_VALUE ? -1 : s.ch1) : s.ch2; };
  std::vector<uint8_t>& reached = scratch.reached;
  reached.assign(nsteps, 0);
  reached[static_cast<uint32_t>(last)] = 1;
  for (uint32_t i = static_cast<uint32_t>(last) + 1; i-- > 0;) {
    if (!reached[i]) continue;
    for (int which : {1, 2}) {
      const int32_t ch = evaluated(raw[i], which);
      if (ch < 0) continue;
      if (reached[static_cast<uint32_t>(ch)]) return false;
      reached[static_cast<uint32_t>(ch)] = 1;
    }
  }
  // The engine recurses once per step on the way down. Along a chain of
  // steps it counts its own depth and stops cleanly (a long flat chain
  // like 1+1+...+1 is its business), but each predicate or function
  // argument it enters costs stack its count does not see: those
  // nestings are bounded here to what fits the evaluator's stack.
  std::vector<uint32_t>& nesting = scratch.nesting;
  nesting.assign(nsteps, 0);
  for (uint32_t i = 0; i < nsteps; ++i) {
    uint32_t deepest = 0;
    for (int which : {1, 2}) {
      const int32_t ch = evaluated(raw[i], which);
      if (ch < 0) continue;
      const bool nests = which == 2 && (raw[i].op == OP_PREDICATE || raw[i].op == OP_ARG);
      deepest = std::max(deepest, nesting[static_cast<uint32_t>(ch)] + (nests ? 1u : 0u));
    }
    if (reached[i] && deepest > drxxml::kMaxXPathNesting) return false;
    nesting[i] = deepest;
  }
  *last_out = last;
  *count_out = nsteps;
  return true;
}

// libxml2's compiled form around steps ReadSteps checked (at pos, in
// `form`). With a dictionary, names live in it, as libxml2's own compiler
// puts them there. `text` gives a string of the table by index; `source`
// is the expression's text to keep with it, or NULL.
template <class Text>
xmlXPathCompExprPtr BuildComp(const Reader& r, StepForm form, size_t pos, uint32_t nsteps, int32_t last, Text text,
                              xmlDictPtr dict, const char* source) {
  CompExpr* c = static_cast<CompExpr*>(xmlMalloc(sizeof(CompExpr)));
  if (c == nullptr) return nullptr;
  memset(c, 0, sizeof *c);
  xmlXPathCompExprPtr comp = reinterpret_cast<xmlXPathCompExprPtr>(c);
  c->steps = static_cast<StepOp*>(xmlMalloc(sizeof(StepOp) * nsteps));
  if (c->steps == nullptr) { xmlFree(c); return nullptr; }
  c->maxStep = static_cast<int>(nsteps);
  if (dict != nullptr) {
    c->dict = dict;
    xmlDictReference(dict);
  }
  auto name = [&](uint32_t idx) -> void* {
    if (idx == drxxml::kNoString) return nullptr;
    const xmlChar* s = BAD_CAST text(idx);
    return dict != nullptr ? const_cast<xmlChar*>(xmlDictLookup(dict, s, -1)) : xmlStrdup(s);
  };
  for (uint32_t i = 0; i < nsteps; ++i) {
    XPathStep s;
    if (!ReadStep(r, form, pos, i, &s)) { xmlXPathFreeCompExpr(comp); return nullptr; }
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
      else if (s.kind == V_STRING) d.value4 = xmlXPathNewString(BAD_CAST text(static_cast<uint32_t>(s.payload)));
      else d.value4 = xmlXPathNewBoolean(static_cast<int>(s.payload));
      if (d.value4 == nullptr) { xmlXPathFreeCompExpr(comp); return nullptr; }
    } else if (s.kind == V_NAME) {
      d.value4 = name(static_cast<uint32_t>(s.payload));
      d.value5 = name(s.second);
    }
    c->nbStep = static_cast<int>(i) + 1;
  }
  c->last = last;
  // libxml2 only frees the copy of the text it keeps (nothing of this
  // version reads it): programs supplied to libxslt go without one, an
  // allocation fewer for each of an image's tens of thousands.
  if (source != nullptr) c->expr = xmlStrdup(BAD_CAST source);
  return comp;
}

}  // namespace

namespace drxxml {

uint32_t Crc32(const unsigned char* p, size_t n) {
  // Eight bytes a step (slicing by eight): images run to megabytes.
  static uint32_t table[8][256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
      for (int t = 1; t < 8; ++t) table[t][i] = (table[t - 1][i] >> 8) ^ table[0][table[t - 1][i] & 0xFF];
    }
    ready = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^ table[4][lo >> 24] ^
        table[3][hi & 0xFF] ^ table[2][(hi >> 8) & 0xFF] ^ table[1][(hi >> 16) & 0xFF] ^ table[0][hi >> 24];
  }
  for (; n > 0; ++p, --n) c = table[0][(c ^ *p) & 0xFF] ^ (c >> 8);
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
  const CompExpr* c = reinterpret_cast<const CompExpr*>(comp);
  PutSteps(StepForm::kFixed, c->last, TakeSteps(c, [&](const char* s) { return strings.Add(s); }), body);
  xmlXPathFreeCompExpr(comp);
  *out = Assemble(kKindXPath, 0, strings.list(), body);
  return XMLERR_OK;
}

uint32_t StyleImage::Intern(const char* s) {
  if (s == nullptr) return kNoString;
  // Short strings (names, most values) are kept once; a long one each
  // time it occurs, so that no image leans on the loader's expansion
  // bound by naming a long text often.
  const bool shared = strlen(s) <= 64;
  if (shared) {
    auto it = index_.find(s);
    if (it != index_.end()) return it->second;
  }
  strings.emplace_back(s);
  const uint32_t idx = static_cast<uint32_t>(strings.size() - 1);
  if (shared) index_.emplace(strings.back(), idx);
  return idx;
}

bool CaptureModule(xmlDocPtr doc, const std::string& uri, bool lines, StyleImage* image) {
  Module m;
  m.uri = uri;
  m.uri_string = image->Intern(uri.c_str());
  // Iterative walk: each node, then its children, then its next sibling.
  std::vector<size_t> open;  // indices of the elements whose children are being read
  for (xmlNodePtr n = doc->children; n != nullptr;) {
    TreeNode t;
    bool store = true;
    switch (n->type) {
      case XML_ELEMENT_NODE:
        t.name = image->Intern(reinterpret_cast<const char*>(n->name));
        t.prefix = image->Intern(n->ns != nullptr ? reinterpret_cast<const char*>(n->ns->prefix) : nullptr);
        t.first_ns = static_cast<uint32_t>(m.ns.size());
        for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next) {
          m.ns.push_back(TreeNs{image->Intern(reinterpret_cast<const char*>(d->prefix)),
                                image->Intern(d->href != nullptr ? reinterpret_cast<const char*>(d->href) : "")});
        }
        t.ns_count = static_cast<uint32_t>(m.ns.size()) - t.first_ns;
        t.first_attr = static_cast<uint32_t>(m.attrs.size());
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
          xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
          m.attrs.push_back(TreeAttr{image->Intern(reinterpret_cast<const char*>(a->name)),
                                     image->Intern(a->ns != nullptr ? reinterpret_cast<const char*>(a->ns->prefix) : nullptr),
                                     image->Intern(v != nullptr ? reinterpret_cast<const char*>(v) : "")});
          xmlFree(v);
        }
        t.attr_count = static_cast<uint32_t>(m.attrs.size()) - t.first_attr;
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
        t.content = image->Intern(n->content != nullptr ? reinterpret_cast<const char*>(n->content) : "");
        break;
      case XML_PI_NODE:
        t.name = image->Intern(reinterpret_cast<const char*>(n->name));
        t.content = image->Intern(reinterpret_cast<const char*>(n->content));
        break;
      case XML_DTD_NODE:  // its entities are replaced and its attribute defaults applied already
        store = false;
        break;
      default:
        return false;
    }
    if (store) {
      t.type = static_cast<uint8_t>(n->type == XML_CDATA_SECTION_NODE ? XML_TEXT_NODE : n->type);
      t.line = lines ? static_cast<uint32_t>(xmlGetLineNo(n) > 0 ? xmlGetLineNo(n) : 0) : 0;
      if (!open.empty()) m.nodes[open.back()].children++;
      m.nodes.push_back(t);
    }
    if (store && n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      open.push_back(m.nodes.size() - 1);
      n = n->children;
      continue;
    }
    while (n->next == nullptr && n->parent != nullptr && n->parent != reinterpret_cast<xmlNodePtr>(doc)) {
      n = n->parent;
      open.pop_back();
    }
    n = n->next;
  }
  if (m.nodes.empty()) return false;
  image->modules.push_back(std::move(m));
  return true;
}

xmlDocPtr BuildModule(const LoadedImage& image, const LoadedModule& m, xmlDictPtr dict) {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (doc == nullptr) return nullptr;
  if (dict != nullptr) {
    doc->dict = dict;
    xmlDictReference(dict);
  }
  if (!m.uri.empty()) doc->URL = xmlStrdup(BAD_CAST m.uri.c_str());
  // The open elements, each with the children still to come and the
  // namespace declarations in scope below it (innermost last).
  struct Open {
    xmlNodePtr node;
    uint32_t left;
    size_t scope;
  };
  struct InScope {
    uint32_t prefix;
    xmlNsPtr ns;
  };
  std::vector<Open> open;
  std::vector<InScope> scope;
  auto fail = [&] { xmlFreeDoc(doc); return nullptr; };
  // The declaration a prefix names: the image names each prefix by one
  // string, so the index finds it; the xml prefix is the document's own.
  auto ns_for = [&](xmlNodePtr n, uint32_t prefix) -> xmlNsPtr {
    for (size_t i = scope.size(); i-- > 0;) {
      if (scope[i].prefix == prefix) return scope[i].ns;
    }
    return prefix == kNoString ? nullptr : xmlSearchNs(doc, n, BAD_CAST image.Text(prefix));
  };
  // The records were checked when the image was decoded: read as they are.
  Reader r(image.base, image.size);
  size_t pos = m.at;
  auto word = [&] {
    uint32_t v = 0;
    r.U32(pos, &v);
    return v;
  };
  for (uint32_t k = 0; k < m.nodes; ++k) {
    while (!open.empty() && open.back().left == 0) {
      scope.resize(open.back().scope);
      open.pop_back();
    }
    xmlNodePtr parent = open.empty() ? reinterpret_cast<xmlNodePtr>(doc) : open.back().node;
    if (!open.empty()) open.back().left--;
    uint8_t type = 0;
    if (!r.U8(pos, &type)) return fail();
    const uint32_t line = word();
    xmlNodePtr n = nullptr;
    uint32_t name = kNoString, prefix = kNoString, ns_count = 0;
    size_t ns_at = 0;
    switch (type) {
      case XML_ELEMENT_NODE:
        name = word();
        prefix = word();
        ns_count = word();
        ns_at = pos;
        pos += size_t{ns_count} * 8;
        n = xmlNewDocNode(doc, nullptr, BAD_CAST image.Text(name), nullptr);
        break;
      case XML_TEXT_NODE:
        n = xmlNewDocText(doc, BAD_CAST image.Text(word()));
        break;
      case XML_COMMENT_NODE:
        n = xmlNewDocComment(doc, BAD_CAST image.Text(word()));
        break;
      case XML_PI_NODE: {
        const uint32_t target = word();
        n = xmlNewDocPI(doc, BAD_CAST image.Text(target), BAD_CAST image.Text(word()));
        break;
      }
      default:
        break;
    }
    if (n == nullptr) return fail();
    n->line = static_cast<unsigned short>(line > 65535 ? 65535 : line);
    if (xmlAddChild(parent, n) != n) {  // text merged into its neighbour
      if (type != XML_TEXT_NODE) return fail();
      continue;
    }
    if (type != XML_ELEMENT_NODE) continue;
    const size_t outer = scope.size();
    for (uint32_t i = 0; i < ns_count; ++i) {
      size_t at = ns_at + size_t{i} * 8;
      uint32_t p = 0, u = 0;
      r.U32(at, &p);
      r.U32(at, &u);
      xmlNsPtr ns = xmlNewNs(n, BAD_CAST image.Text(u), BAD_CAST image.Text(p));
      if (ns == nullptr) return fail();
      // xmlns="" takes the default namespace away.
      scope.push_back(InScope{p, p == kNoString && ns->href[0] == 0 ? nullptr : ns});
    }
    xmlNsPtr ns = ns_for(n, prefix);
    if (ns == nullptr && prefix != kNoString) return fail();  // a prefix nothing declares
    xmlSetNs(n, ns);
    const uint32_t attr_count = word();
    for (uint32_t i = 0; i < attr_count; ++i) {
      const uint32_t aname = word(), aprefix = word(), value = word();
      xmlNsPtr ans = nullptr;
      if (aprefix != kNoString && (ans = ns_for(n, aprefix)) == nullptr) return fail();
      if (xmlNewNsProp(n, ans, BAD_CAST image.Text(aname), BAD_CAST image.Text(value)) == nullptr) return fail();
    }
    const uint32_t children = word();
    if (children != 0) open.push_back(Open{n, children, outer});
    else scope.resize(outer);
  }
  return doc;
}

void StoreXPath(StyleImage* image, const xmlChar* expr, int flags, xmlXPathCompExprPtr comp) {
  const CompExpr* c = reinterpret_cast<const CompExpr*>(comp);
  if (comp == nullptr || expr == nullptr || c->nbStep == 0 || c->stream != nullptr || c->last < 0) return;
  StoredXPath x;
  x.expr = image->Intern(reinterpret_cast<const char*>(expr));
  x.flags = flags;
  x.last = c->last;
  x.steps = TakeSteps(c, [&](const char* s) { return image->Intern(s); });
  image->xpaths.push_back(std::move(x));
}

xmlXPathCompExprPtr SupplyXPath(const LoadedImage& image, const LoadedXPath& x, xmlDictPtr dict) {
  return BuildComp(Reader(image.base, image.size), StepForm::kCompact, x.at, x.steps, x.last,
                   [&](uint32_t idx) { return image.Text(idx); }, dict, nullptr);
}

std::string EncodeStylesheet(const StyleImage& image) {
  std::string body;
  Put32(body, static_cast<uint32_t>(image.modules.size()));
  for (const Module& m : image.modules) {
    Put32(body, m.uri_string);
    Put32(body, static_cast<uint32_t>(m.nodes.size()));
    for (const TreeNode& t : m.nodes) {
      body += static_cast<char>(t.type);
      Put32(body, t.line);
      switch (t.type) {
        case XML_ELEMENT_NODE:
          Put32(body, t.name);
          Put32(body, t.prefix);
          Put32(body, t.ns_count);
          for (uint32_t i = 0; i < t.ns_count; ++i) {
            Put32(body, m.ns[t.first_ns + i].prefix);
            Put32(body, m.ns[t.first_ns + i].uri);
          }
          Put32(body, t.attr_count);
          for (uint32_t i = 0; i < t.attr_count; ++i) {
            const TreeAttr& a = m.attrs[t.first_attr + i];
            Put32(body, a.name);
            Put32(body, a.prefix);
            Put32(body, a.value);
          }
          Put32(body, t.children);
          break;
        case XML_PI_NODE:
          Put32(body, t.name);
          Put32(body, t.content);
          break;
        default:
          Put32(body, t.content);
          break;
      }
    }
  }
  Put32(body, static_cast<uint32_t>(image.xpaths.size()));
  for (const StoredXPath& x : image.xpaths) {
    Put32(body, x.expr);
    Put32(body, static_cast<uint32_t>(x.flags));
    PutSteps(StepForm::kCompact, x.last, x.steps, body);
  }
  return Assemble(kKindStylesheet, image.flags, image.strings, body);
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
  if (k != kKindStylesheet && k != kKindXPath) return XMLERR_BYTECODE;
  if (version != (k == kKindStylesheet ? kImageVersion : kBytecodeVersion)) return XMLERR_BYTECODE;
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
  std::vector<uint32_t> strings;
  if (!ReadStrings(r, &strings)) return XMLERR_BYTECODE;
  auto text = [&](uint32_t idx) { return reinterpret_cast<const char*>(bc) + strings[idx]; };
  StringUse use(bc, strings, false, len);
  size_t pos = 32;
  uint32_t body = 0;
  r.U32(pos, &body);
  pos = body;
  uint32_t source = 0, nns = 0;
  if (!r.U32(pos, &source) || !use.Take(source, false)) return XMLERR_BYTECODE;
  if (!r.U32(pos, &nns) || nns > (len - pos) / 8) return XMLERR_BYTECODE;
  out->source = text(source);
  out->ns.clear();
  for (uint32_t i = 0; i < nns; ++i) {
    uint32_t p = 0, u = 0;
    r.U32(pos, &p);
    r.U32(pos, &u);
    if (!use.Take(p, false) || !use.Take(u, false)) return XMLERR_BYTECODE;
    out->ns.emplace_back(text(p), text(u));
  }
  StepScratch scratch;
  int32_t last = 0;
  uint32_t nsteps = 0;
  size_t at = 0;
  if (!ReadSteps(r, StepForm::kFixed, pos, true, use, scratch, &last, &nsteps, &at)) return XMLERR_BYTECODE;
  out->comp = BuildComp(r, StepForm::kFixed, at, nsteps, last, text, nullptr, out->source.c_str());
  return out->comp != nullptr ? XMLERR_OK : XMLERR_NO_MEMORY;
}

XmlStatus DecodeStylesheet(const unsigned char* bc, size_t len, LoadedImage* image) {
  uint16_t kind = 0;
  XmlStatus st = CheckHeader(bc, len, &kind, &image->flags);
  if (st != XMLERR_OK) return st;
  if (kind != kKindStylesheet) return XMLERR_BYTECODE_KIND;
  image->base = bc;
  image->size = len;
  Reader r(bc, len);
  if (!ReadStrings(r, &image->strings)) return XMLERR_BYTECODE;
  const std::vector<uint32_t>& strings = image->strings;
  auto nonempty = [&](uint32_t idx) { return StringLength(bc, strings[idx]) != 0; };
  StringUse use(bc, strings, true, len);
  size_t pos = 32;
  uint32_t body = 0, count = 0;
  r.U32(pos, &body);
  pos = body;
  if (!r.U32(pos, &count) || count == 0 || count > kMaxModules || count > (len - pos) / 8) return XMLERR_BYTECODE;
  image->modules.assign(count, LoadedModule{});
  // Children counts must add up: `open` holds, per open element, the
  // children still to come; the top level holds one element.
  std::vector<uint32_t> open;
  for (LoadedModule& m : image->modules) {
    uint32_t uri = 0, nnodes = 0;
    if (!r.U32(pos, &uri) || !use.Take(uri, false) || !r.U32(pos, &nnodes)) return XMLERR_BYTECODE;
    if (nnodes == 0 || nnodes > (len - pos) / 9) return XMLERR_BYTECODE;  // a node takes 9 bytes at least
    m.uri = image->Text(uri);
    m.at = pos;
    m.nodes = nnodes;
    open.clear();
    uint32_t roots = 0;
    for (uint32_t i = 0; i < nnodes; ++i) {
      while (!open.empty() && open.back() == 0) open.pop_back();
      uint8_t type = 0;
      uint32_t line = 0, name = 0, prefix = 0, content = 0, children = 0, n = 0;
      if (!r.U8(pos, &type) || !r.U32(pos, &line)) return XMLERR_BYTECODE;
      bool ok = true;
      switch (type) {
        case XML_ELEMENT_NODE:
          ok = r.U32(pos, &name) && use.Take(name, false) && nonempty(name) && r.U32(pos, &prefix) &&
               use.Take(prefix, true) && r.U32(pos, &n) && n <= (len - pos) / 8;
          for (uint32_t k = 0; ok && k < n; ++k) {
            uint32_t p = 0, u = 0;
            ok = r.U32(pos, &p) && use.Take(p, true) && r.U32(pos, &u) && use.Take(u, false);
          }
          ok = ok && r.U32(pos, &n) && n <= (len - pos) / 12;
          for (uint32_t k = 0; ok && k < n; ++k) {
            uint32_t an = 0, ap = 0, av = 0;
            ok = r.U32(pos, &an) && use.Take(an, false) && nonempty(an) && r.U32(pos, &ap) && use.Take(ap, true) &&
                 r.U32(pos, &av) && use.Take(av, false);
          }
          ok = ok && r.U32(pos, &children) && children <= nnodes - i - 1;
          break;
        case XML_PI_NODE:
          ok = r.U32(pos, &name) && use.Take(name, false) && nonempty(name) && r.U32(pos, &content) &&
               use.Take(content, true);
          break;
        case XML_TEXT_NODE:
          ok = !open.empty() && r.U32(pos, &content) && use.Take(content, false);
          break;
        case XML_COMMENT_NODE:
          ok = r.U32(pos, &content) && use.Take(content, false);
          break;
        default:
          ok = false;
          break;
      }
      if (!ok) return XMLERR_BYTECODE;
      if (open.empty()) {
        if (type == XML_ELEMENT_NODE && ++roots > 1) return XMLERR_BYTECODE;
      } else {
        open.back()--;
      }
      if (type == XML_ELEMENT_NODE && children != 0) {
        if (open.size() >= kMaxTreeDepth) return XMLERR_BYTECODE;
        open.push_back(children);
      }
    }
    while (!open.empty() && open.back() == 0) open.pop_back();
    if (!open.empty() || roots != 1) return XMLERR_BYTECODE;
  }
  uint32_t nx = 0;
  if (!r.U32(pos, &nx) || nx > (len - pos) / (16 + kMinCompactStep)) return XMLERR_BYTECODE;
  image->xpaths.assign(nx, LoadedXPath{});
  StepScratch scratch;
  for (LoadedXPath& x : image->xpaths) {
    uint32_t flags = 0;
    if (!r.U32(pos, &x.expr) || !use.Take(x.expr, false) || !r.U32(pos, &flags)) return XMLERR_BYTECODE;
    x.flags = static_cast<int32_t>(flags);
    if (!ReadSteps(r, StepForm::kCompact, pos, false, use, scratch, &x.last, &x.steps, &x.at)) return XMLERR_BYTECODE;
    // A program compiled where variables are not allowed (xsl:key match
    // and use) holds no variable reference: libxslt's compiler refuses
    // one there, and a program supplied in its place must not bring one.
    if ((flags & XML_XPATH_NOVAR) != 0) {
      for (uint32_t i = 0; i < x.steps; ++i) {
        if (scratch.raw[i].op == OP_VARIABLE) return XMLERR_BYTECODE;
      }
    }
  }
  return pos == len ? XMLERR_OK : XMLERR_BYTECODE;
}

}  // namespace drxxml
