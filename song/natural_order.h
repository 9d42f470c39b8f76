// The order people expect names in a list: letters without regard to case,
// and runs of digits by their value, so "t2" comes before "t10". No SDL here.
#pragma once

#include <string_view>

namespace quorvel {

// Negative, zero or positive as `a` sorts before, with or after `b`. Only
// ASCII letters are folded; every other byte (UTF-8 included) is compared as
// it is. Names equal in that order fall back to fewer leading zeros first,
// then to their bytes, so that distinct names never compare equal.
int naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b) { return naturalCompare(a, b) < 0; }

}  // namespace quorvel
