/*
 * Runs readConfig and writeConfig on files in a scratch directory and checks the result, the error
 * text and the two settings. A table feeds readConfig small files; its expected settings hold for
 * refused files too, which must leave Settings as they were. The other tests cover size, paths
 * that cannot be opened, and writing, where the output of writeConfig goes back through
 * readConfig.
 */
#include "song/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "testing/files.h"
#include "testing/limits.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

const char* const CANT_OPEN = "#Error: Can't open config file.\n";
const char* const INCORRECT = "#Error: Incorrect config file.\n";

// The rows pin down the format: exactly three line feeds, and a number taken from the front of
// each of the first two lines. A line without a leading number keeps the old value, so
// "90\noff\n0\n0" gives 90 and 0.
struct ConfigCase {
  const char* what;
  const char* text;
  const char* error;  // nullptr: accepted
  int32_t globalVolume;
  int32_t softClipping;
};

// Settings start at 128 and 0, as before the file is read.
const ConfigCase CASES[] = {
    {"defaults as written", "128\n0\n0\n0", nullptr, 128, 0},
    {"line feed after the fourth line", "200\n1\n0\n0\n", INCORRECT, 128, 0},
    {"lines three and four hold anything", "255\n1\nabc\nxyz", nullptr, 255, 1},
    {"first line only letters", "loud\n1\n0\n0", nullptr, 128, 1},
    {"second line only letters", "90\noff\n0\n0", nullptr, 90, 0},
    {"negative and above 255 unchanged", "-20\n7\n0\n0", nullptr, -20, 7},
    {"above 255", "300\n0\n0\n0", nullptr, 300, 0},
    {"digits then letters", "42abc\n1x\n0\n0", nullptr, 42, 1},
    {"leading blanks and carriage returns", "  \t64\r\n 1\r\n0\r\n0\r", nullptr, 64, 1},
    {"plus sign", "+77\n0\n0\n0", nullptr, 77, 0},
    {"four empty lines", "\n\n\n", nullptr, 128, 0},
    {"empty file", "", INCORRECT, 128, 0},
    {"three lines", "1\n2\n3", INCORRECT, 128, 0},
    {"five lines", "1\n2\n3\n4\n5", INCORRECT, 128, 0},
    {"too large for 32 bits", "99999999999\n-99999999999\n0\n0", nullptr, INT32_MAX, INT32_MIN},
};

TEST(Config, ReadsTheTableOfFiles) {
  ScratchDir dir;
  for (const ConfigCase& c : CASES) {
    SCOPED_TRACE(c.what);
    testing::writeText(dir / "quorvel.conf", c.text);
    Settings settings;
    std::ostringstream err;
    const bool ok = readConfig(dir / "quorvel.conf", settings, err);
    EXPECT_EQ(ok, c.error == nullptr);
    EXPECT_EQ(err.str(), c.error ? c.error : "");
    EXPECT_EQ(settings.globalVolume, c.globalVolume);
    EXPECT_EQ(settings.softClipping, c.softClipping);
  }
}

// A gigabyte (sparse, so it takes no disk) is refused after its first
// kilobytes, within a small address space; read whole it would need three
// times its size.
TEST(Config, HugeFileIsRefusedWithoutReadingIt) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  ScratchDir dir;
  testing::writeText(dir / "quorvel.conf", "128\n0\n0\n0");
  // The added bytes read as zeros and bring no line feed, so the file still has four lines; its
  // size is what must get it refused.
  std::filesystem::resize_file(dir / "quorvel.conf", 1u << 30);
  Settings settings;
  std::ostringstream err;
  bool read = true;
  {
    testing::AddressSpaceCap cap(32u << 20);
    ASSERT_TRUE(cap.ok());
    read = readConfig(dir / "quorvel.conf", settings, err);
  }
  EXPECT_FALSE(read);
  EXPECT_EQ(err.str(), INCORRECT);

  // The longest file taken is still read.
  testing::writeText(dir / "quorvel.conf", "99\n1\n0\n" + std::string(MAX_CONFIG_BYTES - 7, 'x'));
  // The seven bytes before the letters bring the file to exactly MAX_CONFIG_BYTES. Clearing err
  // keeps the earlier refusal out of the message printed if this read fails.
  err.str("");
  EXPECT_TRUE(readConfig(dir / "quorvel.conf", settings, err)) << err.str();
  EXPECT_EQ(settings.globalVolume, 99);
}

TEST(Config, UnopenableFileIsReported) {
  ScratchDir dir;
  // A named pipe is refused at once instead of holding start-up until
  // someone writes to it.
  testing::NamedPipe pipe(dir / "pipe.conf");
  ASSERT_TRUE(pipe.made());
  for (const std::string& path : {dir / "missing.conf", dir.path(), dir / "pipe.conf"}) {
    Settings settings;
    std::ostringstream err;
    bool read = true;
    EXPECT_LT(testing::millisecondsOf([&] { read = readConfig(path, settings, err); }), 1500)
        << path;
    EXPECT_FALSE(read) << path;
    EXPECT_EQ(err.str(), CANT_OPEN) << path;
  }
}

// The text ends without a line feed, because readConfig refuses a file that has a fourth one.
TEST(Config, DefaultsAreTheNineBytes) {
  ScratchDir dir;
  ASSERT_TRUE(writeConfig(dir / "quorvel.conf", Settings{}));
  const std::vector<uint8_t> bytes = testing::readBytes(dir / "quorvel.conf");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "128\n0\n0\n0");
}

TEST(Config, WrittenFilesReadBack) {
  ScratchDir dir;
  // Six lines, longer than what replaces them: an old tail left behind would add lines and make
  // readConfig refuse the file.
  testing::writeText(dir / "quorvel.conf", "1\n2\n3\n4\n5\n6\n");
  for (const Settings& s : {Settings{0, 1}, Settings{255, 0}, Settings{-7, 3}}) {
    ASSERT_TRUE(writeConfig(dir / "quorvel.conf", s));
    // None of the written settings has volume 1, so a matching volume must have come from the
    // file.
    Settings back{1, 1};
    std::ostringstream err;
    EXPECT_TRUE(readConfig(dir / "quorvel.conf", back, err));
    EXPECT_EQ(back.globalVolume, s.globalVolume);
    EXPECT_EQ(back.softClipping, s.softClipping);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"quorvel.conf"});
}

TEST(Config, FailedWriteIsReportedAndKeepsTheOldFile) {
  ScratchDir dir;
  EXPECT_FALSE(writeConfig(dir / "no/quorvel.conf", Settings{}));
  ::mkdir((dir / "quorvel.conf").c_str(), 0755);
  // A directory already has the target name, so the write cannot succeed; the listing below shows
  // that nothing was left beside it.
  EXPECT_FALSE(writeConfig(dir / "quorvel.conf", Settings{}));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"quorvel.conf"});
}

}  // namespace
}  // namespace quorvel
