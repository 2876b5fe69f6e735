#include "tree_copy.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <cwchar>
#include <vector>

namespace setup {

namespace {

// The longest path the wide calls take.
constexpr size_t kMaxWidePath = 32767;

std::wstring WideFromAnsi(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
  return s;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

// The length of the part of a \\?\ path that names its volume, its
// backslash included: \\?\C:\ or \\?\UNC\server\share\.
size_t RootLength(const std::wstring& p) {
  if (StartsWith(p, L"\\\\?\\UNC\\")) {
    size_t server_end = p.find(L'\\', 8);
    if (server_end == std::wstring::npos) return p.size();
    size_t share_end = p.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? p.size() : share_end + 1;
  }
  if (StartsWith(p, L"\\\\?\\") && p.size() >= 6 && p[5] == L':') return p.size() >= 7 ? 7 : 6;
  return 0;
}

void DropTrailingBackslashes(std::wstring* p) {
  size_t root = RootLength(*p);
  while (p->size() > root && p->size() > 1 && p->back() == L'\\') p->pop_back();
}

// The path as the user would read it: no \\?\ prefix, UTF-8.
std::string Shown(const std::wstring& p) {
  if (StartsWith(p, L"\\\\?\\UNC\\")) return "\\\\" + Utf8(p.substr(8));
  if (StartsWith(p, L"\\\\?\\")) return Utf8(p.substr(4));
  return Utf8(p);
}

// The full path of path in the form the wide calls take past MAX_PATH
// (\\?\C:\... or \\?\UNC\server\share\...), resolved against the current
// directory; empty when it has none.
std::wstring LongPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring full;
  if (StartsWith(path, L"\\\\?\\")) {
    full = path;
  } else {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0 || n > kMaxWidePath) return std::wstring();
    std::wstring buf(n, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), n, &buf[0], nullptr);
    if (got == 0 || got >= n) return std::wstring();
    buf.resize(got);
    if (StartsWith(buf, L"\\\\.\\")) return std::wstring();  // a device, no tree
    full = StartsWith(buf, L"\\\\") ? L"\\\\?\\UNC\\" + buf.substr(2) : L"\\\\?\\" + buf;
  }
  DropTrailingBackslashes(&full);
  return full;
}

std::wstring Child(const std::wstring& dir, const wchar_t* name) {
  std::wstring p = dir;
  if (p.empty() || p.back() != L'\\') p += L'\\';
  return p + name;
}

bool IsDots(const wchar_t* name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
  std::string s = "error " + std::to_string(error);
  return w.empty() ? s : s + ": " + Utf8(w);
}

int Fail(TreeFault* fault, const std::wstring& path, const std::string& reason) {
  if (fault) *fault = TreeFault{Shown(path), reason};
  return -1;
}

