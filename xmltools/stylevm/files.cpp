#include "files.h"

#include <cstdio>
#include <cstring>

namespace stylevm {

namespace {

void Clear(drxerr* err) {
  err->status = 0;
  err->info[0] = '\0';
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
  drxerr err{};
  Clear(&err);
  SlfFfile* f = SlfFopen(name.c_str(), 0, SLF_FMODE_WRITE, 0, 0, &err, nullptr);
  if (f == nullptr) return false;
  Clear(&err);
  bool ok = code != nullptr && SlfFwrite(f, code, length, &err, nullptr) != -1;
  if (!ok) fputs("\n*** Write Error!", stdout);
  Clear(&err);
  if (SlfFclose(f, &err, nullptr) != 0) ok = false;
  return ok;
}

}  // namespace stylevm
