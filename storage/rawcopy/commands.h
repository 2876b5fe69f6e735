// The three commands and what they share: the parsed command line, the
// source and destination with their path parts, and the working buffer.
#pragma once

#include <cstddef>
#include <string>

#include "command_line.h"
#include "path_parts.h"

namespace rawcopy {

// Exit codes.
enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,
  kExitSource = 2,
  kExitDestination = 3,
  kExitNoMemory = 4,
  kExitTargetFull = 5,
};

struct Endpoint {
  std::string text;  // upper-cased as the device test left it
  bool is_device = false;
  PathParts parts;
};

struct Job {
  Options options;
  Endpoint source;
  Endpoint destination;
  bool destination_is_directory = false;
  void* buffer = nullptr;
  size_t buffer_size = 0;
};

// "Cannot copy file to itself": the refusal of an output that is a file the
// same run reads.
int CopyOntoItself();

int CopyFiles(const Job& job);
int BackupToDisks(const Job& job);
int RestoreFromDisks(const Job& job);

}  // namespace rawcopy
