// Backup pieces: <name>.000, <name>.001 ... on a series of disks. Piece 000
// starts with the total size of the data (u64), the length L of the stored
// name (u64) and L name bytes, all little-endian; the data follows, and
// every later piece holds data only. No Windows headers: the header reader
// and the name checks build natively (for fuzzing) as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rawcopy {

constexpr size_t kPieceHeaderFixed = 16;
// A stored name is one file-name component of at most this many bytes...
constexpr size_t kStoredNameMax = 255;
// ...and the output directory followed by it must fit this many characters.
constexpr size_t kRestorePathMax = 256;
// Piece numbers are three hexadecimal digits.
constexpr unsigned kLastPieceNumber = 0xFFF;
// The output name of a backup that stored no name (a device).
extern const char kRawFileName[];

std::string EncodePieceHeader(uint64_t total, const std::string& stored_name);

// Reads exactly n bytes into buf; returns false on failure or a short read.
using ReadExactFn = bool (*)(void* context, void* buf, size_t n);

enum class HeaderStatus {
  kOk,
  kReadFailed,   // the piece ended or could not be read inside the header
  kNameTooLong,  // L above kStoredNameMax, or the output path would not fit
  kBadName,      // not one plain file-name component
};

struct PieceHeader {
  uint64_t total = 0;
  std::string name;  // as stored; empty for a device backup
};

// Reads the header of piece 000. The name length is bounded before any
// name byte is read; output_dir_length is the length of the directory
// (with its separator) that the name will be appended to.
HeaderStatus ReadPieceHeader(ReadExactFn read, void* context, size_t output_dir_length, PieceHeader* header);

// True when name is a single plain component: not empty, not "." or "..",
// no separator, colon, wildcard or control character, no trailing dot or
// blank, not a reserved device name, at most kStoredNameMax bytes.
bool IsPlainFileName(const std::string& name);

// The name a backup stores for a source whose last path component is
// given: the component as the file system resolves it, without trailing
// dots and blanks (so "DATA.DBF." is DATA.DBF). Empty when nothing is left.
std::string StoredNameOf(const std::string& last_component);

// "<prefix><number as three lower-case hex digits>". Only the number is
// formatted; the prefix is copied as it is.
std::string PieceName(const std::string& prefix, unsigned number);

// Backup: target + "\" + the source's last component up to and including
// its last "." (or the component and "."; "rawfile." when it is empty).
std::string BackupPiecePrefix(const std::string& target, const std::string& source_base);

// Restore: drive (+ "\" unless it ends in one) + the found piece name up to
// and including its last ".".
std::string RestorePiecePrefix(const std::string& drive, const std::string& found_name);

}  // namespace rawcopy
