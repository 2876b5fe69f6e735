// The stored-name check on any bytes, and the piece names made from a name
// found on a disk.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "path_parts.h"
#include "piece_format.h"

namespace {

// True when name opens a device: a reserved word, then blanks, then
// nothing or an extension.
bool NamesDevice(const std::string& name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
                                         "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                         "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (const char* d : kDevices) {
    size_t n = std::strlen(d);
    if (name.size() < n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = std::toupper(static_cast<unsigned char>(name[i])) == d[i];
    if (!same) continue;
    size_t i = n;
    while (i < name.size() && name[i] == ' ') ++i;
    if (i == name.size() || name[i] == '.') return true;
  }
  // COMn and LPTn also with a superscript 1, 2 or 3 (Windows Latin code page).
  if (name.size() >= 4) {
    std::string stem = name.substr(0, 3);
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned char d = static_cast<unsigned char>(name[3]);
    if ((stem == "COM" || stem == "LPT") && (d == 0xB9 || d == 0xB2 || d == 0xB3)) {
      size_t i = 4;
      while (i < name.size() && name[i] == ' ') ++i;
      if (i == name.size() || name[i] == '.') return true;
    }
  }
  return false;
}

bool ReadsBack(const std::string& stored) {
  std::string piece = rawcopy::EncodePieceHeader(1, stored);
  struct Memory {
    const std::string* data;
    size_t at;
  } m{&piece, 0};
  auto read = [](void* context, void* buf, size_t n) {
    auto* mem = static_cast<Memory*>(context);
    if (mem->data->size() - mem->at < n) return false;
    std::memcpy(buf, mem->data->data() + mem->at, n);
    mem->at += n;
    return true;
  };
  rawcopy::PieceHeader header;
  return rawcopy::ReadPieceHeader(read, &m, 0, &header) == rawcopy::HeaderStatus::kOk && header.name == stored;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  if (rawcopy::IsPlainFileName(name)) {
    if (name.empty() || name.size() > rawcopy::kStoredNameMax) __builtin_trap();
    if (name == "." || name == "..") __builtin_trap();
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr) __builtin_trap();
    }
    if (name.back() == '.' || name.back() == ' ') __builtin_trap();
    if (NamesDevice(name)) __builtin_trap();
    rawcopy::PathParts parts = rawcopy::SplitPath(name);
    if (!parts.drive.empty() || !parts.dir.empty() || rawcopy::LastComponent(name) != name) __builtin_trap();
  }

  // What a backup of a file with this name stores reads back, unless the
  // name holds what no file name can.
  std::string stored = rawcopy::StoredNameOf(name);
  bool openable = !stored.empty() && stored.size() <= rawcopy::kStoredNameMax && !NamesDevice(stored);
  for (unsigned char c : stored) {
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr) openable = false;
  }
  if (openable && !ReadsBack(stored)) __builtin_trap();

  // A name found on the disk gives the prefix of every later piece.
  std::string prefix = rawcopy::RestorePiecePrefix("S:", name);
  if (prefix.compare(0, 3, "S:\\") != 0 || prefix.back() != '.') __builtin_trap();
  if (prefix.size() > name.size() + 4) __builtin_trap();
  for (unsigned number : {0u, 1u, 0xAu, rawcopy::kLastPieceNumber}) {
    std::string piece = rawcopy::PieceName(prefix, number);
    if (piece.size() != prefix.size() + 3 || piece.compare(0, prefix.size(), prefix) != 0) __builtin_trap();
    for (size_t i = prefix.size(); i < piece.size(); ++i) {
      if (!IsHexDigit(piece[i])) __builtin_trap();
    }
  }
  // And a backup of a source with this name.
  std::string backup = rawcopy::BackupPiecePrefix("A:", name);
  if (backup.compare(0, 3, "A:\\") != 0 || backup.back() != '.' || backup.size() > name.size() + 12) __builtin_trap();
  return 0;
}
