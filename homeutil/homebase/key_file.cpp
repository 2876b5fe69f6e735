#include "key_file.h"

#include <cstring>

namespace homebase {

bool KeyLine::Feed(const char* data, size_t len) {
  if (complete_) return true;
  const char* nl = static_cast<const char*>(memchr(data, '\n', len));
  if (nl != nullptr) {
    text_.append(data, static_cast<size_t>(nl - data));
    complete_ = true;
  } else {
    text_.append(data, len);
  }
  // A line end that is to come so late is not waited for.
  if (text_.size() > kMaxLine) {
    text_.resize(kMaxLine);
    too_long_ = true;
    complete_ = true;
  }
  return complete_;
}

std::string KeyLine::Key() const {
  std::string key = text_.substr(0, text_.find('\0'));
  if (!key.empty() && key.back() == '\r') key.pop_back();
  return key;
}

}  // namespace homebase
