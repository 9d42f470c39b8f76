// The browser box's texts cut to its width, and the rows it scrolls to.
#include "ui/browser_panel.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

// The entry is the path given to the browser, shown is the row text it must yield, and the name
// becomes the test's suffix.
struct RowCase {
  const char* name;
  std::string entry;
  std::string shown;
};
// gtest finds this by argument-dependent lookup, so a failing case is reported by name.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class BrowserRowText : public ::testing::TestWithParam<RowCase> {};

TEST_P(BrowserRowText, ShowsTheNameCutWithAMark) {
  PanelText out;
  browserRowText(GetParam().entry, out);
  EXPECT_EQ(std::string(out), GetParam().shown);
}

const std::string A38(38, 'a');
// 38 e-acutes, two bytes each.
std::string repeated(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
// 76 bytes but 38 characters: it fills a row counted in characters and overflows one counted in
// bytes.
const std::string E38 = repeated("\xc3\xa9", 38);
// A text over 38 characters keeps 37 and gives the last place to the mark. A folder's slash counts
// too: 37 letters and a slash fit, 38 letters and a slash do not. In the last case "a" plus 72
// bytes is 1 + 36 letters, again 37.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserRowText,
    ::testing::Values(
        RowCase{"Sample", "kick.wav", "kick.wav"},
        RowCase{"FolderByItsLastPart", "./samples/drums/808", "808/"},
        RowCase{"FillsTheRow", A38, A38},
        RowCase{"OneTooManyIsCut", A38 + "b", A38.substr(0, 37) + CUT_MARK},
        RowCase{"FolderSlashStillFits", "./s/" + A38.substr(1), A38.substr(1) + "/"},
        RowCase{"FolderSlashDoesNot", "./s/" + A38, A38.substr(0, 37) + CUT_MARK},
        // UTF-8 names are shown byte for byte.
        RowCase{"BytesKept", "\xc3\xa9t\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9.wav"},
        // On the desktop a row holds 38 characters, whatever
        // their bytes, and is cut after a whole one.
        RowCase{"WideCharactersFill", E38,
                SCREEN_TEXT == TextEncoding::Utf8 ? E38 : E38.substr(0, 37) + CUT_MARK},
        RowCase{"WideCharactersCut", "a" + E38,
                SCREEN_TEXT == TextEncoding::Utf8 ? "a" + E38.substr(0, 72) + CUT_MARK
                                                  : "a" + E38.substr(0, 36) + CUT_MARK}),
    [](const auto& info) { return info.param.name; });

TEST(BrowserTitleText, KeepsTheEndOfALongPath) {
  PanelText out;
  browserTitleText("./samples/drums", out);
  EXPECT_EQ(std::string(out), "./samples/drums");
  const std::string longPath = "./samples/" + std::string(40, 'x') + "/kit";
  browserTitleText(longPath, out);
  // The path has 10 + 40 + 4 = 54 bytes, so the 37 kept are 33 x's and "/kit".
  EXPECT_EQ(std::string(out), CUT_MARK + longPath.substr(longPath.size() - 37));
  if (SCREEN_TEXT != TextEncoding::Utf8) return;
  // The end is taken in whole characters: 37 of them, 74 bytes.
  const std::string wide = "./samples/" + E38 + "/";
  browserTitleText(wide, out);
  // The last 73 bytes are 36 two-byte letters and the slash, 37 characters.
  EXPECT_EQ(std::string(out), CUT_MARK + wide.substr(wide.size() - 73));
}

struct TopCase {
  int32_t cursor, top, count, expected;
};
class BrowserTop : public ::testing::TestWithParam<TopCase> {};

TEST_P(BrowserTop, KeepsTheCursorInViewMovingAsLittleAsItCan) {
  const TopCase& c = GetParam();
  EXPECT_EQ(browserTopFor(c.cursor, c.top, c.count), c.expected);
}

// The view is 16 rows high: cursor 16 under top 0 needs top 1, cursor 39 needs 39 - 15 = 24, and a
// cursor above the top becomes the top. Five entries fit whole, so a top of 20 falls back to 0.
INSTANTIATE_TEST_SUITE_P(Table, BrowserTop,
                         ::testing::Values(TopCase{0, 0, 40, 0}, TopCase{15, 0, 40, 0},
                                           TopCase{16, 0, 40, 1}, TopCase{39, 0, 40, 24},
                                           TopCase{10, 12, 40, 10}, TopCase{20, 10, 40, 10},
                                           TopCase{3, 20, 5, 0},  // the list got shorter
                                           TopCase{0, 0, 0, 0}));

}  // namespace
}  // namespace quorvel
