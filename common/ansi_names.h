// Text between the ANSI code page the programs run in, UTF-16 (the wide
// calls) and UTF-8 (what libraries and some files take); and the names the
// ANSI calls cannot carry.
//
// A name with a character outside the ANSI code page reaches an ANSI call
// (FindFirstFileA, GetFinalPathNameByHandleA, GetModuleFileNameA ...) as
// '?' in that character's place. No file name can hold '?', and in a
// pattern it is a wildcard: such a name must be reported and skipped, never
// opened or searched for. The wide calls carry every name.
#pragma once

#include <string>
#include <string_view>

namespace common {

// ANSI code page -> UTF-16. Every ANSI byte string converts.
std::wstring WideFromAnsi(std::string_view text);
// UTF-16 -> ANSI code page, '?' for what the code page cannot hold (as the
// ANSI calls give it). For text to show; a name to use goes through ExactAnsi.
std::string AnsiFromWide(std::wstring_view text);
// UTF-16 -> ANSI code page, true only when every character converts as it
// is (no default character, no best-fit look-alike such as 'a' for 'ä' in a
// code page without it). On false, *out holds the lossy form for messages.
bool ExactAnsi(std::wstring_view text, std::string* out);

// UTF-8 <-> UTF-16. Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// ANSI code page <-> UTF-8.
std::string Utf8FromAnsi(std::string_view text);
// '?' for what the code page cannot hold.
std::string AnsiFromUtf8(std::string_view text);

// True when a name that an ANSI call handed back lost characters it could
// not convert (it holds '?', which no Windows file name can hold; in the
// double-byte code pages '?' is never part of a two-byte character). The
// prefix of an extended path (\\?\) does not count.
bool IsLostName(std::string_view name_from_ansi_call);

}  // namespace common
