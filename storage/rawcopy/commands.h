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
  std::string text;   // upper-cased as the device test left it
  std::string typed;  // as given: the same length, in its own case
  bool is_device = false;
  PathParts parts;
};

// A path that starts with the first prefix_length characters of the
// endpoint's text, with those characters as they were typed. Names are
// shown and compared upper-cased, but opened as typed: on a file system
// that tells case apart (Wine's drives), a name in another case is found
// only by reading through its whole folder, once for every open.
std::string AsTyped(const Endpoint& endpoint, const std::string& path, size_t prefix_length);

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
