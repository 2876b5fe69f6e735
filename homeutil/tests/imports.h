// The names a program image imports, by DLL: which library a program
// takes a function from is part of what the tests check.
#ifndef HOMEUTIL_TESTS_IMPORTS_H
#define HOMEUTIL_TESTS_IMPORTS_H

#include <set>
#include <string>

namespace homeutiltest {

// The names that image (a 64-bit PE file's bytes) imports by name from
// dll (compared without case); empty when it imports nothing from it.
std::set<std::string> ImportsFrom(const std::string& image, const char* dll);

}  // namespace homeutiltest

#endif
