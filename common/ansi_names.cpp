#include "common/ansi_names.h"

#include <windows.h>

namespace common {

namespace {

std::wstring ToWide(UINT code_page, std::string_view text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
  return w;
}

// flags and used_default as WideCharToMultiByte takes them; CP_UTF8 takes
// neither.
std::string ToBytes(UINT code_page, std::wstring_view text, DWORD flags, BOOL* used_default) {
  if (text.empty()) return std::string();
  if (code_page == CP_UTF8 || (code_page == CP_ACP && GetACP() == CP_UTF8)) {
    code_page = CP_UTF8;
    flags = 0;
    used_default = nullptr;
  }
  int n = WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              used_default);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), &s[0], n, nullptr,
                      used_default);
  return s;
}

}  // namespace

std::wstring WideFromAnsi(std::string_view text) { return ToWide(CP_ACP, text); }

std::string AnsiFromWide(std::wstring_view text) { return ToBytes(CP_ACP, text, WC_NO_BEST_FIT_CHARS, nullptr); }

bool ExactAnsi(std::wstring_view text, std::string* out) {
  BOOL used_default = FALSE;
  *out = ToBytes(CP_ACP, text, WC_NO_BEST_FIT_CHARS, &used_default);
  if (used_default) return false;
  // A code page without a default character to report (UTF-8 as the ANSI
  // code page) converts everything; the way back tells the rest.
  return ToWide(CP_ACP, *out) == text;
}

std::wstring WideFromUtf8(std::string_view text) { return ToWide(CP_UTF8, text); }

std::string Utf8FromWide(std::wstring_view text) { return ToBytes(CP_UTF8, text, 0, nullptr); }

std::string Utf8FromAnsi(std::string_view text) { return Utf8FromWide(WideFromAnsi(text)); }

std::string AnsiFromUtf8(std::string_view text) { return AnsiFromWide(WideFromUtf8(text)); }

bool IsLostName(std::string_view name_from_ansi_call) {
  std::string_view name = name_from_ansi_call;
  // The prefix of an extended path is the one '?' a path may hold.
  if (name.size() >= 4 && name[0] == '\\' && name[1] == '\\' && name[2] == '?' && name[3] == '\\') name.remove_prefix(4);
  return name.find('?') != std::string_view::npos;
}

}  // namespace common
