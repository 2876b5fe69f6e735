#include "files.h"

#include <windows.h>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/replacing_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace stylevm {

namespace {

void Clear(drxerr* err) {
  err->status = 0;
  err->info[0] = '\0';
}

}  // namespace

bool IsFileTheUriNames(const char* file, const char* uri) {
  std::wstring named(32768, L'\0');
  size_t n = file != nullptr ? XmlUriFileName(uri, &named[0], named.size()) : 0;
  if (n == 0) return false;
  named.resize(n);
  return common::IsSameFile(common::WideFromAnsi(file), named);
}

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

namespace {

std::string SystemText(DWORD error) {
  char text[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  return std::string(text, n);
}

// Why the byte-code file is not written, on one line.
void PrintWhy(const std::string& name, const char* why, DWORD error) {
  std::string text = why;
  if (error != 0) {
    std::string sys = SystemText(error);
    text += " (error " + std::to_string(error) + (sys.empty() ? "" : ": " + sys) + ")";
  }
  printf("Cannot write byte code file %s: %s\n", name.c_str(), text.c_str());
}

// The file beside the target spelled as the target's name was given, for
// a folder the ANSI calls cannot name in full (a working directory outside
// the code page) but can reach by a relative name; empty when that is not
// the same file.
std::string BesideAsGiven(const std::string& name, const common::ReplacingFile& file) {
  const std::wstring& temp = file.temp_path_wide();
  std::string temp_name;
  if (!common::ExactAnsi(temp.substr(temp.find_last_of(L"\\/") + 1), &temp_name)) return "";
  size_t slash = name.find_last_of("\\/");
  std::string beside = (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + temp_name;
  if (beside.size() >= MAX_PATH || !common::IsSameFile(common::WideFromAnsi(beside), temp)) return "";
  return beside;
}

const char* Why(common::ReplaceStatus status) {
  switch (status) {
    case common::ReplaceStatus::kBadName: return "the name is not usable";
    case common::ReplaceStatus::kNotAFile: return "it is a folder, read-only, in use or not a file";
    case common::ReplaceStatus::kNoFolder: return "its folder does not exist";
    case common::ReplaceStatus::kLink: return "it is a link that leads nowhere that can be written";
    case common::ReplaceStatus::kNoTemp: return "no file can be made beside it";
    case common::ReplaceStatus::kWrite: return "the write failed";
    case common::ReplaceStatus::kFlush:
    case common::ReplaceStatus::kSize: return "the file could not be written whole";
    case common::ReplaceStatus::kRename: return "the old file could not be replaced (it is in use)";
    case common::ReplaceStatus::kOk:
    case common::ReplaceStatus::kClosed: break;
  }
  return "it could not be written";
}

}  // namespace

bool WriteBytecodeFile(const std::string& name, const unsigned char* code, uint32_t length) {
  // Written beside the file through the core library, then put in its
  // place: a write that fails, or a killed run, leaves an existing file
  // whole, and the next run removes what a killed one left.
  common::ReplacingFile file;
  common::ReplaceOptions options;
  options.writer = common::WriteThrough::kByName;
  if (!file.Open(name, "stylevm", options)) {
    PrintWhy(name, Why(file.status()), file.error());
    return false;
  }
  std::string beside = file.temp_path();
  if (beside.empty()) beside = BesideAsGiven(name, file);
  if (beside.empty()) {
    PrintWhy(name, "the path is longer than the file calls take", 0);
    return false;
  }
  drxerr err{};
  Clear(&err);
  SlfFfile* f = SlfFopen(beside.c_str(), 0, SLF_FMODE_WRITE, 0, 0, &err, nullptr);
  if (f == nullptr) {
    PrintWhy(name, "it cannot be opened for writing", static_cast<DWORD>(err.oserr));
    return false;
  }
  Clear(&err);
  bool ok = code != nullptr && SlfFwrite(f, code, length, &err, nullptr) != -1;
  if (!ok) fputs("\n*** Write Error!", stdout);
  Clear(&err);
  if (SlfFclose(f, &err, nullptr) != 0) ok = false;
  if (!ok) return false;  // the file beside it goes with `file`
  if (!file.Commit(length)) {
    PrintWhy(name, Why(file.status()), file.error());
    return false;
  }
  return true;
}

}  // namespace stylevm
