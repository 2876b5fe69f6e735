// Encoding handlers for the Windows code pages, built on the system's
// code-page conversion and registered with libxml2 beside its own (UTF-8,
// UTF-16, ISO-8859-x, ASCII): documents may be read in them, and results
// and data texts written in them.
#include <windows.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <libxml/encoding.h>

#include "internal.h"

namespace drxxml {

namespace {

// Stateful: ISO-2022 with escape sequences, whose lines end in ASCII.
enum class Width { Single, Double, Gb18030, Stateful };

struct CodePage {
  UINT cp;
  Width width;
  const char* name;
  const char* aliases[7];
};

const CodePage kPages[] = {
    {1250, Width::Single, "windows-1250", {"cp1250", "x-cp1250"}},
    {1251, Width::Single, "windows-1251", {"cp1251", "x-cp1251"}},
    {1252, Width::Single, "windows-1252", {"cp1252", "x-cp1252"}},
    {1253, Width::Single, "windows-1253", {"cp1253"}},
    {1254, Width::Single, "windows-1254", {"cp1254"}},
    {1255, Width::Single, "windows-1255", {"cp1255"}},
    {1256, Width::Single, "windows-1256", {"cp1256"}},
    {1257, Width::Single, "windows-1257", {"cp1257"}},
    {1258, Width::Single, "windows-1258", {"cp1258"}},
    {874, Width::Single, "windows-874", {"cp874", "x-cp874"}},
    {932, Width::Double, "Shift_JIS", {"Shift-JIS", "SJIS", "MS_Kanji", "csShiftJIS", "Windows-31J", "cp932", "x-sjis"}},
    {936, Width::Double, "GBK", {"GB2312", "csGB2312", "cp936", "windows-936", "EUC-CN", "x-gbk"}},
    {949, Width::Double, "EUC-KR", {"KS_C_5601-1987", "KSC5601", "csEUCKR", "cp949", "UHC"}},
    {950, Width::Double, "Big5", {"Big-5", "csBig5", "cp950", "x-x-big5"}},
    {54936, Width::Gb18030, "GB18030", {}},
    {20932, Width::Double, "EUC-JP", {"csEUCPkdFmtJapanese", "x-euc-jp", "eucJP"}},
    {50220, Width::Stateful, "ISO-2022-JP", {"csISO2022JP", "JIS"}},
    {50221, Width::Stateful, "ISO-2022-JP-1B", {}},
    {50222, Width::Stateful, "ISO-2022-JP-SOSI", {}},
    {20866, Width::Single, "KOI8-R", {"csKOI8R", "KOI8"}},
    {21866, Width::Single, "KOI8-U", {}},
    {866, Width::Single, "IBM866", {"cp866", "866", "csIBM866"}},
    {437, Width::Single, "IBM437", {"cp437", "437", "csPC8CodePage437"}},
    {850, Width::Single, "IBM850", {"cp850", "850", "csPC850Multilingual"}},
    {852, Width::Single, "IBM852", {"cp852", "852", "csPCp852"}},
    {855, Width::Single, "IBM855", {"cp855", "855"}},
    {857, Width::Single, "IBM857", {"cp857", "857"}},
    {10000, Width::Single, "macintosh", {"mac", "csMacintosh", "x-mac-roman"}},
};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];

// A block converted at a time: wide characters never outnumber its bytes.
constexpr int kBlock = 1024;

// The size of the code-page character that starts at `in`; 0 when it
// continues past `len`.
int CharSize(const CodePage& p, const unsigned char* in, int len) {
  int size = 1;
  if (p.width == Width::Double) {
    if (IsDBCSLeadByteEx(p.cp, in[0])) size = 2;
  } else if (p.width == Width::Gb18030 && in[0] >= 0x81 && in[0] <= 0xFE) {
    // A second byte 0x30-0x39 makes a four-byte sequence.
    if (len < 2) return 0;
    size = in[1] >= 0x30 && in[1] <= 0x39 ? 4 : 2;
  }
  return size <= len ? size : 0;
}

// How many bytes at the start of `in` (at most `len`) form whole
// characters of the code page.
int WholeChars(const CodePage& p, const unsigned char* in, int len) {
  if (p.width == Width::Single) return len;
  if (p.width == Width::Stateful) {
    // Up to a line end, where the text is back in ASCII: a block that
    // ends there needs no shift state from the one before.
    int end = len;
    while (end > 0 && in[end - 1] != '\n') --end;
    return end > 0 ? end : len;
  }
  int i = 0;
  while (i < len) {
    int size = CharSize(p, in + i, len - i);
    if (size == 0) break;
    i += size;
  }
  return i;
}

// How many bytes at the start of UTF-8 `in` (at most `len`) form whole
// sequences; a malformed lead byte counts as one, for the converter to refuse.
int WholeUtf8(const unsigned char* in, int len) {
  int i = 0;
  while (i < len) {
    unsigned char b = in[i];
    int size = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + size > len) break;
    i += size;
  }
  return i;
}

