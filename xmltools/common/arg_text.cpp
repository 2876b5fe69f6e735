#include "arg_text.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "common/ansi_names.h"
#include "drxxml.h"

namespace xmltext {

namespace {

std::string Narrow(UINT cp, DWORD flags, const std::wstring& w, bool* lossy) {
  *lossy = false;
  if (w.empty()) return std::string();
  BOOL used_default = FALSE;
  const bool utf = cp == CP_UTF8 || cp == CP_UTF7;
  int n = WideCharToMultiByte(cp, flags, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              utf ? nullptr : &used_default);
  if (n <= 0) {
    *lossy = true;
    return std::string();
  }
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, flags, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr,
                      utf ? nullptr : &used_default);
  *lossy = used_default != FALSE;
  return s;
}

// The argument as the wide command line holds it, when that is the
// argument the runtime split off (the two splits agree); else the ANSI
// text's characters.
std::wstring WideArgument(int index, const char* ansi) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring w;
  if (wide != nullptr && index >= 0 && index < count) {
    // The system makes the ANSI command line with its best-fit look-alikes
    // ('O' for an omega), unlike a conversion of a name to use.
    bool lossy = false;
    if (Narrow(CP_ACP, 0, wide[index], &lossy) == ansi) w = wide[index];
  }
  if (wide != nullptr) LocalFree(wide);
  return w.empty() ? common::WideFromAnsi(ansi) : w;
}

// The code page of an 8-bit data encoding, as the library reads its name;
// 0 for UTF-8 and UTF-16 (texts passed in are UTF-8 then) and for names
// it does not serve.
UINT CodePageOf(const char* enc) { return XmlEncodingCodePage(enc); }

}  // namespace

bool ArgumentText(int index, const char* ansi, const char* data_encoding, std::string* out, size_t max_chars) {
  std::wstring w = WideArgument(index, ansi);
  // Characters, not bytes of some encoding: a surrogate pair is one.
  size_t end = 0;
  for (size_t chars = 0; end < w.size() && chars < max_chars; ++chars) {
    end += IS_HIGH_SURROGATE(w[end]) && end + 1 < w.size() && IS_LOW_SURROGATE(w[end + 1]) ? 2 : 1;
  }
  w.resize(end);
  UINT cp = CodePageOf(data_encoding);
  bool lossy = false;
  if (cp == 0) {
    // UTF-8 (also for a 16-bit data encoding); an 8-bit encoding the
    // system does not name keeps the bytes as they came.
    const bool utf = data_encoding == nullptr || *data_encoding == 0 || _strnicmp(data_encoding, "UTF", 3) == 0;
    *out = utf ? Narrow(CP_UTF8, 0, w, &lossy) : std::string(ansi);
    return true;
  }
  *out = Narrow(cp, WC_NO_BEST_FIT_CHARS, w, &lossy);
  return !lossy;
}

}  // namespace xmltext
