// Command-line texts the library takes as texts (parameter names and
// values, XPath expressions): as typed, in the encoding the library
// reads them in, never the ANSI bytes the runtime hands the program.
#pragma once

#include <string>

namespace xmltext {

// Argument `index` of the command line (argv[index] is `ansi`) in the
// library's encoding for texts passed in: UTF-8, or the data encoding
// when that is an 8-bit code page other than UTF-8. The characters are
// those of the wide command line where it and argv agree; with
// max_chars, only the first that many of them. False when a character
// has no place in the data encoding.
bool ArgumentText(int index, const char* ansi, const char* data_encoding, std::string* out,
                  size_t max_chars = std::string::npos);

}  // namespace xmltext
