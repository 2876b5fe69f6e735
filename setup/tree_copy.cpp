#include "tree_copy.h"

#include <windows.h>
#include <io.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "launcher_state.h"

namespace setup {

namespace {

constexpr size_t kWorkSlots = 2048;

std::string Child(const std::string& dir, const char* name) {
  std::string p = dir;
  if (p.empty() || p.back() != '\\') p += '\\';
  return p + name;
}

bool IsDots(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

std::string FullPath(const std::string& p) {
  char buf[4096];
  DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
  std::string s = (n == 0 || n >= sizeof buf) ? p : std::string(buf, n);
  while (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace

namespace {

// The path the system resolves path to (links followed); empty when it
// cannot be read.
std::string FinalPath(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  char buf[4096];
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  return n == 0 || n >= sizeof buf ? std::string() : std::string(buf, n);
}

// One spelling for every spelling of a path (another drive letter for the
// same folder, short names, links, case): the system's path of its deepest
// existing part, followed by the parts that do not exist yet.
std::string CanonicalPath(const std::string& path) {
  std::string head = FullPath(path), tail;
  for (;;) {
    std::string final_path = FinalPath(head);
    if (!final_path.empty()) {
      if (final_path.compare(0, 4, "\\\\?\\") == 0) final_path.erase(0, 4);
      while (final_path.size() > 3 && final_path.back() == '\\') final_path.pop_back();
      return tail.empty() ? final_path : final_path + "\\" + tail;
    }
    size_t slash = head.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 >= head.size() || slash < 2) return FullPath(path);
    tail = tail.empty() ? head.substr(slash + 1) : head.substr(slash + 1) + "\\" + tail;
    head.resize(slash > 2 ? slash : slash + 1);
  }
}

bool Below(const std::string& a, const std::string& b) {
  if (a.size() < b.size() || _strnicmp(a.c_str(), b.c_str(), b.size()) != 0) return false;
  return a.size() == b.size() || a[b.size()] == '\\' || b.back() == '\\';
}

// True when inner is outer or lies below it, under any spelling of either.
bool Inside(const std::string& inner, const std::string& outer) {
  return Below(FullPath(inner), FullPath(outer)) || Below(CanonicalPath(inner), CanonicalPath(outer));
}

// True when the file entry name of a directory (resolved to dir_final) is a
// link to a file elsewhere: a Unix link under Wine shows as a plain file, and
// deleting it would delete what it points to.
bool LinksElsewhere(const std::string& dir_final, const std::string& path, const char* name) {
  if (dir_final.empty()) return false;
  std::string file_final = FinalPath(path);
  if (file_final.empty()) return false;
  std::string expected = dir_final;
  if (expected.back() != '\\') expected += '\\';
  expected += name;
  return _stricmp(expected.c_str(), file_final.c_str()) != 0;
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

// Copies the file from onto to through a new file beside to, put in its
// place only once it is whole: a copy that fails half way (a full disk)
// leaves the file that was there as it was, and no cut copy. The copy's own
// steps take the wide calls, which reach every destination the copy to it
// reaches (the narrow ones stop at MAX_PATH characters).
bool CopyFileBeside(const std::string& from, const std::string& to) {
  std::wstring to_w = Wide(to);
  if (to_w.empty()) return false;
  for (int n = 0; n < 10; ++n) {
    // A name of this form left by another run is never overwritten.
    std::string part = to + ".drxnew" + (n ? std::to_string(n) : std::string());
    std::wstring part_w = Wide(part);
    if (CopyFileA(from.c_str(), part.c_str(), TRUE)) {
      DWORD attrs = GetFileAttributesW(part_w.c_str());
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(part_w.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
      }
      if (MoveFileExW(part_w.c_str(), to_w.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
      DeleteFileW(part_w.c_str());
      return false;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      DeleteFileW(part_w.c_str());
      return false;
    }
  }
  return false;
}

bool Kept(const std::string& path, const std::vector<std::string>& keep) {
  for (const std::string& k : keep) {
    if (_stricmp(k.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

// The breadth-first walk of both modes. Copy mode (destination given)
// copies what linked directories hold, like any other directory; delete
// mode leaves a linked directory in place and never enters it, and leaves the
// files named in keep (with their directories) in place.
int WalkTree(const std::string& source, const std::string* destination, const std::vector<std::string>& keep) {
  bool copy = destination != nullptr;
  // An empty path would name the root of the current drive.
  if (source.empty() || (copy && destination->empty())) return -1;
  if (copy && Inside(*destination, source)) return -1;
  const std::string destination_path = copy ? CanonicalPath(*destination) : std::string();
  // A root that is a link is not this tree's own: removing it under Wine
  // would remove what it points to.
  if (!copy) {
    DWORD attrs = GetFileAttributesA(source.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  }
  std::vector<std::string> src, dst;
  src.reserve(64);
  src.push_back(source);
  if (copy) dst.push_back(*destination);
  // Copy mode: the slot each directory was found in, and the system's path
  // of each slot, read when a link asks for it.
  std::vector<size_t> parent(1, 0);
  std::vector<std::string> resolved(1);
  for (size_t i = 0; i < src.size(); ++i) {
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(Child(src[i], "*.*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) continue;
    std::string dir_final;
    if (copy) {
      CreateDirectoryA(dst[i].c_str(), nullptr);
    } else {
      RemoveDirectoryA(src[i].c_str());
      dir_final = FinalPath(src[i]);
    }
    do {
      if (IsDots(fd.cFileName)) continue;
      std::string from = Child(src[i], fd.cFileName);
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
        std::string target = CanonicalPath(from);
        bool loops = Below(destination_path, target);
        for (size_t j = i; !loops; j = parent[j]) {
          if (resolved[j].empty()) resolved[j] = CanonicalPath(src[j]);
          loops = Below(resolved[j], target);
          if (j == 0) break;
        }
        if (loops) {
          FindClose(find);
          return -1;
        }
      }
      if (is_dir) {
        if (src.size() >= kWorkSlots || from.size() > kMaxText) {
          if (copy) {
            FindClose(find);
            return -1;
          }
          continue;
        }
        src.push_back(from);
        if (copy) {
          dst.push_back(Child(dst[i], fd.cFileName));
          parent.push_back(i);
          resolved.emplace_back();
        }
        continue;
      }
      if (copy) {
        std::string to = Child(dst[i], fd.cFileName);
        if (from.size() > kMaxText || to.size() > kMaxText || !CopyFileBeside(from, to)) {
          FindClose(find);
          return -1;
        }
      } else if (!Kept(from, keep) && !LinksElsewhere(dir_final, from, fd.cFileName)) {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(from.c_str());
      }
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  if (!copy) {
    for (size_t i = src.size(); i-- > 0;) RemoveDirectoryA(src[i].c_str());
  }
  return 0;
}

}  // namespace

int CopyTree(const std::string& source, const std::string* destination) {
  return WalkTree(source, destination, {});
}

int DeleteTree(const std::string& root, const std::vector<std::string>& keep) {
  return WalkTree(root, nullptr, keep);
}

int CountFiles(const std::string& directory) {
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(Child(directory, "*.*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do {
    if (IsDots(fd.cFileName)) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) n += CountFiles(Child(directory, fd.cFileName));
    } else {
      ++n;
    }
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  return n;
}

std::string FindHighestVersionDir(const std::string& directory) {
  std::string best = "0.0.0.0.0";
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((directory + "\\*.*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return best;
  do {
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CompareVersionText(best.c_str(), fd.cFileName) == 1) {
      best = fd.cFileName;
    }
  } while (FindNextFileA(find, &fd));
  FindClose(find);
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