// An open handle, closed when it goes.
class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  ~FindHandle() {
    if (ok()) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The path the system resolves path to (links followed), in the \\?\ form;
// empty when it cannot be read.
std::wstring FinalPath(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring buf(1024, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= buf.size() && n <= kMaxWidePath) {
    buf.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return std::wstring();
  buf.resize(n);
  if (!StartsWith(buf, L"\\\\?\\")) buf = LongPath(buf);
  DropTrailingBackslashes(&buf);
  return buf;
}

// One spelling for every spelling of a path (another drive letter for the
// same folder, short names, links, case): the system's path of its deepest
// existing part, followed by the parts that do not exist yet.
std::wstring CanonicalPath(const std::wstring& path) {
  std::wstring head = path, tail;
  for (;;) {
    std::wstring final_path = FinalPath(head);
    if (!final_path.empty()) {
      if (tail.empty()) return final_path;
      if (final_path.back() != L'\\') final_path += L'\\';
      return final_path + tail;
    }
    size_t root = RootLength(head);
    size_t slash = head.find_last_of(L'\\');
    if (slash == std::wstring::npos || head.size() <= root || slash + 1 < root) return path;
    tail = tail.empty() ? head.substr(slash + 1) : head.substr(slash + 1) + L"\\" + tail;
    head.resize(slash + 1 == root ? root : slash);
  }
}

bool Below(const std::wstring& a, const std::wstring& b) {
  if (b.empty() || a.size() < b.size() || _wcsnicmp(a.c_str(), b.c_str(), b.size()) != 0) return false;
  return a.size() == b.size() || a[b.size()] == L'\\' || b.back() == L'\\';
}

// True when inner is outer or lies below it, under any spelling of either.
bool Inside(const std::wstring& inner, const std::wstring& outer) {
  return Below(inner, outer) || Below(CanonicalPath(inner), CanonicalPath(outer));
}

// True when the file entry name of a directory (resolved to dir_final) is a
// link to a file elsewhere: a Unix link under Wine shows as a plain file, and
// deleting it would delete what it points to.
bool LinksElsewhere(const std::wstring& dir_final, const std::wstring& path, const wchar_t* name) {
  if (dir_final.empty()) return false;
  std::wstring file_final = FinalPath(path);
  if (file_final.empty()) return false;
  return _wcsicmp(Child(dir_final, name).c_str(), file_final.c_str()) != 0;
}

// True when nobody holds the file open: then it is what a killed copy left.
bool HeldByNobody(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Copies the file from onto to through a new file beside to, put in its
// place only once it is whole: a copy that fails half way (a full disk)
// leaves the file that was there as it was, and no cut copy. The name
// beside is to + ".drxnew" (then .drxnew1 ...): one that another run holds
// open is left to it; one that nobody holds is a killed copy's and is
// replaced. from_attrs: the source's attributes (the copy takes them over).
bool CopyFileBeside(const std::wstring& from, DWORD from_attrs, const std::wstring& to, TreeFault* fault) {
  for (int n = 0; n < 10; ++n) {
    std::wstring part = to + L".drxnew" + (n ? std::to_wstring(n) : std::wstring());
    bool copied = CopyFileW(from.c_str(), part.c_str(), TRUE) != 0;
    DWORD error = copied ? 0 : GetLastError();
    if (!copied && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
      DWORD attrs = GetFileAttributesW(part.c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) || !HeldByNobody(part)) continue;
      if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(part.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
      DeleteFileW(part.c_str());
      copied = CopyFileW(from.c_str(), part.c_str(), TRUE) != 0;
      error = copied ? 0 : GetLastError();
      if (!copied && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) continue;
    }
    if (!copied) {
      DeleteFileW(part.c_str());
      Fail(fault, from, "cannot be copied to " + Shown(to) + ": " + ErrorText(error));
      return false;
    }
    if (from_attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(part.c_str(), from_attrs & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExW(part.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = GetLastError();
    DeleteFileW(part.c_str());
    Fail(fault, to, "cannot be replaced: " + ErrorText(error));
    return false;
  }
  Fail(fault, to, "cannot be copied: every name beside it is in use by another run");
  return false;
}

// Copies the file from into a directory this walk has just made: no file
// there can be lost, so the copy goes straight to its name, and a copy that
// fails half way is removed. A name taken meanwhile (another run) goes the
// way beside.
bool CopyFileInto(const std::wstring& from, DWORD from_attrs, const std::wstring& to, TreeFault* fault) {
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return CopyFileBeside(from, from_attrs, to, fault);
    DeleteFileW(to.c_str());
    Fail(fault, from, "cannot be copied to " + Shown(to) + ": " + ErrorText(error));
    return false;
  }
  if (from_attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(to.c_str(), from_attrs & ~FILE_ATTRIBUTE_READONLY);
  return true;
}

bool Kept(const std::wstring& path, const std::vector<std::wstring>& keep) {
  for (const std::wstring& k : keep) {
    if (_wcsicmp(k.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

// The breadth-first walk of both modes. Copy mode (destination given)
// copies what linked directories hold, like any other directory; delete
// mode leaves a linked directory in place and never enters it, and leaves the
// files named in keep (with their directories) in place.
int WalkTree(const std::wstring& source, const std::wstring* destination, const std::vector<std::string>& keep,
             TreeFault* fault) {
  bool copy = destination != nullptr;
  // An empty path would name the root of the current drive.
  if (source.empty()) return Fail(fault, L"", "the source path is empty");
  if (copy && destination->empty()) return Fail(fault, source, "the destination path is empty");
  const std::wstring root = LongPath(source);
  if (root.empty()) return Fail(fault, source, "names no directory");
  const std::wstring destination_root = copy ? LongPath(*destination) : std::wstring();
  if (copy && destination_root.empty()) return Fail(fault, *destination, "names no directory");
  if (copy && Inside(destination_root, root)) {
    return Fail(fault, destination_root, "lies inside the source " + Shown(root));
  }
  const std::wstring destination_path = copy ? CanonicalPath(destination_root) : std::wstring();
  // What is not there, or is no directory, has nothing to walk.
  DWORD root_attrs = GetFileAttributesW(root.c_str());
  if (root_attrs == INVALID_FILE_ATTRIBUTES || !(root_attrs & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // A root that is a link is not this tree's own: removing it under Wine
  // would remove what it points to.
  if (!copy && (root_attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  std::vector<std::wstring> kept;
  for (const std::string& k : keep) kept.push_back(LongPath(WideFromAnsi(k)));
  std::vector<std::wstring> src, dst;
  src.reserve(64);
  src.push_back(root);
  if (copy) dst.push_back(destination_root);
  // Copy mode: the slot each directory was found in, and the system's path
  // of each slot, read when a link asks for it.
  std::vector<size_t> parent(1, 0);
  std::vector<std::wstring> resolved(1);
  // Delete mode: the directories already removed (they were empty).
  std::vector<bool> removed(1, false);
  int result = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    WIN32_FIND_DATAW fd;
    FindHandle find(FindFirstFileExW(Child(src[i], L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                     nullptr, 0));
    if (!find.ok()) {
      DWORD error = GetLastError();
      // A directory with no entries at all (a drive's root) is listed.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
        if (copy) return Fail(fault, src[i], "cannot be listed: " + ErrorText(error));
        // Gone since it was found: nothing is left to delete there.
        if (error == ERROR_PATH_NOT_FOUND) continue;
        if (result == 0) Fail(fault, src[i], "cannot be listed: " + ErrorText(error));
        result = -1;
        continue;
      }
    }
    std::wstring dir_final;
    bool dir_final_read = false;
    bool fresh = false;  // copy mode: the destination directory is new
    if (copy) {
      fresh = CreateDirectoryW(dst[i].c_str(), nullptr) != 0;
      if (!fresh) {
        DWORD error = GetLastError();
        DWORD attrs = GetFileAttributesW(dst[i].c_str());
        if (error != ERROR_ALREADY_EXISTS || attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
          return Fail(fault, dst[i], "cannot be made: " + ErrorText(error));
        }
      }
    } else if (RemoveDirectoryW(src[i].c_str())) {
      removed[i] = true;
    }
    if (!find.ok()) continue;
    do {
      if (IsDots(fd.cFileName)) continue;
      std::wstring from = Child(src[i], fd.cFileName);
      if (from.size() >= kMaxWidePath) {
        if (copy) return Fail(fault, from, "is longer than the system's paths");
        continue;
      }
      bool is_dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      bool is_link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (is_dir && is_link && !copy) {
        // Left in place: Wine removes a linked directory's target, not the
        // link, once that target is empty.
        continue;
      }
      if (is_dir && is_link && copy) {
        // A link to a directory that holds the destination, or holds this
        // directory or one it lies below in the walk, would have the copy
        // read its own output, or go round, without end.
        std::wstring target = CanonicalPath(from);
        bool loops = Below(destination_path, target);
        for (size_t j = i; !loops; j = parent[j]) {
          if (resolved[j].empty()) resolved[j] = CanonicalPath(src[j]);
          loops = Below(resolved[j], target);
          if (j == 0) break;
        }
        if (loops) return Fail(fault, from, "is a link that leads back into the copy (" + Shown(target) + ")");
      }
      if (is_dir) {
        src.push_back(from);
        if (!copy) removed.push_back(false);
        if (copy) {
          dst.push_back(Child(dst[i], fd.cFileName));
          parent.push_back(i);
          resolved.emplace_back();
        }
        continue;
      }
      if (copy) {
        std::wstring to = Child(dst[i], fd.cFileName);
        if (to.size() + 8 >= kMaxWidePath) return Fail(fault, to, "is longer than the system's paths");
        bool copied = fresh ? CopyFileInto(from, fd.dwFileAttributes, to, fault)
                            : CopyFileBeside(from, fd.dwFileAttributes, to, fault);
        if (!copied) return -1;
      } else if (!Kept(from, kept)) {
        // Read once per directory, and only for one that holds files.
        if (!dir_final_read) {
          dir_final = FinalPath(src[i]);
          dir_final_read = true;
        }
        if (LinksElsewhere(dir_final, from, fd.cFileName)) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(from.c_str());
      }
    } while (FindNextFileW(find.get(), &fd));
  }
  if (!copy) {
    for (size_t i = src.size(); i-- > 0;) {
      if (!removed[i]) RemoveDirectoryW(src[i].c_str());
    }
  }
  return result;
}

int CountBelow(const std::wstring& directory) {
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileExW(Child(directory, L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                   nullptr, 0));
  if (!find.ok()) return 0;
  int n = 0;
  do {
    if (IsDots(fd.cFileName)) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) n += CountBelow(Child(directory, fd.cFileName));
    } else {
      ++n;
    }
  } while (FindNextFileW(find.get(), &fd));
  return n;
}

}  // namespace

int CopyTree(const std::string& source, const std::string* destination, TreeFault* fault) {
  if (!destination) return WalkTree(WideFromAnsi(source), nullptr, {}, fault);
  std::wstring to = WideFromAnsi(*destination);
  return WalkTree(WideFromAnsi(source), &to, {}, fault);
}

int DeleteTree(const std::string& root, const std::vector<std::string>& keep, TreeFault* fault) {
  return WalkTree(WideFromAnsi(root), nullptr, keep, fault);
}

int CopyEachDirectory(const std::string& parent, const std::string& destination, TreeFault* fault) {
  std::wstring root = LongPath(WideFromAnsi(parent));
  std::wstring to = WideFromAnsi(destination);
  if (root.empty()) return 0;
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileExW(Child(root, L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
  if (!find.ok()) return 0;
  do {
    if (IsDots(fd.cFileName) || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (WalkTree(Child(root, fd.cFileName), &to, {}, fault) != 0) return -1;
  } while (FindNextFileW(find.get(), &fd));
  return 0;
}

std::string FaultLine(const TreeFault& fault) {
  return "SEVERE: " + (fault.path.empty() ? std::string("(no path)") : fault.path) + ": " + fault.reason + "\n";
}

int CountFiles(const std::string& directory) {
  std::wstring root = LongPath(WideFromAnsi(directory));
  return root.empty() ? 0 : CountBelow(root);
}

std::string FindHighestVersionDir(const std::string& directory) {
  std::string best = "0.0.0.0.0";
  std::wstring root = LongPath(WideFromAnsi(directory));
  if (root.empty()) return best;
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileExW(Child(root, L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
  if (!find.ok()) return best;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // The name goes into narrow paths: one the code page cannot spell is
    // no version directory of ours.
    BOOL lost = FALSE;
    char name[MAX_PATH * 2];
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, fd.cFileName, -1, name, sizeof name, nullptr, &lost);
    if (n <= 0 || lost) continue;
    if (CompareVersionText(best.c_str(), name) == 1) best = name;
  } while (FindNextFileW(find.get(), &fd));
  return best;
}

namespace {

// -1, 0, 1 for two runs of decimal digits of any length.
int CompareDigits(const char* a, size_t na, const char* b, size_t nb) {
  while (na > 1 && *a == '0') { ++a; --na; }
  while (nb > 1 && *b == '0') { ++b; --nb; }
  if (na != nb) return na < nb ? -1 : 1;
  int c = strncmp(a, b, na);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

size_t DigitRun(const char* p) {
  size_t n = 0;
  while (p[n] >= '0' && p[n] <= '9') ++n;
  return n;
}

}  // namespace

int CompareVersionText(const char* a, const char* b, int limit) {
  if (!*a) return *b ? 1 : 0;
  int n = limit;
  for (;;) {
    if (!*b) return 0;
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    size_t ra = DigitRun(a), rb = DigitRun(b);
    if (ra == 0) {
      if (rb != 0) return 1;
      signed char ca = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*a)));
      signed char cb = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*b)));
      return ca < cb ? 1 : 0;
    }
    if (rb == 0) return 0;
    if (n == 0) return 0;
    --n;
    int c = CompareDigits(a, ra, b, rb);
    if (c < 0) return 1;
    if (c > 0) return 0;
    a += ra;
    if (*a == '.' || *a == ',') ++a;
    b += rb;
    if (*b == '.' || *b == ',') ++b;
    if (!*a) break;
  }
  return *b ? 1 : 0;
}

}  // namespace setup
