// The server's journal: one line per request or outcome, appended to
// <root>\journal.log with a single write, so that lines from several
// processes never interleave.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/full_path.h"
#include "common/handle.h"
#include "zpi_server.h"

namespace drxsrv {
namespace {

// Returns the executable's file name without its directory, or "?" when the module path cannot be
// read or does not fit MAX_PATH.
std::string ProgramName() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return "?";
  std::string s(path, n);
  size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Empty when no state root is configured, which makes JournalLine::Write skip the line.
std::string JournalPath() {
  std::string root = StateRoot();
  return root.empty() ? root : root + "\\journal.log";
}

}  // namespace

// Returns the absolute form of DRXCLIENT_SERVER_DIR without trailing separators, or an empty
// string when the variable is unset or too long, or cannot be made absolute within MAX_PATH - 1.
// Every caller treats empty as "no server configured".
std::string StateRoot() {
  char given[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("DRXCLIENT_SERVER_DIR", given, sizeof given);
  if (n == 0 || n >= sizeof given) return std::string();
  // A relative setting ("srv", ".", or "Z:" and "Z:srv", which name the
  // current directory of drive Z) is taken from the current directory as
  // the file system takes it; joined as it stands, "Z:" + "\\db1" would
  // be the drive's root instead.
  std::string full;
  if (common::MakeAbsolute(std::string(given, n), &full, MAX_PATH - 1) != common::PathStatus::kOk) return std::string();
  while (!full.empty() && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  return full;
}

// Prefixes the text with the code in five digits and ends it with a newline; code 31004 with
// "invalid user name or password" gives "DRX-31004: invalid user name or password\n".
Outcome ServerError(int32_t code, const std::string& what) {
  char head[32];
  snprintf(head, sizeof head, "DRX-%05d: ", (int)code);
  return Outcome::Fail(code, head + what + "\n");
}

// Same shape as ServerError with the ZPI- prefix, used for errors found before any database is
// reached, such as 21013.
Outcome ClientError(int32_t code, const std::string& what) {
  char head[32];
  snprintf(head, sizeof head, "ZPI-%05d: ", (int)code);
  return Outcome::Fail(code, head + what + "\n");
}

// Wraps text in double quotes and escapes it so a journal value stays on one line and holds no raw
// tab, the field separator: quote and backslash get a backslash, newline, CR and tab their usual
// escapes, and every other byte below 0x20 or from 0x7F up becomes \xHH, so byte 0xE9 becomes
// \xE9.
std::string QuoteText(const std::string& text) {
  std::string q = "\"";
  // Iterating as unsigned char makes bytes above 0x7F compare as large values, not negative ones,
  // in the range test below.
  for (unsigned char c : text) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char esc[8];
          snprintf(esc, sizeof esc, "\\x%02X", c);
          q += esc;
        } else {
          q += (char)c;
        }
    }
  }
  return q + "\"";
}

// SHA-256 (FIPS 180-4), computed here rather than by the system's
// hashing: its state, which holds the last block of the input, is ours to
// wipe, and the input may be a salted password.
namespace {

// Streaming state: h holds the eight chaining words, block the partial 64-byte block with used
// bytes filled, total the input byte count for the length suffix, and w the message schedule, kept
// as a member so wiping the struct clears it too.
struct Sha256 {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block[64];
  size_t used = 0;
  uint64_t total = 0;
  uint32_t w[64];

  // Every caller passes n between 2 and 25, so the shift 32 - n never reaches 32.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress() {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    // The block is read as sixteen big-endian words.
    for (int i = 0; i < 16; i++)
      w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 | (uint32_t)block[4 * i + 2] << 8 |
             block[4 * i + 3];
    for (int i = 16; i < 64; i++) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; i++) {
      uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }

  // Buffers input and compresses each time 64 bytes have gathered; 100 bytes from an empty state
  // compress one block and leave used at 36.
  void Update(const unsigned char* p, size_t n) {
    total += n;
    while (n > 0) {
      size_t take = std::min(n, sizeof block - used);
      memcpy(block + used, p, take);
      used += take;
      p += take;
      n -= take;
      if (used == sizeof block) {
        Compress();
        used = 0;
      }
    }
  }

  // Appends 0x80, zeros until 56 bytes of the block are used, then the bit length big-endian,
  // which fills the block exactly and triggers the last Compress. With 60 bytes already buffered
  // the zeros run through one block boundary before reaching 56 again. bits is taken before
  // padding because Update keeps adding to total. Call once, after the last Update.
  void Finish(unsigned char digest[32]) {
    const uint64_t bits = total * 8;
    const unsigned char one = 0x80, zero = 0;
    Update(&one, 1);
    while (used != 56) Update(&zero, 1);
    unsigned char length[8];
    for (int i = 0; i < 8; i++) length[i] = (unsigned char)(bits >> (56 - 8 * i));
    Update(length, 8);
    // The digest is the eight words written big-endian.
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 4; j++) digest[4 * i + j] = (unsigned char)(h[i] >> (24 - 8 * j));
  }
};

}  // namespace

// Returns the lowercase 64-character hex digest; the state, which still holds the input's last
// block, is zeroed before the digest is formatted.
std::string Sha256Hex(const std::string& bytes) {
  Sha256 state;
  unsigned char digest[32];
  state.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  state.Finish(digest);
  SecureZeroMemory(&state, sizeof state);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// Every line starts with the event name, then the pid and program fields.
JournalLine::JournalLine(const char* event) : line_(event) {
  Num("pid", GetCurrentProcessId());
  Add("program", ProgramName());
}

// Fields are tab-separated key=value pairs; value goes in unescaped, so text that may hold tabs or
// newlines must come through Text instead.
JournalLine& JournalLine::Add(const std::string& key, const std::string& value) {
  line_ += '\t';
  line_ += key;
  line_ += '=';
  line_ += value;
  return *this;
}

JournalLine& JournalLine::Text(const std::string& key, const std::string& text) {
  return Add(key, QuoteText(text));
}

JournalLine& JournalLine::Num(const std::string& key, uint64_t n) {
  return Add(key, std::to_string(n));
}

// rc -1 records the error code as well; rc 1 is success with information, such as Logon's expiry
// warning, and any other rc is written as ok.
JournalLine& JournalLine::Result(const Outcome& o) {
  if (o.rc == -1) return Add("result", "error").Num("code", (uint32_t)o.code);
  return Add("result", o.rc == 1 ? "info" : "ok");
}

// The handle is opened with FILE_APPEND_DATA only, so each WriteFile lands at the current end of
// file. A failed open or write is ignored: journaling never changes the outcome being recorded.
void JournalLine::Write() {
  std::string path = JournalPath();
  if (path.empty()) return;
  common::Handle h(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return;
  std::string text = line_ + "\n";
  DWORD wrote = 0;
  WriteFile(h.get(), text.data(), (DWORD)text.size(), &wrote, nullptr);
}

}  // namespace drxsrv
