// Inside the disk-stamping stand-in: the disk table, the call log and the
// last error, shared by the entry points.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace drximr {

enum class Kind { kFree, kData, kBusy };

struct Partition {
  std::string device;   // "\Device\Harddisk<d>\Partition<p>"
  unsigned long long size_mb = 0;
  Kind kind = Kind::kFree;
  std::string stamp;    // upper case, "" when unstamped
};

// One line of the table file: a partition, or text kept as it was.
struct TableLine {
  bool is_partition = false;
  std::string text;
  Partition partition;
};

class DiskTable {
 public:
  // The table file: DRXIMR_DISKS, else drximr_disks.txt beside the DLL.
  static std::string DefaultPath();
  // false with *error set when the file cannot be read or a line is bad.
  bool Load(const std::string& path, std::string* error);
  // Writes a temporary file beside the table and moves it over the table.
  bool Save(std::string* error) const;

  std::vector<Partition*> Partitions();
  Partition* FindDevice(const std::string& device);
  // The first partition in the table with this stamp (any case).
  Partition* FindStamp(const std::string& stamp);
  // Stamps (or, with "", unstamps) a partition of this table.
  void SetStamp(Partition* partition, const std::string& stamp);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<TableLine> lines_;
  // Upper-case device and stamp to the lines that hold them, so that a
  // table of many partitions is read and looked up in n log n.
  std::map<std::string, size_t> by_device_;
  std::map<std::string, std::set<size_t>> by_stamp_;
};

// Label rule: 1 to 32 characters of A-Z a-z 0-9 _, a letter first.
// Returns "" when acceptable, else the reason.
std::string LabelProblem(const std::string& label);
std::string Upper(std::string s);

// The most recent failure of any entry point, process-wide.
void SetError(const std::string& text);
std::string LastError();

// One line appended to DRXIMR_LOG, when set.
void Log(const std::string& line);

}  // namespace drximr
