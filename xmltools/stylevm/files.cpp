#include "files.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace stylevm {

namespace {

void Clear(drxerr* err) {
  err->status = 0;
  err->info[0] = '\0';
}

// A handle on an existing file or directory, for its identity only.
HANDLE OpenForIdentity(const char* path) {
  return CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The one path that every spelling of the open file gives, in "X:\..."
// form; empty when there is none to be had.
std::string FinalPath(HANDLE h) {
  std::string buf(MAX_PATH, '\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD n = GetFinalPathNameByHandleA(h, &buf[0], static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      if (buf.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + buf.substr(8);
      if (buf.compare(0, 4, "\\\\?\\") == 0) buf.erase(0, 4);
      return buf;
    }
    buf.assign(n + 1, '\0');
  }
  return "";
}

HANDLE OpenForIdentity(const wchar_t* path) {
  return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool SameOpenFile(HANDLE ha, HANDLE hb) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  bool same = GetFileInformationByHandle(ha, &ia) && GetFileInformationByHandle(hb, &ib) &&
              ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
              ia.nFileIndexLow == ib.nFileIndexLow;
  if (same) {
    // Files on two different mounts can share a serial number and an
    // index under Wine: their paths tell them apart.
    std::string pa = FinalPath(ha), pb = FinalPath(hb);
    if (!pa.empty() && !pb.empty()) same = _stricmp(pa.c_str(), pb.c_str()) == 0;
  }
  return same;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  HANDLE ha = OpenForIdentity(a);
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = OpenForIdentity(b);
  bool same = hb != INVALID_HANDLE_VALUE && SameOpenFile(ha, hb);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  CloseHandle(ha);
  return same;
}

bool IsFileTheUriNames(const char* file, const char* uri) {
  wchar_t named[32768];
  if (file == nullptr || XmlUriFileName(uri, named, sizeof named / sizeof named[0]) == 0) return false;
  wchar_t wide[32768];
  if (MultiByteToWideChar(CP_ACP, 0, file, -1, wide, sizeof wide / sizeof wide[0]) <= 0) return false;
  HANDLE ha = OpenForIdentity(wide);
  if (ha == INVALID_HANDLE_VALUE) return false;
  HANDLE hb = OpenForIdentity(named);
  bool same = hb != INVALID_HANDLE_VALUE && SameOpenFile(ha, hb);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  CloseHandle(ha);
  return same;
}

namespace {

// Where the byte code goes for `name`: an existing file reached through
// a link is replaced where it lies, so that the link stays.
std::string Destination(const std::string& name) {
  HANDLE h = OpenForIdentity(name.c_str());
  if (h == INVALID_HANDLE_VALUE) return name;
  std::string final_path = FinalPath(h);
  CloseHandle(h);
  // A name the ANSI calls could not take, with the suffix of the file
  // written beside it, is not used.
  return !final_path.empty() && final_path.size() + 24 < MAX_PATH ? final_path : name;
}

// A name beside `target` that nothing has: the target's own name with a
// suffix of this process's.
std::string BesideName(const std::string& target) {
  char suffix[32];
  for (unsigned n = 0; n < 1000; ++n) {
    snprintf(suffix, sizeof suffix, ".~%lx-%u", GetCurrentProcessId(), n);
    std::string beside = target + suffix;
    if (GetFileAttributesA(beside.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
      return beside;
    }
  }
  return "";
}

}  // namespace

void WholeFile::Release() {
  if (buf_ != nullptr) DrxMemFree(mem_, buf_);
  buf_ = nullptr;
  len_ = 0;
}

void WholeFile::Read(const char* path) {
  Release();
  if (path == nullptr) return;
  drxerr err{};
  ub8 size = 0;
  Clear(&err);
  if (SlfStatn(path, 0, &size, nullptr, &err, nullptr) == -1) return;
  if (size == 0 || size > 0xFFFFFFFFull) return;
  unsigned char* buf = static_cast<unsigned char*>(DrxMemAlloc(mem_, static_cast<size_t>(size)));
  if (buf == nullptr) return;
  Clear(&err);
  SlfFfile* f = SlfFopen(path, 0, SLF_FMODE_READ, 0, 0, &err, nullptr);
  if (f == nullptr) { DrxMemFree(mem_, buf); return; }
  Clear(&err);
  long long got = SlfFread(f, buf, static_cast<size_t>(size), &err, nullptr);
  Clear(&err);
  SlfFclose(f, &err, nullptr);
  if (got < 0 || static_cast<ub8>(got) != size) { DrxMemFree(mem_, buf); return; }
  buf_ = buf;
  len_ = static_cast<uint32_t>(size);
}

std::string BytecodeFileName(const char* operand1) {
  std::string name = operand1 != nullptr && operand1[0] != '\0' ? std::string(operand1).substr(0, 511) : "code";
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot + 1);
  else name += '.';
  return name + "stylevm";
}

bool WriteBytecodeFile(const std::string& name, const unsigned char* code, uint32_t length) {
  DWORD attrs = GetFileAttributesA(name.c_str());
  // A directory or a read-only file is not replaced: neither could be
  // opened for writing.
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return false;
  }
  std::string target = Destination(name);
  std::string beside = BesideName(target);
  if (beside.empty()) return false;
  drxerr err{};
  Clear(&err);
  SlfFfile* f = SlfFopen(beside.c_str(), 0, SLF_FMODE_WRITE, 0, 0, &err, nullptr);
  if (f == nullptr) return false;
  Clear(&err);
  bool ok = code != nullptr && SlfFwrite(f, code, length, &err, nullptr) != -1;
  if (!ok) fputs("\n*** Write Error!", stdout);
  Clear(&err);
  if (SlfFclose(f, &err, nullptr) != 0) ok = false;
  // Only a whole file takes the old one's place.
  if (ok) ok = MoveFileExA(beside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileA(beside.c_str());
  return ok;
}

}  // namespace stylevm
