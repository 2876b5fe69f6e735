// Byte code made by hand for the machine's tests: resealing a changed
// file, and XPath step programs that the compiler would never write.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xmltest {

inline uint32_t Crc32(const std::string& s, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < s.size(); ++i) {
    c ^= static_cast<unsigned char>(s[i]);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

inline uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}
inline void Put32(std::string& s, size_t at, uint32_t v) { memcpy(&s[at], &v, 4); }
// Keeps the header's length and checksum right after a crafted change.
inline std::string Reseal(std::string s) {
  Put32(s, 12, static_cast<uint32_t>(s.size()));
  Put32(s, 20, Crc32(s, 24));
  return s;
}

// An XPath step program in the machine's byte-code layout.
class XPathProgram {
 public:
  enum Op { AND = 1, OR, EQUAL, CMP, PLUS, MULT, UNION, ROOT, NODE, COLLECT, VALUE, VARIABLE, FUNCTION, ARG, PREDICATE };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  XPathProgram() { strings_.push_back("crafted"); }  // the source text
  int Step(int op, int ch1 = -1, int ch2 = -1, int value = 0, int value2 = 0, int value3 = 0, int kind = 0,
           uint64_t payload = 0, uint32_t second = kNone) {
    std::string s(36, '\0');
    s[0] = static_cast<char>(op);
    s[1] = static_cast<char>(kind);
    int32_t fields[] = {ch1, ch2, value, value2, value3};
    memcpy(&s[4], fields, sizeof fields);
    memcpy(&s[24], &payload, 8);
    memcpy(&s[32], &second, 4);
    steps_ += s;
    return count_++;
  }
  int Number(double v, int before) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    return Step(VALUE, before, -1, 3, 0, 0, 2, bits);
  }
  int True() { return Step(VALUE, -1, -1, 2, 0, 0, 4, 1); }
  int Function(const std::string& name, int args, int nargs) {
    strings_.push_back(name);
    return Step(FUNCTION, args, -1, nargs, 0, 0, 1, strings_.size() - 1);
  }
  // self::node() (ch1 the context, ch2 the predicates or -1).
  int Self(int predicates) { return Step(COLLECT, Step(NODE), predicates, 13, 1, 0, 1, kNone); }
  // descendant-or-self::node() of the context.
  int Descendants() { return Step(COLLECT, Step(NODE), -1, 6, 1, 0, 1, kNone); }

  std::string Code(int last) const {
    std::string table;
    for (const std::string& s : strings_) {
      std::string len(4, '\0');
      Put32(len, 0, static_cast<uint32_t>(s.size()));
      table += len + s + '\0';
    }
    std::string out("DRXSTVM\0", 8);
    out += std::string(32, '\0');
    out[8] = 2;   // version
    out[10] = 2;  // XPath
    Put32(out, 24, 40);
    Put32(out, 28, static_cast<uint32_t>(strings_.size()));
    Put32(out, 36, 20914);
    out += table;
    Put32(out, 32, static_cast<uint32_t>(out.size()));
    std::string body(16, '\0');
    Put32(body, 8, static_cast<uint32_t>(last));
    Put32(body, 12, static_cast<uint32_t>(count_));
    return Reseal(out + body + steps_);
  }

 private:
  std::vector<std::string> strings_;
  std::string steps_;
  int count_ = 0;
};

// Programs of the shapes the loader bounds.
inline std::string NestedPredicates(int depth) {  // self::node()[self::node()[...]]
  XPathProgram p;
  int inner = p.Step(XPathProgram::NODE);
  for (int i = 0; i < depth; ++i) inner = p.Self(p.Step(XPathProgram::PREDICATE, -1, inner));
  return p.Code(inner);
}
inline std::string NestedArguments(int depth) {  // boolean(boolean(...(true())))
  XPathProgram p;
  int inner = p.True();
  for (int i = 0; i < depth; ++i) inner = p.Function("boolean", p.Step(XPathProgram::ARG, -1, inner), 1);
  return p.Code(inner);
}
// 1+1+...+1 as the compiler lays it out; inside `nesting` predicates.
inline std::string FlatSum(int terms, int nesting = 0) {
  XPathProgram p;
  int sum = p.Number(1, -1);
  for (int i = 1; i < terms; ++i) sum = p.Step(XPathProgram::PLUS, sum, p.Number(1, sum), 1);
  for (int i = 0; i < nesting; ++i) sum = p.Self(p.Step(XPathProgram::PREDICATE, -1, sum));
  return p.Code(sum);
}
// A union of a step with itself, `levels` times over: 2^levels walks.
inline std::string SharedSteps(int levels) {
  XPathProgram p;
  int s = p.Descendants();
  for (int i = 0; i < levels; ++i) s = p.Step(XPathProgram::UNION, s, s);
  return p.Code(s);
}

}  // namespace xmltest
