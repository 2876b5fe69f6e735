#include "sym_file_format.h"

#include <cstring>
#include <string>

namespace stackpeek {

namespace {

const char kMagic[8] = {'D', 'S', 'Y', 'M', 'A', 'M', '6', '4'};
constexpr uint64_t kLeastEntryBytes = 8 + 8 + 2;

uint64_t U64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

void Cut79(std::string* s) {
  if (s->size() > 79) s->resize(79);
}

}  // namespace

bool ReadSymLayout(const uint8_t* view, uint64_t size, SymFileLayout* out) {
  if (size < 32) return false;
  if (memcmp(view, kMagic, 8) != 0 || memcmp(view + size - 16, kMagic, 8) != 0) return false;
  SymFileLayout l;
  l.count = U64(view + 8);
  l.header_word = U64(view + 16);
  l.link_base = U64(view + size - 8);
  l.address_table = l.header_word != 0 ? 24 : 16;
  l.string_end = size - 16;
  if (l.address_table > l.string_end) return false;
  // A symbol takes its address, its name offset and a name of at least
  // one character and its terminator: a count that the file cannot hold
  // so (a sparse file of zeros, say) is refused before anything is
  // allocated for its entries.
  uint64_t room = (l.string_end - l.address_table) / kLeastEntryBytes;
  if (l.count > room) return false;
  l.name_table = l.address_table + 8 * l.count;
  l.string_area = l.name_table + 8 * l.count;
  // A name is whole when a '\0' follows it in the string area, that is
  // when it begins before the area's last one. Found once here, so that
  // checking every name does not read the rest of the area again for each.
  l.names_end = l.string_area;
  for (uint64_t at = l.string_end; at > l.string_area; --at) {
    if (view[at - 1] == 0) {
      l.names_end = at;
      break;
    }
  }
  *out = l;
  return true;
}

uint64_t SymAddress(const uint8_t* view, const SymFileLayout& layout, uint64_t i) {
  return U64(view + layout.address_table + 8 * i);
}

const char* SymRawName(const uint8_t* view, const SymFileLayout& layout, uint64_t i) {
  uint64_t offset = U64(view + layout.name_table + 8 * i);
  uint64_t area = layout.string_end - layout.string_area;
  if (offset >= area || layout.string_area + offset >= layout.names_end) return nullptr;
  return reinterpret_cast<const char*>(view + layout.string_area + offset);
}

void UndecorateName(const char* raw, char* out, size_t size) {
  std::string name(raw, strnlen(raw, 79));
  std::string result;
  if (!name.empty() && name[0] == '_') {
    result = name.substr(1, name.find('@', 1) == std::string::npos ? std::string::npos : name.find('@', 1) - 1);
  } else if (name.size() >= 2 && name[0] == '@' && name[1] == '_') {
    size_t at = name.find('@', 2);
    result = name.substr(2, at == std::string::npos ? std::string::npos : at - 2);
  } else if (!name.empty() && name[0] == '?') {
    std::string rest = name.substr(1);
    size_t end = rest.find("@@");
    if (end != std::string::npos) rest.resize(end);
    size_t start = 0;
    bool first = true;
    while (!rest.empty() && start <= rest.size()) {
      size_t at = rest.find('@', start);
      std::string part = rest.substr(start, at == std::string::npos ? std::string::npos : at - start);
      if (first) {
        result = part;
        first = false;
      } else {
        result = part + "::" + result;
      }
      Cut79(&result);
      if (at == std::string::npos) break;
      start = at + 1;
    }
  } else {
    result = name;
  }
  Cut79(&result);
  if (size == 0) return;
  size_t n = result.size() < size - 1 ? result.size() : size - 1;
  memcpy(out, result.data(), n);
  out[n] = '\0';
}

}  // namespace stackpeek
