// The system prerequisite checks' rules, as pure functions.
#pragma once

#include <string>

namespace setup {

// "a,b,c" -> "a, b or c"; empty entries dropped.
std::string JoinAlternatives(const std::string& list);
// The service pack check: the third word of actual against required (a
// comma list, or a minimum). Numbers compare as numbers.
bool ServicePackPasses(const std::string& actual, const std::string& required);
// Colour count text for a depth in bits.
std::string ColourCountText(int bits);
enum class Verdict { kNone, kPass, kFail };
Verdict ColourVerdict(int bits, double required);
// Sum of the maximum sizes (MB) of a PagingFiles value (its bytes as read).
long long PagingFilesMaxMb(const std::string& bytes);

}  // namespace setup
