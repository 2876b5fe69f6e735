#include "tree_copy.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "common/replacing_file.h"

namespace setup {

namespace {

using common::kMaxWidePath;
using common::WideFromAnsi;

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
std::string Shown(const std::wstring& p) { return common::Utf8FromWide(common::OrdinaryPath(p)); }

// The full path of path in the form the wide calls take past MAX_PATH
// (\\?\C:\... or \\?\UNC\server\share\...), resolved against the current
// directory; empty when it has none.
std::wstring LongPath(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  std::wstring full = common::ExtendedPath(path);
  if (full.empty() || full.compare(0, 4, L"\\\\.\\") == 0) return std::wstring();  // a device, no tree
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
  return w.empty() ? s : s + ": " + common::Utf8FromWide(w);
}

int Fail(TreeFault* fault, const std::wstring& path, const std::string& reason) {
  if (fault) *fault = TreeFault{Shown(path), reason};
  return -1;
}

using common::FindHandle;

// The path the system resolves path to (links followed), in the \\?\ form;
// empty when it cannot be read.
std::wstring FinalPath(const std::wstring& path) {
  common::Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return std::wstring();
  std::wstring final_path = common::FinalPath(h.get());
  if (final_path.empty()) return std::wstring();
  final_path = LongPath(final_path);
  return final_path;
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

std::string ReplaceReason(const common::ReplacingFile& file) {
  const char* why = "cannot be replaced";
  switch (file.status()) {
    case common::ReplaceStatus::kLink: why = "is a link, which the copy does not write through"; break;
    case common::ReplaceStatus::kNotAFile: why = "is read-only, in use or no file"; break;
    case common::ReplaceStatus::kNoFolder: why = "has no folder"; break;
    case common::ReplaceStatus::kNoTemp: why = "has no name free beside it for the copy"; break;
    case common::ReplaceStatus::kWrite:
    case common::ReplaceStatus::kFlush:
    case common::ReplaceStatus::kSize: why = "could not be written whole"; break;
    default: break;
  }
  return std::string(why) + ": " + ErrorText(file.error());
}

// Copies the file from onto to through a new file beside to, put in its
// place only once it is whole: a copy that fails half way (a full disk)
// leaves the file that was there as it was, and no cut copy; what a killed
// copy left beside it is cleared first. The copy keeps the source's times.
bool CopyFileBeside(const std::wstring& from, const WIN32_FIND_DATAW& source, const std::wstring& to,
                    TreeFault* fault) {
  common::ReplacingFile file;
  common::ReplaceOptions options;
  // A link in the destination would have the copy write outside it.
  options.links = common::LinkPolicy::kRefuse;
  if (!file.Open(to, "setup", options)) {
    Fail(fault, to, ReplaceReason(file));
    return false;
  }
  if (!file.CopyFrom(from)) {
    Fail(fault, from, "cannot be copied to " + Shown(to) + ": " + ErrorText(file.error()));
    return false;
  }
  SetFileTime(file.handle(), &source.ftCreationTime, &source.ftLastAccessTime, &source.ftLastWriteTime);
  if (!file.Commit()) {
    Fail(fault, to, ReplaceReason(file));
    return false;
  }
  return true;
}

// Copies the file from into a directory this walk has just made: no file
// there can be lost, so the copy goes straight to its name, and a copy that
// fails half way is removed. A name taken meanwhile (another run) goes the
// way beside.
bool CopyFileInto(const std::wstring& from, const WIN32_FIND_DATAW& source, const std::wstring& to, TreeFault* fault) {
  const DWORD from_attrs = source.dwFileAttributes;
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return CopyFileBeside(from, source, to, fault);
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
    if (!find.valid()) {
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
    if (!find.valid()) continue;
    // Delete mode: the test for links among this directory's files, made
    // at its first file.
    std::optional<common::FolderLinks> links;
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
        bool copied = fresh ? CopyFileInto(from, fd, to, fault) : CopyFileBeside(from, fd, to, fault);
        if (!copied) return -1;
      } else if (!Kept(from, kept)) {
        if (!links) links.emplace(src[i]);
        if (links->IsLinkElsewhere(fd.cFileName, fd.dwFileAttributes)) continue;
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
  if (!find.valid()) return 0;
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
  if (!find.valid()) return 0;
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
  if (!find.valid()) return best;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // The name goes into narrow paths: one the code page cannot spell is
    // no version directory of ours.
    std::string name;
    if (!common::ExactAnsi(fd.cFileName, &name)) continue;
    if (CompareVersionText(best.c_str(), name.c_str()) == 1) best = name;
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
