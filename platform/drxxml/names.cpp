// Which file or place a name given to the library means (see names.h).
#include "names.h"

#include <windows.h>

#include <cstring>

#include <libxml/uri.h>
#include <libxml/xmlmemory.h>

#include "common/ansi_names.h"
#include "common/full_path.h"
#include "drxxml.h"

namespace drxxml {

namespace {

// UTF-8 as wide characters; empty when the bytes are not UTF-8.
std::wstring StrictlyFromUtf8(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::wstring FromAnsi(const char* s) { return s != nullptr ? common::WideFromAnsi(s) : std::wstring(); }
std::string Utf8(const std::wstring& w) { return common::Utf8FromWide(w); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A path segment's bytes, escaped but for unreserved characters and '/'.
std::string EscapedPath(const std::string& utf8) {
  xmlChar* e = xmlURIEscapeStr(BAD_CAST utf8.c_str(), BAD_CAST "/");
  if (e == nullptr) return utf8;
  std::string out = reinterpret_cast<const char*>(e);
  xmlFree(e);
  return out;
}

// What cannot stand in a URI escaped as UTF-8 (RFC 3987's mapping);
// everything else, '%' included, as it is.
std::string EscapedUriChars(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F || strchr("\"<>\\^`{|}", c) != nullptr) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The URI of a path given as wide characters. `uri_chars`: the path is a
// URI with a drive letter for its scheme, whose escapes are kept.
std::string WidePathUri(std::wstring w, bool uri_chars = false) {
  if (w.compare(0, 8, L"\\\\?\\UNC\\") == 0) w = L"\\\\" + w.substr(8);
  else if (w.compare(0, 4, L"\\\\?\\") == 0) w.erase(0, 4);
  if (w.empty()) return std::string();
  const bool unc = w.size() >= 2 && IsSeparator(w[0]) && IsSeparator(w[1]);
  const bool drive = w.size() >= 2 && w[0] < 0x80 && IsAsciiLetter(w[0]) && w[1] == L':';
  const bool rooted = IsSeparator(w[0]);
  if (!unc && (drive || rooted)) {
    // Drive-relative and rooted paths name the place the system resolves
    // them to.
    std::wstring full;
    if (common::MakeAbsolute(w, &full) == common::PathStatus::kOk) w = full;
  }
  for (wchar_t& c : w) {
    if (c == L'\\') c = L'/';
  }
  const std::string u = Utf8(w);
  auto escaped = [&](const std::string& part) { return uri_chars ? EscapedUriChars(part) : EscapedPath(part); };
  if (unc) return "//" + escaped(u.substr(2));
  if (u.size() >= 2 && IsAsciiLetter(static_cast<unsigned char>(u[0])) && u[1] == ':')
    return "file:///" + u.substr(0, 2) + escaped(u.substr(2));
  // A relative path: a relative reference, resolved as the path is.
  return escaped(u);
}

// A name that means a Windows path wherever a URI is taken.
bool IsWindowsPath(const char* name) {
  if (strchr(name, '\\') != nullptr) return true;
  return IsAsciiLetter(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; any other '%' kept as it is.
std::string Unescaped(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = 0, lo = 0;
    if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 && (lo = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The length of the scheme at the start of `u` (letters, digits, '+',
// '-', '.' before the first ':', a letter first); 0 when there is none.
size_t SchemeLength(const std::string& u) {
  size_t colon = u.find(':');
  if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(static_cast<unsigned char>(u[0]))) return 0;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(u[i]);
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
  }
  return colon;
}

// The file bytes of a URI name, as the wide call takes them.
std::wstring FileChars(const std::string& bytes) {
  std::wstring w = StrictlyFromUtf8(bytes);
  return w.empty() ? FromAnsi(bytes.c_str()) : w;
}

// The local file a URI names; false for other schemes.
bool UriLocalFile(const std::string& u, std::wstring* out) {
  const size_t scheme = SchemeLength(u);
  std::string path;
  if (scheme == 1) {
    // A one-letter scheme is a drive letter: the whole name, unescaped.
    path = Unescaped(u.substr(0, u.find_first_of("?#")));
  } else {
    if (scheme > 0 && _stricmp(u.substr(0, scheme).c_str(), "file") != 0) return false;  // not a local file
    std::string rest = scheme > 0 ? u.substr(scheme + 1) : u;
    std::string server;
    if (rest.compare(0, 2, "//") == 0) {
      size_t slash = rest.find('/', 2);
      server = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    // The path ends at a query or a fragment.
    path = Unescaped(rest.substr(0, rest.find_first_of("?#")));
    if (scheme > 0 && path.size() >= 3 && path[0] == '/' && IsAsciiLetter(static_cast<unsigned char>(path[1])) &&
        path[2] == ':')
      path.erase(0, 1);
    if (!server.empty() && _stricmp(server.c_str(), "localhost") != 0) path = "//" + server + path;  // a share
  }
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  *out = FileChars(path);
  return !out->empty();
}

// The path in the form the wide calls take past MAX_PATH characters.
std::wstring LongForm(const std::wstring& path) {
  if (path.size() < MAX_PATH - 12) return path;
  std::wstring extended = common::ExtendedPath(path);
  return extended.empty() ? path : extended;
}

}  // namespace

std::string PathUri(const char* path) {
  if (path == nullptr) return std::string();
  return WidePathUri(FromAnsi(path));
}

std::string NameUri(const char* name) {
  if (name == nullptr || *name == 0) return std::string();
  // A path with backslashes names its characters as they are; a drive
  // letter with forward slashes is a URI whose scheme is the drive.
  if (strchr(name, '\\') != nullptr) return PathUri(name);
  if (IsWindowsPath(name)) return WidePathUri(FromAnsi(name), true);
  return EscapedUriChars(Utf8(FromAnsi(name)));
}

std::string WorkingDirectoryUri() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::string();
  std::wstring cwd(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, &cwd[0]);
  if (got == 0 || got >= n) return std::string();
  cwd.resize(got);
  if (!IsSeparator(cwd.back())) cwd += L'\\';
  return WidePathUri(cwd);
}

std::string AnchoredUri(const std::string& uri) {
  if (uri.empty()) return uri;
  xmlURIPtr parsed = xmlParseURI(uri.c_str());
  if (parsed == nullptr) return uri;
  const bool relative = parsed->scheme == nullptr && parsed->server == nullptr && parsed->path != nullptr &&
                        parsed->path[0] != '/';
  xmlFreeURI(parsed);
  if (!relative) return uri;
  const std::string base = WorkingDirectoryUri();
  if (base.empty()) return uri;
  xmlChar* built = xmlBuildURI(BAD_CAST uri.c_str(), BAD_CAST base.c_str());
  if (built == nullptr) return uri;
  std::string anchored = reinterpret_cast<const char*>(built);
  xmlFree(built);
  return anchored;
}

bool LocalFile(const char* name, Name kind, std::wstring* path) {
  if (name == nullptr || *name == 0) return false;
  switch (kind) {
    case Name::Path:
      *path = FromAnsi(name);
      return !path->empty();
    case Name::Uri:
      return UriLocalFile(NameUri(name), path);
    case Name::DocumentUri:
      if (!IsWindowsPath(name)) return UriLocalFile(name, path);
      *path = FileChars(name);
      return !path->empty();
  }
  return false;
}

FILE* OpenLocal(const char* name, Name kind) {
  std::wstring path;
  if (!LocalFile(name, kind, &path)) return nullptr;
  return _wfopen(LongForm(path).c_str(), L"rb");
}

bool IsHttp(const char* name) { return name != nullptr && strncasecmp(name, "http://", 7) == 0; }

bool HttpParts(const char* text, std::string* server, int* port, std::string* path) {
  if (!IsHttp(text) || strchr(text, '\\') != nullptr || strstr(text, "%00") != nullptr) return false;
  xmlURIPtr uri = xmlParseURI(text);
  if (uri == nullptr) return false;
  bool ok = uri->server != nullptr && uri->server[0] != 0 && uri->user == nullptr;
  if (ok) {
    server->clear();
    for (const char* s = uri->server; *s != 0; ++s) *server += static_cast<char>(tolower(static_cast<unsigned char>(*s)));
    *port = uri->port > 0 ? uri->port : 80;
    *path = uri->path != nullptr && uri->path[0] != 0 ? uri->path : "/";
    // The path as the server sees it, segment by segment.
    size_t start = 0;
    while (ok && start <= path->size()) {
      size_t end = path->find('/', start);
      if (end == std::string::npos) end = path->size();
      std::string seg = path->substr(start, end - start);
      if (seg == "." || seg == "..") ok = false;
      start = end + 1;
    }
  }
  xmlFreeURI(uri);
  return ok;
}

}  // namespace drxxml

// For the drivers: the local file a URI names, by the same rule.
extern "C" size_t XmlUriFileName(const char* uri, wchar_t* buf, size_t count) {
  std::wstring path;
  if (!drxxml::LocalFile(uri, drxxml::Name::Uri, &path) || buf == nullptr || count <= path.size()) return 0;
  memcpy(buf, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return path.size();
}
