/*
 * Builds and reads the header of piece 000 and makes the names of the pieces. EncodePieceHeader
 * writes the total and the name length as little-endian u64, then the name. ReadPieceHeader reads
 * the sixteen fixed bytes through the caller's read function and bounds the name length and the
 * output path it will make before reading any name byte. It then requires a plain name.
 * StoredNameOf, the prefix builders and PieceName together give names such as "A:\DATA.000".
 */
#include "piece_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace rawcopy {

const char kRawFileName[] = "rawfile";

namespace {

// The lowest byte comes first, so 0x0102 becomes 02 01 00 00 00 00 00 00; GetU64 below reads it
// back from p[7] down to p[0].
void PutU64(std::string* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetU64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A digit of a COMn or LPTn name: the system also takes the superscript
// digits 1, 2 and 3 of the Windows Latin code page (0xB9, 0xB2, 0xB3) for
// digits there, so "COM\xB9" is the port COM1 and no file.
bool IsDeviceDigit(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3;
}

bool IsReservedDeviceName(const std::string& name) {
  // The stem is the text before the first dot, upper-cased, with trailing blanks removed, so "con
  // .txt" and "Nul" both match.
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* r : kFixed) {
    if (stem == r) return true;
  }
  // Only four-character stems count: "COM1" and "LPT0" match, "COM10" does not.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      IsDeviceDigit(stem[3])) {
    return true;
  }
  return false;
}

}  // namespace

std::string EncodePieceHeader(uint64_t total, const std::string& stored_name) {
  std::string out;
  PutU64(&out, total);
  PutU64(&out, stored_name.size());
  out += stored_name;
  return out;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kStoredNameMax) return false;
  if (name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsReservedDeviceName(name);
}

HeaderStatus ReadPieceHeader(ReadExactFn read, void* context, size_t output_dir_length, PieceHeader* header) {
  unsigned char fixed[kPieceHeaderFixed];
  if (!read(context, fixed, sizeof fixed)) return HeaderStatus::kReadFailed;
  uint64_t total = GetU64(fixed);
  uint64_t length = GetU64(fixed + 8);
  if (length > kStoredNameMax) return HeaderStatus::kNameTooLong;
  // An empty stored name is later written as kRawFileName, so its length is what must fit: with a
  // 250-character output directory, its 7 characters exceed 256 and give kNameTooLong.
  size_t used = length == 0 ? std::strlen(kRawFileName) : static_cast<size_t>(length);
  // Checking the directory length first keeps the subtraction from wrapping below zero.
  if (output_dir_length > kRestorePathMax || used > kRestorePathMax - output_dir_length) {
    return HeaderStatus::kNameTooLong;
  }
  // length is at most kStoredNameMax here, so the read fits in this buffer.
  char name[kStoredNameMax];
  if (length > 0 && !read(context, name, static_cast<size_t>(length))) return HeaderStatus::kReadFailed;
  std::string stored(name, static_cast<size_t>(length));
  if (!stored.empty() && !IsPlainFileName(stored)) return HeaderStatus::kBadName;
  header->total = total;
  header->name = stored;
  return HeaderStatus::kOk;
}

std::string StoredNameOf(const std::string& last_component) {
  size_t end = last_component.find_last_not_of(". ");
  return end == std::string::npos ? std::string() : last_component.substr(0, end + 1);
}

std::string PieceName(const std::string& prefix, unsigned number) {
  char digits[16];
  // The number takes at least three digits, and more above 0xFFF: 10 gives "00a".
  std::snprintf(digits, sizeof digits, "%.3x", number);
  return prefix + digits;
}

std::string BackupPiecePrefix(const std::string& target, const std::string& source_base) {
  std::string prefix = target + "\\";
  if (source_base.empty()) return prefix + kRawFileName + ".";
  size_t dot = source_base.find_last_of('.');
  if (dot == std::string::npos) return prefix + source_base + ".";
  return prefix + source_base.substr(0, dot + 1);
}

std::string RestorePiecePrefix(const std::string& drive, const std::string& found_name) {
  std::string prefix = drive;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  size_t dot = found_name.find_last_of('.');
  return prefix + (dot == std::string::npos ? found_name + "." : found_name.substr(0, dot + 1));
}

}  // namespace rawcopy
