// The disk table: one partition a line, rewritten as a whole.
#include "internal.h"

#include "common/numbers.h"
#include "common/replacing_file.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

// __ImageBase is the linker's symbol for this module's own base, so DefaultPath finds the DLL's
// directory rather than the host program's.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace drximr {

namespace {

// Maps a kind back to the word ParseKind reads; any value other than data or busy, kFree included,
// is written as "free".
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kData: return "data";
    case Kind::kBusy: return "busy";
    default: return "free";
  }
}

// Matching is case-sensitive, so "Data" fails the whole line; on failure *k is left unchanged.
bool ParseKind(const std::string& s, Kind* k) {
  if (s == "free") *k = Kind::kFree;
  else if (s == "data") *k = Kind::kData;
  else if (s == "busy") *k = Kind::kBusy;
  else return false;
  return true;
}

// sscanf returns 2 only when nothing follows the partition number, since a trailing character
// would fill tail and give 3: "...Partition1x" is rejected. Under 143 characters, the device fits
// DrxImrRecord's 143-byte device field with its terminator.
bool ParseDevice(const std::string& s) {
  long disk = 0, part = 0;
  char tail = 0;
  return s.size() < 143 &&
         sscanf(s.c_str(), "\\Device\\Harddisk%ld\\Partition%ld%c", &disk, &part, &tail) == 2;
}

}  // namespace

std::string DiskTable::DefaultPath() {
  char buf[MAX_PATH + 1];
  // GetEnvironmentVariableA returns the copied length when the value fits, or the size needed
  // including the terminator when it does not; 0 means unset or empty.
  DWORD n = GetEnvironmentVariableA("DRXIMR_DISKS", buf, sizeof buf);
  if (n > 0 && n < sizeof buf) return buf;
  if (n >= sizeof buf) {
    // A setting too long for a path still names the table: it is the one
    // that cannot be opened, never the default one in its place.
    std::string value(n, '\0');
    // The second call takes a buffer of exactly n bytes, so got is below n only when the value
    // fitted; if the value grew in between, the DLL-relative default is used.
    DWORD got = GetEnvironmentVariableA("DRXIMR_DISKS", &value[0], n);
    if (got > 0 && got < n) {
      value.resize(got);
      return value;
    }
  }
  // A return of MAX_PATH means the path was truncated, so it is treated like failure and the bare
  // name is used, relative to the current directory.
  n = GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "drximr_disks.txt";
  std::string dir(buf, n);
  size_t slash = dir.find_last_of("\\/");
  // The separator is kept so that C:\app\DRXIMR.dll gives C:\app\drximr_disks.txt.
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  return dir + "drximr_disks.txt";
}

bool DiskTable::Load(const std::string& path, std::string* error) {
  // The three containers are cleared together because both indexes hold positions in lines_; a
  // Load that fails part way keeps the lines read before the bad one.
  path_ = path;
  lines_.clear();
  by_device_.clear();
  by_stamp_.clear();
  // Binary mode keeps a CR before each LF, which is stripped below, so LF and CRLF files read
  // alike.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "Cannot open disk table " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TableLine tl;
    tl.text = line;
    size_t first = line.find_first_not_of(" \t");
    // Blank, whitespace-only and '#' lines keep their text and are written back unchanged by Save.
    if (first == std::string::npos || line[first] == '#') {
      lines_.push_back(tl);
      continue;
    }
    std::istringstream fields(line);
    std::string device, size, kind, stamp, extra;
    // A fifth field lands in extra and fails the line; a missing stamp stays empty, which is
    // allowed, while a missing kind fails ParseKind.
    fields >> device >> size >> kind >> stamp >> extra;
    Partition& p = tl.partition;
    // Digits only, within 64 bits: the size is written back as it was read.
    common::DecimalResult size_mb = common::ParseDecimal(size, ~0ULL);
    p.size_mb = size_mb.value;
    bool ok = ParseDevice(device) && size_mb.ok() && ParseKind(kind, &p.kind) &&
              extra.empty() && (stamp.empty() || LabelProblem(stamp).empty());
    // emplace runs only when the other checks passed, with lines_.size() as the index the line
    // will get below; the upper-cased key rejects a device repeated in another case.
    if (!ok || !by_device_.emplace(Upper(device), lines_.size()).second) {
      *error = "Disk table " + path + " line " + std::to_string(number) + " is not valid";
      return false;
    }
    p.device = device;
    p.stamp = Upper(stamp);
    // One stamp can be on several lines; each index goes into an ordered set, so FindStamp's
    // begin() is the earliest line in the file.
    if (!p.stamp.empty()) by_stamp_[p.stamp].insert(lines_.size());
    tl.is_partition = true;
    lines_.push_back(tl);
  }
  return true;
}

