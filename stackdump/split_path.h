// A path taken apart as the runtime's _splitpath does, into buffers of
// known size.
#pragma once

#include <cstddef>

namespace stackpeek {

// Where one part of a split path goes; a null text means the part is not
// wanted. A part longer than size - 1 characters is cut there.
struct PathPart {
  char* text = nullptr;
  size_t size = 0;
  PathPart() = default;
  PathPart(char* t, size_t n) : text(t), size(n) {}
  template <size_t N>
  PathPart(char (&buffer)[N]) : text(buffer), size(N) {}  // NOLINT: a buffer brings its size
};

// Drive ("C:"), directory (with its trailing separator), file name
// without extension, extension (from the last dot of the file name).
void SplitPath(const char* path, PathPart drive, PathPart dir, PathPart fname, PathPart ext);

}  // namespace stackpeek
