/*
 * Runs the sample browser and the song list against real scratch folders and checks which names
 * are kept, in what order, and which error is reported when a folder cannot be opened or stops
 * part way. The file system decides the order, so the expected one comes from a separate readdir
 * pass: a folder must be filled before that pass and stay unchanged until the comparison.
 * RecordingCalls is handed in where a directory call has to fail at a chosen use. The walk tests
 * carry one SampleBrowser through nested folders, its history, depth and cursor building on the
 * step before. With naturalOrder set, the order is fixed and written out by hand.
 */
#include "song/listing.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>

#include "testing/files.h"
#include "testing/recording_file_calls.h"

namespace quorvel {
namespace {

using testing::RecordingCalls;
using testing::ScratchDir;

// The names readdir gives, in its order, "." and ".." left out.
std::vector<std::string> readdirOrder(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  while (const dirent* e = ::readdir(dir)) {
    // Copied at once, because the next readdir on the same stream may overwrite d_name.
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return names;
}

// Takes the vector by value, so the caller's listing keeps its own order. Duplicates survive the
// sort, so a name listed twice still fails a comparison.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

void makeFile(const std::string& path) { testing::writeText(path, "x"); }
// A fatal assertion in a helper ends only the helper; the test that called it goes on with the
// failure recorded.
void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

class SampleListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names cover three outcomes: kept bare (kick.WAV), kept as a full path for want of a dot
    // (README), and left out (loop.wave, notes.txt, take1., x.wAv).
    for (const char* f : {"kick.WAV", "Snare.Wav", "hat.wav", "loop.wave", "notes.txt", "README",
                          "take1.", ".beep.wav", "x.wAv"})
      makeFile(dir / f);
    // Both are folders, yet only "drums" is listed: the dot in the name decides, not the file
    // type. README, a plain file, is listed by the same rule.
    makeDir(dir / "drums");
    makeDir(dir / "old.kits");
  }
  ScratchDir dir;
};

TEST_F(SampleListing, KeepsWavFilesAndDotlessNamesInDirectoryOrder) {
  SampleBrowser browser;
  // Values other than 0, so a listing that reset the cursor or the depth would show below.
  browser.cursor = 2;
  browser.depth = 1;
  listSampleDirectory(browser, dir.path());

  const std::string d = dir.path();
  // The set of names is checked first, whatever their order, and with it their form: dot-less
  // names as full paths, wav names bare.
  EXPECT_EQ(sorted(browser.entries),
            sorted({"kick.WAV", "Snare.Wav", "hat.wav", ".beep.wav", d + "/README", d + "/drums"}));
  // The same rule applied to a second readdir pass, with the rejected names spelled out instead of
  // calling the code under test. "README" has no dot and is pushed as a path; "hat.wav" passes the
  // exclusions and is pushed as it is.
  std::vector<std::string> expectedOrder;
  for (const std::string& n : readdirOrder(d)) {
    if (n.find('.') == std::string::npos)
      expectedOrder.push_back(d + "/" + n);
    else if (n != "loop.wave" && n != "notes.txt" && n != "take1." && n != "old.kits" &&
             n != "x.wAv")
      expectedOrder.push_back(n);
  }
  EXPECT_EQ(browser.entries, expectedOrder);
  EXPECT_EQ(browser.directory, d);
  EXPECT_EQ(browser.cursor, 2);  // listing leaves the cursor and depth alone
  EXPECT_EQ(browser.depth, 1);
}

// An unreadable directory is an error, not an empty folder; the next good
// listing clears it.
TEST_F(SampleListing, UnopenableDirectoryListsNothingAndKeepsTheError) {
  SampleBrowser browser;
  listSampleDirectory(browser, dir.path());
  // The first listing must leave entries behind, or the empty list after the failure would prove
  // nothing.
  ASSERT_FALSE(browser.entries.empty());
  EXPECT_EQ(browser.error, 0);
  listSampleDirectory(browser, dir / "README");  // a dot-less plain file
  EXPECT_TRUE(browser.entries.empty());
  // The directory follows the request even though the open failed, and the error says why: ENOTDIR
  // for a plain file, ENOENT for a name that does not exist.
  EXPECT_EQ(browser.directory, dir / "README");
  EXPECT_EQ(browser.error, ENOTDIR);
  listSampleDirectory(browser, dir / "missing");
  EXPECT_TRUE(browser.entries.empty());
  EXPECT_EQ(browser.error, ENOENT);
  listSampleDirectory(browser, dir.path());
  EXPECT_EQ(browser.error, 0);
}

TEST(WavExtension, ComparesTheTextAfterTheLastDot) {
  // Three spellings pass, "wav", "Wav" and "WAV", while "wAV" does not, so this is not a
  // comparison that ignores case. Nothing is needed before the dot (".wav"), but the dot itself is
  // ("wav" fails).
  const std::pair<const char*, bool> table[] = {
      {"a.wav", true},   {"a.Wav", true},      {"a.WAV", true},     {"a.wAV", false},
      {"a.wave", false}, {"a.wav.txt", false}, {"a.txt.wav", true}, {".wav", true},
      {"wav", false},    {"a.", false},
  };
  for (const auto& [name, wav] : table) EXPECT_EQ(hasWavExtension(name), wav) << name;
}

// Unlike the sample browser, the song list filters neither by extension nor by type: a hidden file
// and a folder come back too, as bare names in readdir's order.
TEST(SongListing, ListsEveryNameButDotAndDotDot) {
  ScratchDir dir;
  for (const char* f : {"abc.plix", "notes.txt", ".hidden", "noext"}) makeFile(dir / f);
  makeDir(dir / "sub");
  const std::vector<std::string> names = listSongDirectory(dir.path());
  EXPECT_EQ(sorted(names), sorted({"abc.plix", "notes.txt", ".hidden", "noext", "sub"}));
  EXPECT_EQ(names, readdirOrder(dir.path()));
  // Starts at -1, so the 0 seen after a good listing must have been written by the call.
  int error = -1;
  EXPECT_EQ(listSongDirectory(dir.path(), &error), names);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(listSongDirectory(dir / "missing", &error).empty());
  EXPECT_EQ(error, ENOENT);
}

// A folder that fails while it is read: after the names read so far (none
// when it cannot be opened), the error is kept and nothing passes for the end
// of a short folder.
struct ReadFailure {
  // Also the googletest case name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* call;
  // Which use of `call` fails, counted from 1.
  int use;
  int namesBefore;  // readdir results (dots too) that come before the failure
};

void PrintTo(const ReadFailure& failure, std::ostream* os) { *os << failure.name; }

class FailingRead : public ::testing::TestWithParam<ReadFailure> {
 protected:
  void SetUp() override {
    // Four names plus "." and ".." make six readdir results. The seventh call is the one that
    // reports the end, which is why the table goes up to use 7.
    for (const char* f : {"a.wav", "b.plix", "c.wav", "drums"}) makeFile(dir / f);
    // Recorded with the plain calls before a failure is set up. Where "." and ".." fall among the
    // names is up to the file system, so the names that precede a failure have to be looked up.
    DIR* d = ::opendir(dir.path().c_str());
    while (const dirent* e = ::readdir(d)) order.push_back(e->d_name);
    ::closedir(d);
    calls.failCall = GetParam().call;
    calls.failAt = GetParam().use;
    calls.failErrno = EOVERFLOW;  // an inode number too large for the build
  }
  // The names before the failure, "." and ".." left out, each made by `form`.
  template <class Form>
  std::vector<std::string> readBefore(Form form) const {
    std::vector<std::string> names;
    // Dots use up a result but give no name: with namesBefore 2 and an order that starts with "."
    // and "..", the answer is empty.
    for (int i = 0; i < GetParam().namesBefore; ++i) {
      const std::string& n = order[static_cast<size_t>(i)];
      if (n != "." && n != "..") form(names, n);
    }
    return names;
  }
  ScratchDir dir;
  std::vector<std::string> order;  // readdir's own, dots too
  RecordingCalls calls;
};

TEST_P(FailingRead, SongListKeepsWhatWasReadAndTheError) {
  int error = 0;
  const std::vector<std::string> names = listSongDirectory(dir.path(), &error, calls);
  EXPECT_EQ(error, EOVERFLOW);
  EXPECT_EQ(names, readBefore([](auto& out, const std::string& n) { out.push_back(n); }));
  // A failed read must still close the stream once. After a failed opendir there is no stream, so
  // closedir must not be called.
  const bool opened = std::string(GetParam().call) != "opendir";
  EXPECT_EQ(calls.count("closedir"), opened ? 1 : 0) << "a folder opened is closed again";
}

TEST_P(FailingRead, SampleListKeepsWhatWasReadAndTheError) {
  SampleBrowser browser;
  listSampleDirectory(browser, dir.path(), calls);
  EXPECT_EQ(browser.error, EOVERFLOW);
  const std::string d = dir.path();
  // "drums" is the one dot-less name and takes the path form; "b.plix" matches neither branch and
  // drops out.
  EXPECT_EQ(browser.entries, readBefore([&](auto& out, const std::string& n) {
              if (n == "drums")
                out.push_back(d + "/" + n);
              else if (hasWavExtension(n))
                out.push_back(n);
            }));
}

// For readdir, namesBefore is the failing use less one. "TheEnd" fails the call that would have
// reported the end: all six results are in, yet the error must be kept, so a null from readdir
// alone does not mean the folder was read whole.
INSTANTIATE_TEST_SUITE_P(Table, FailingRead,
                         ::testing::Values(ReadFailure{"Opening", "opendir", 1, 0},
                                           ReadFailure{"FirstRead", "readdir", 1, 0},
                                           ReadFailure{"ThirdRead", "readdir", 3, 2},
                                           ReadFailure{"LastRead", "readdir", 6, 5},
                                           ReadFailure{"TheEnd", "readdir", 7, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The browser's walk: top, top/drums, top/drums/808.
class BrowserWalk : public ::testing::Test {
 protected:
  // The counts below rest on this tree: five entries in samples (four wav files and drums), three
  // in drums (two wav files and 808), one in 808.
  void SetUp() override {
    top = dir / "samples";
    makeDir(top);
    for (const char* f : {"a.wav", "b.wav", "c.wav", "d.wav"}) makeFile(top + "/" + f);
    makeDir(top + "/drums");
    for (const char* f : {"k.wav", "s.wav"}) makeFile(top + "/drums/" + f);
    makeDir(top + "/drums/808");
    makeFile(top + "/drums/808/bd.wav");
  }
  // Puts `entry` at `cursor` (readdir's order is the file system's) and moves
  // the cursor there.
  static void pointAt(SampleBrowser& b, const std::string& entry, int32_t cursor) {
    auto it = std::find(b.entries.begin(), b.entries.end(), entry);
    // Returns before the swap, which would otherwise go through the end iterator.
    ASSERT_NE(it, b.entries.end()) << entry;
    std::iter_swap(it, b.entries.begin() + cursor);
    b.cursor = cursor;
  }
  ScratchDir dir;
  std::string top;
};

TEST_F(BrowserWalk, EnterAndBackRestoreTheCursors) {
  SampleBrowser b;
  startSampleBrowser(b, top);
  EXPECT_EQ(b.directory, top);
  EXPECT_EQ(b.depth, 0);
  // Starting already records the top folder with cursor 0, so history holds one pair while depth
  // is still 0.
  EXPECT_EQ(b.history, (std::vector<std::pair<std::string, int32_t>>{{top, 0}}));
  EXPECT_EQ(b.entries.size(), 5u);

  // The cursors left behind, 3 here and 1 in drums, differ from each other and from 0, so one
  // restored from the wrong level, or not restored, shows.
  pointAt(b, top + "/drums", 3);
  enterSampleDirectory(b);
  EXPECT_EQ(b.directory, top + "/drums");
  EXPECT_EQ(b.cursor, 0);
  EXPECT_EQ(b.depth, 1);
  EXPECT_EQ(sorted(b.entries), sorted({"k.wav", "s.wav", top + "/drums/808"}));

  pointAt(b, top + "/drums/808", 1);
  enterSampleDirectory(b);
  EXPECT_EQ(b.directory, top + "/drums/808");
  EXPECT_EQ(b.entries, std::vector<std::string>{"bd.wav"});
  EXPECT_EQ(b.depth, 2);

  // False means there was a level to go back to; true, further down, tells the caller that the
  // browser closes.
  EXPECT_FALSE(leaveSampleDirectory(b));
  EXPECT_EQ(b.directory, top + "/drums");
  EXPECT_EQ(b.cursor, 1);
  EXPECT_EQ(b.depth, 1);

  EXPECT_FALSE(leaveSampleDirectory(b));
  EXPECT_EQ(b.directory, top);
  EXPECT_EQ(b.cursor, 3);
  EXPECT_EQ(b.depth, 0);

  EXPECT_TRUE(leaveSampleDirectory(b));  // at the top: lists it again and closes
  EXPECT_EQ(b.directory, top);
  EXPECT_EQ(b.entries.size(), 5u);
  EXPECT_EQ(b.cursor, 0);
  EXPECT_EQ(b.depth, 0);
  // Leaving the top took its own pair off the history too, so the next call has nothing to return
  // to.
  EXPECT_TRUE(b.history.empty());

  EXPECT_TRUE(leaveSampleDirectory(b));  // nothing left to go back to
  EXPECT_EQ(b.depth, 0);
}

TEST_F(BrowserWalk, RestoredCursorIsBroughtIntoAShorterListing) {
  SampleBrowser b;
  startSampleBrowser(b, top);
  pointAt(b, top + "/drums", 4);
  enterSampleDirectory(b);
  // The saved cursor is 4, the last of five entries. Only d.wav and drums are left, so it has to
  // come back as 1, the last valid index.
  for (const char* f : {"a.wav", "b.wav", "c.wav"}) ::unlink((top + "/" + f).c_str());
  EXPECT_FALSE(leaveSampleDirectory(b));
  EXPECT_EQ(b.entries.size(), 2u);
  EXPECT_EQ(b.cursor, 1);

  pointAt(b, top + "/drums", 0);
  enterSampleDirectory(b);
  // Now the folder to return to is gone as well. Leaving still answers false, with an empty list
  // and cursor 0.
  std::filesystem::remove_all(top);
  EXPECT_FALSE(leaveSampleDirectory(b));
  EXPECT_TRUE(b.entries.empty());
  EXPECT_EQ(b.cursor, 0);
}

// A folder that fails to be read is entered with what was read of it, and
// not at all when nothing was.
TEST_F(BrowserWalk, AFolderReadInPartIsEnteredWithWhatWasRead) {
  // The readdir use that fails, the answer to entering, and the entries held afterwards.
  const std::tuple<int, EnterResult, size_t> table[] = {
      {1, EnterResult::CannotOpen, 5},  // the top level stays
      {6, EnterResult::Entered, 3},     // "." ".." k.wav s.wav 808, then the failure
  };
  for (const auto& [failAt, result, entries] : table) {
    SampleBrowser b;
    startSampleBrowser(b, top);
    pointAt(b, top + "/drums", 0);
    // Handed only to the entering call, so the listing of the top folder does not count towards
    // failAt.
    RecordingCalls calls;
    calls.failCall = "readdir";
    calls.failAt = failAt;
    EXPECT_EQ(enterSampleDirectory(b, calls), result) << failAt;
    EXPECT_EQ(b.entries.size(), entries) << failAt;
    // failErrno is not set here, and the failure then arrives as EIO. When nothing was read, the
    // browser keeps the top folder's state, its error of 0 included.
    EXPECT_EQ(b.error, result == EnterResult::Entered ? EIO : 0) << failAt;
  }
}

TEST_F(BrowserWalk, EnteringWithNoEntryDoesNothing) {
  SampleBrowser b;
  startSampleBrowser(b, dir / "missing");
  EXPECT_TRUE(b.entries.empty());
  enterSampleDirectory(b);
  EXPECT_EQ(b.depth, 0);
  // The failed start left its one pair in the history; entering with no entry under the cursor
  // must not add a second.
  EXPECT_EQ(b.history.size(), 1u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

struct OrderCase {
  const char* name;
  std::vector<std::string> files;    // made in the folder
  std::vector<std::string> folders;  // made in the folder
  std::vector<std::string> listed;   // expected, folders as "/name"
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class NaturalListing : public ::testing::TestWithParam<OrderCase> {};

// A browser that asks for it lists folders first, then samples, each in
// natural order without regard to case; names keep their bytes.
TEST_P(NaturalListing, FoldersFirstThenSamplesInNaturalOrder) {
  const OrderCase& c = GetParam();
  testing::ScratchDir dir;
  for (const std::string& f : c.files) testing::writeText(dir / f, "x");
  for (const std::string& d : c.folders) ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
  SampleBrowser browser;
  // Has to be set before the listing, which does the sorting.
  browser.naturalOrder = true;
  listSampleDirectory(browser, dir.path());
  std::vector<std::string> expected;
  // A leading '/' marks a folder: "/Bass" becomes the scratch path followed by "/Bass", the form
  // in which dot-less names are listed.
  for (const std::string& e : c.listed) expected.push_back(e[0] == '/' ? dir.path() + e : e);
  EXPECT_EQ(browser.entries, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NaturalListing,
    ::testing::Values(
        OrderCase{"NumbersByValue",
                  {"t15.wav", "t2.wav", "t03.wav", "t10.wav", "t1.wav"},
                  {},
                  {"t1.wav", "t2.wav", "t03.wav", "t10.wav", "t15.wav"}},
        OrderCase{"CaseIgnored",
                  {"b.wav", "A.WAV", "C.Wav", "a2.wav"},
                  {},
                  {"A.WAV", "a2.wav", "b.wav", "C.Wav"}},
        OrderCase{"FoldersFirst",
                  {"a.wav", "z.wav"},
                  {"zeta", "Bass", "kit2", "kit10"},
                  {"/Bass", "/kit2", "/kit10", "/zeta", "a.wav", "z.wav"}},
        // UTF-8 names are listed byte for byte, after the ASCII letters.
        OrderCase{"Utf8BytesKept",
                  {"\xc3\xa9t\xc3\xa9.wav", "zed.wav", "eve.wav"},
                  {},
                  {"eve.wav", "zed.wav", "\xc3\xa9t\xc3\xa9.wav"}},
        OrderCase{"OthersStillLeftOut", {"notes.txt", "b.wav", "take1."}, {"old.kits"}, {"b.wav"}}),
    [](const auto& info) { return info.param.name; });

// Entering a folder and coming back keep the order.
TEST(NaturalListingWalk, EnteredAndLeftFoldersAreSortedToo) {
  testing::ScratchDir dir;
  const std::string top = dir / "samples";
  ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((top + "/kit").c_str(), 0755), 0);
  // By bytes S9 would come first, and with case ignored but digits compared one by one it would
  // come last; it lands in the middle only when both rules hold.
  for (const char* f : {"s10.wav", "S9.wav", "s1.wav"}) testing::writeText(top + "/kit/" + f, "x");
  testing::writeText(top + "/b.wav", "x");
  SampleBrowser b;
  b.naturalOrder = true;
  startSampleBrowser(b, top);
  EXPECT_EQ(b.entries, (std::vector<std::string>{top + "/kit", "b.wav"}));
  ASSERT_EQ(enterSampleDirectory(b), EnterResult::Entered);
  EXPECT_EQ(b.entries, (std::vector<std::string>{"s1.wav", "S9.wav", "s10.wav"}));
  // Leaving lists the top folder anew, so the flag set once at the start must still apply.
  leaveSampleDirectory(b);
  EXPECT_EQ(b.entries, (std::vector<std::string>{top + "/kit", "b.wav"}));
}

}  // namespace
}  // namespace quorvel