// Partition lines come back in normal form, single-spaced, with the upper-cased stamp, e.g.
// "\Device\Harddisk0\Partition1 512 data ABC"; other lines come back verbatim.
bool DiskTable::Save(std::string* error) const {
  std::string text;
  for (const TableLine& tl : lines_) {
    if (!tl.is_partition) {
      text += tl.text + "\n";
      continue;
    }
    const Partition& p = tl.partition;
    text += p.device + " " + std::to_string(p.size_mb) + " " + KindName(p.kind);
    if (!p.stamp.empty()) text += " " + p.stamp;
    text += "\n";
  }
  // Written beside the table and renamed over it: a failure leaves the
  // table as it was.
  common::ReplacingFile table;
  if (!table.Open(path_, "drximr")) {
    *error = "Cannot replace disk table " + path_;
    return false;
  }
  if (!table.Write(text)) {
    *error = "Cannot write disk table " + path_;
    return false;
  }
  if (!table.Commit()) {
    *error = table.status() == common::ReplaceStatus::kRename ? "Cannot replace disk table " + path_
                                                               : "Cannot write disk table " + path_;
    return false;
  }
  return true;
}

// The pointers point into lines_ and stay valid only while lines_ is unchanged, that is until the
// next Load.
std::vector<Partition*> DiskTable::Partitions() {
  std::vector<Partition*> all;
  for (TableLine& tl : lines_)
    if (tl.is_partition) all.push_back(&tl.partition);
  return all;
}

Partition* DiskTable::FindDevice(const std::string& device) {
  auto it = by_device_.find(Upper(device));
  return it == by_device_.end() ? nullptr : &lines_[it->second].partition;
}

Partition* DiskTable::FindStamp(const std::string& stamp) {
  auto it = by_stamp_.find(Upper(stamp));
  return it == by_stamp_.end() || it->second.empty() ? nullptr : &lines_[*it->second.begin()].partition;
}

void DiskTable::SetStamp(Partition* partition, const std::string& stamp) {
  // at() throws std::out_of_range unless the partition's device is in this table. The old stamp is
  // already upper case, so it is looked up as stored.
  size_t line = by_device_.at(Upper(partition->device));
  auto old = by_stamp_.find(partition->stamp);
  if (old != by_stamp_.end()) {
    old->second.erase(line);
    // An emptied set is removed, so FindStamp never meets an empty entry that this method left.
    if (old->second.empty()) by_stamp_.erase(old);
  }
  // An empty stamp unstamps: the old entry is gone and no new one is added.
  partition->stamp = Upper(stamp);
  if (!partition->stamp.empty()) by_stamp_[partition->stamp].insert(line);
}

// The rules are checked in order and the first failure is reported: "9$" gets the letter-first
// reason, not the character one.
std::string LabelProblem(const std::string& label) {
  if (label.empty()) return "it is empty";
  if (label.size() > 32) return "it is longer than 32 characters";
  if (!isalpha(static_cast<unsigned char>(label[0]))) return "it must begin with a letter";
  for (char c : label)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
      return "only letters, digits and '_' are allowed";
  return "";
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 valid input for toupper.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace drximr