int Utf8Length(unsigned char lead) { return lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

// GB18030 and the ISO-2022 pages take no flags and no default-character
// report: a loss shows in the round trip instead.
bool PlainCalls(const CodePage& p) { return p.width == Width::Gb18030 || p.width == Width::Stateful; }

// The ISO-2022 pages take no flags: they report no invalid bytes.
DWORD DecodeFlags(const CodePage& p) { return p.width == Width::Stateful ? 0 : MB_ERR_INVALID_CHARS; }

// Wide characters to code-page bytes; *lossy when a character has no
// place in the page (never a best-fit look-alike).
int ToBytes(const CodePage& p, const wchar_t* wide, int w, char* bytes, int size, BOOL* lossy) {
  *lossy = FALSE;
  if (!PlainCalls(p)) return WideCharToMultiByte(p.cp, WC_NO_BEST_FIT_CHARS, wide, w, bytes, size, nullptr, lossy);
  int n = WideCharToMultiByte(p.cp, 0, wide, w, bytes, size, nullptr, nullptr);
  if (n <= 0) return n;
  wchar_t back[1024];
  int b = MultiByteToWideChar(p.cp, 0, bytes, n, back, 1024);
  *lossy = b != w || memcmp(back, wide, static_cast<size_t>(w) * sizeof(wchar_t)) != 0;
  return n;
}

// libxml2's first call (and an empty one): nothing in, nothing out.
bool NothingToConvert(int* outlen, const unsigned char* in, int* inlen) {
  if (in != nullptr && inlen != nullptr && *inlen > 0) return false;
  *outlen = 0;
  if (inlen != nullptr) *inlen = 0;
  return true;
}

// Code-page bytes to UTF-8, libxml2's input contract: converts what fits,
// reports what it took and made; -2 at bytes the code page does not define.
int Decode(const CodePage& p, unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (NothingToConvert(outlen, in, inlen)) return 0;
  const int total = *inlen, room = *outlen;
  int used = 0, made = 0;
  wchar_t wide[kBlock];
  char utf8[4 * kBlock];
  while (used < total) {
    int take = WholeChars(p, in + used, total - used < kBlock ? total - used : kBlock);
    if (take == 0) break;  // a character continues past the input
    int w = 0, u = 0;
    for (;;) {
      w = MultiByteToWideChar(p.cp, DecodeFlags(p), reinterpret_cast<const char*>(in + used), take, wide, kBlock);
      if (w <= 0) {
        // Only the characters before the first one that does not convert.
        int good = 0;
        while (good < take) {
          int size = CharSize(p, in + used + good, take - good);
          if (size == 0 || p.width == Width::Stateful || MultiByteToWideChar(p.cp, MB_ERR_INVALID_CHARS,
                                               reinterpret_cast<const char*>(in + used + good), size, wide, kBlock) <= 0)
            break;
          good += size;
        }
        if (good == 0) {
          *inlen = used;
          *outlen = made;
          return -2;
        }
        take = good;
        continue;
      }
      u = WideCharToMultiByte(CP_UTF8, 0, wide, w, utf8, sizeof utf8, nullptr, nullptr);
      if (u <= room - made || take == 1) break;
      take = WholeChars(p, in + used, take / 2);  // too much for the room left
      if (take == 0) break;
    }
    if (take == 0 || u <= 0 || u > room - made) break;
    memcpy(out + made, utf8, static_cast<size_t>(u));
    made += u;
    used += take;
  }
  *inlen = used;
  *outlen = made;
  return made;
}

// UTF-8 to code-page bytes, libxml2's output contract: -2 at the first
// character the code page cannot hold (libxml2 writes a character
// reference for it and goes on), never a best-fit look-alike.
int Encode(const CodePage& p, unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (NothingToConvert(outlen, in, inlen)) return 0;
  const int total = *inlen, room = *outlen;
  int used = 0, made = 0;
  wchar_t wide[kBlock];
  char bytes[4 * kBlock];
  while (used < total) {
    int take = WholeUtf8(in + used, total - used < kBlock ? total - used : kBlock);
    if (take == 0) break;
    int w = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + used), take, wide,
                                kBlock);
    BOOL lossy = FALSE;
    int n = w > 0 ? ToBytes(p, wide, w, bytes, sizeof bytes, &lossy) : 0;
    if (w > 0 && n > 0 && !lossy && n <= room - made) {
      memcpy(out + made, bytes, static_cast<size_t>(n));
      made += n;
      used += take;
      continue;
    }
    // Character by character, up to the one that does not convert or fit.
    int end = used + take;
    while (used < end) {
      int size = Utf8Length(in[used]);
      if (used + size > end) size = end - used;
      w = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + used), size, wide,
                              kBlock);
      if (w <= 0) {
        *inlen = used;
        *outlen = made;
        return -2;
      }
      n = ToBytes(p, wide, w, bytes, sizeof bytes, &lossy);
      if (n <= 0 || lossy) {
        *inlen = used;
        *outlen = made;
        return -2;
      }
      if (n > room - made) {
        *inlen = used;
        *outlen = made;
        return made > 0 ? made : -1;
      }
      memcpy(out + made, bytes, static_cast<size_t>(n));
      made += n;
      used += size;
    }
  }
  *inlen = used;
  *outlen = made;
  return made;
}

