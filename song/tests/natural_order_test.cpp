#include "song/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel {
namespace {

struct OrderCase {
  const char* a;
  const char* b;  // a sorts before b
};

TEST(NaturalOrder, SortsAsPeopleRead) {
  const OrderCase cases[] = {
      {"t2", "t10"},          // numbers by value
      {"t9.wav", "t10.wav"},  //
      {"kick", "Kick2"},      // case is not a difference, digits after it are
      {"Bass", "drum"},       // nor for the letters before them
      {"t2", "t02"},          // equal numbers: fewer leading zeros first
      {"t007b", "t7c"},       // a later difference beats leading zeros
      {"a", "a0"},            // a prefix first
      {"hat1", "hat1a"},      //
      {"x99999999999999999999", "x100000000000000000000"},  // longer than any integer
      {"KICK", "kick"},             // only the bytes tell them apart, and always do
      {"zz", "\xc3\xa9t\xc3\xa9"},  // UTF-8 bytes compared as they are, after ASCII
      {"snare 9", "snare10"},       // a space is a character like any other
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_LT(naturalCompare(c.a, c.b), 0);
    EXPECT_GT(naturalCompare(c.b, c.a), 0);
    EXPECT_EQ(naturalCompare(c.a, c.a), 0);
  }
}

TEST(NaturalOrder, GivesAStrictOrderForSorting) {
  std::vector<std::string> names = {"t15", "t27", "t03", "T3", "t3", "t1",
                                    "t10", "t2",  "a",   "t",  "t2b"};
  std::sort(names.begin(), names.end(), naturalLess);
  const std::vector<std::string> expected = {"a",  "t",   "t1",  "t2",  "t2b", "T3",
                                             "t3", "t03", "t10", "t15", "t27"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace quorvel
