// A native fake of the ZPI calls of dataembed's catalog and store, for its
// fuzz targets: files and directory listings in memory, output into a
// string, and an exit that throws fake_zpi::Exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake_zpi {

struct Exit {
  int code;
};

struct Write {
  std::string path;
  uint64_t offset, size;
};

struct Listed {
  uint32_t size;  // the size the listing reports
};

// Forgets every file, listing, output and write; frees what the program
// left allocated or open when it exited.
void Reset();
void PutFile(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> &File(const std::string &path);
// A directory that lists the given entries by name.
void PutDirectory(const std::string &dir, const std::map<std::string, Listed> &entries);

const std::string &Output();
const std::vector<Write> &Writes();
size_t LiveBlocks();
size_t OpenHandles();

}  // namespace fake_zpi