// libxml2's handlers carry no context: one pair of functions per page.
template <size_t I>
int DecodePage(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Decode(kPages[I], out, outlen, in, inlen);
}
template <size_t I>
int EncodePage(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  return Encode(kPages[I], out, outlen, in, inlen);
}

struct Pair {
  xmlCharEncodingInputFunc in;
  xmlCharEncodingOutputFunc out;
};
template <size_t... I>
constexpr auto MakePairs(std::index_sequence<I...>) {
  return std::array<Pair, sizeof...(I)>{Pair{DecodePage<I>, EncodePage<I>}...};
}
const auto kPairs = MakePairs(std::make_index_sequence<kPageCount>());

}  // namespace

void RegisterCodePages() {
  for (size_t i = 0; i < kPageCount; ++i) {
    const CodePage& p = kPages[i];
    if (!IsValidCodePage(p.cp)) continue;  // the system cannot convert it
    xmlCharEncodingHandlerPtr known = xmlFindCharEncodingHandler(p.name);
    if (known != nullptr) {
      xmlCharEncCloseFunc(known);
      continue;
    }
    // Registers itself; NULL when libxml2's table is full.
    if (xmlNewCharEncodingHandler(p.name, kPairs[i].in, kPairs[i].out) == nullptr) break;
    for (const char* alias : p.aliases) {
      if (alias != nullptr) xmlAddEncodingAlias(p.name, alias);
    }
  }
}

}  // namespace drxxml

// The code page of an 8-bit encoding as the library reads its name: the
// handler libxml2 finds for it (aliases and any case), then that
// handler's page.
extern "C" unsigned XmlEncodingCodePage(const char* name) {
  using namespace drxxml;
  if (name == nullptr || *name == 0 || _stricmp(name, "UTF-8") == 0 || _stricmp(name, "UTF8") == 0) return 0;
  InitOnce();
  xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name);
  if (h == nullptr) return 0;
  const std::string found = h->name != nullptr ? h->name : "";
  xmlCharEncCloseFunc(h);
  UINT cp = 0;
  for (const CodePage& p : kPages) {
    if (_stricmp(p.name, found.c_str()) == 0) cp = p.cp;
  }
  if (_stricmp(found.c_str(), "ASCII") == 0 || _stricmp(found.c_str(), "US-ASCII") == 0) cp = 20127;
  if (_strnicmp(found.c_str(), "ISO-8859-", 9) == 0) {
    const char* digits = found.c_str() + 9;
    if (*digits != 0 && strlen(digits) <= 2 && strspn(digits, "0123456789") == strlen(digits)) cp = 28590 + atoi(digits);
  }
  return cp != 0 && IsValidCodePage(cp) ? cp : 0;
}
