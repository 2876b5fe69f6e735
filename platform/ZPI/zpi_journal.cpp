// The server's journal: one line per request or outcome, appended to
// <root>\journal.log with a single write, so that lines from several
// processes never interleave.
#include <windows.h>

#include <cstdio>

#include "zpi_server.h"

namespace drxsrv {
namespace {

std::string ProgramName() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return "?";
  std::string s(path, n);
  size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

std::string JournalPath() {
  std::string root = StateRoot();
  return root.empty() ? root : root + "\\journal.log";
}

}  // namespace

std::string StateRoot() {
  char given[MAX_PATH], full[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("DRXCLIENT_SERVER_DIR", given, sizeof given);
  if (n == 0 || n >= sizeof given) return std::string();
  // A relative setting ("srv", ".", or "Z:" and "Z:srv", which name the
  // current directory of drive Z) is taken from the current directory as
  // the file system takes it; joined as it stands, "Z:" + "\\db1" would
  // be the drive's root instead.
  n = GetFullPathNameA(given, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return std::string();
  std::string r(full, n);
  while (!r.empty() && (r.back() == '\\' || r.back() == '/')) r.pop_back();
  return r;
}

Outcome ServerError(int32_t code, const std::string& what) {
  char head[32];
  snprintf(head, sizeof head, "DRX-%05d: ", (int)code);
  return Outcome::Fail(code, head + what + "\n");
}

Outcome ClientError(int32_t code, const std::string& what) {
  char head[32];
  snprintf(head, sizeof head, "ZPI-%05d: ", (int)code);
  return Outcome::Fail(code, head + what + "\n");
}

std::string QuoteText(const std::string& text) {
  std::string q = "\"";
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

std::string Sha256Hex(const std::string& bytes) {
  // bcrypt is taken at run time so that the library needs no import of it.
  typedef LONG(WINAPI * OpenFn)(void**, LPCWSTR, LPCWSTR, ULONG);
  typedef LONG(WINAPI * HashFn)(void*, PUCHAR, ULONG, PUCHAR, ULONG, PUCHAR, ULONG);
  typedef LONG(WINAPI * CloseFn)(void*, ULONG);
  static HMODULE lib = LoadLibraryExA("bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (lib == nullptr) return std::string();
  auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(lib, "BCryptOpenAlgorithmProvider")));
  auto hash = reinterpret_cast<HashFn>(reinterpret_cast<void*>(GetProcAddress(lib, "BCryptHash")));
  auto close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(lib, "BCryptCloseAlgorithmProvider")));
  if (!open || !hash || !close) return std::string();
  void* alg = nullptr;
  if (open(&alg, L"SHA256", nullptr, 0) != 0) return std::string();
  unsigned char digest[32];
  LONG st = hash(alg, nullptr, 0, (PUCHAR)bytes.data(), (ULONG)bytes.size(), digest, sizeof digest);
  close(alg, 0);
  if (st != 0) return std::string();
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

JournalLine::JournalLine(const char* event) : line_(event) {
  Num("pid", GetCurrentProcessId());
  Add("program", ProgramName());
}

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

JournalLine& JournalLine::Result(const Outcome& o) {
  if (o.rc == -1) return Add("result", "error").Num("code", (uint32_t)o.code);
  return Add("result", o.rc == 1 ? "info" : "ok");
}

void JournalLine::Write() {
  std::string path = JournalPath();
  if (path.empty()) return;
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = line_ + "\n";
  DWORD wrote = 0;
  WriteFile(h, text.data(), (DWORD)text.size(), &wrote, nullptr);
  CloseHandle(h);
}

}  // namespace drxsrv
