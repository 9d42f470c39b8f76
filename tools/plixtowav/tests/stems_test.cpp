// --stems: one file per channel in one pass, each channel alone through the
// mixer, and where a bounce goes when no output is named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

// The names in a folder (not below it), sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Three channels on three samples of their own (one name with a space, one
// with a control character), overlapping, loud enough that a shift of the
// soft clipping rounds in every frame, never so loud that the mix saturates.
struct ThreeChannelSong {
  testing::ScratchDir dir;
  ThreeChannelSong() {
    const char* names[] = {"kick", "snare drum", "hi\001hat"};
    std::vector<std::string> paths;
    for (int s = 0; s < 3; ++s) {
      testing::Frames frames;
      for (int i = 0; i < 9000; ++i) {
        const double t = i / 44100.0;
        frames.emplace_back(static_cast<int16_t>(6000 * std::sin(2 * M_PI * (220 + 110 * s) * t)),
                            static_cast<int16_t>(5000 * std::sin(2 * M_PI * (330 + 70 * s) * t)));
      }
      const std::string path = std::string("./samples/") + names[s] + ".wav";
      testing::writeWav(dir / path.substr(2), 2, 44100, 16, testing::stereoBytes(frames));
      paths.push_back(path);
    }
    Song song = test::makeSong(paths, 3, 0, 600);
    for (int c = 0; c < 3; ++c) {
      song.channels[static_cast<size_t>(c)].left = MAX_LEVEL - 40 * c;
      song.channels[static_cast<size_t>(c)].right = MAX_LEVEL;
      for (int n = c; n < 16; n += 4) test::setStep(song.channels[static_cast<size_t>(c)], n, Note);
    }
    test::saveSong(dir / "song.plix", song);
  }
  std::string path() const { return dir.path(); }
};

const std::vector<std::string> STEM_NAMES = {"-00-kick.", "-01-snare drum.", "-02-hi_hat."};

// Lossless: the stems add up to the mix. Without soft clipping exactly; with
// it, every addition in the mix is shifted and rounded down, and each stem
// is rounded apart from the others: the sum stays within a step a channel.
TEST(PlixToWavStems, LosslessStemsSumToTheMix) {
  ThreeChannelSong song;
  const struct {
    const char* format;
    const char* softClipping;
    int tolerance;
  } cases[] = {
      {"wav", "0", 0}, {"flac", "0", 0}, {"wav", "1", 3}, {"flac", "2", 3}, {"wav", "4", 3}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.format) + " soft clipping " + c.softClipping;
    const std::string mix = std::string("mix.") + c.format;
    ASSERT_EQ(
        test::runProgram(song.path(), {"--soft-clipping", c.softClipping, "song.plix", mix}).status,
        0)
        << what;
    const test::RunResult r = test::runProgram(
        song.path(), {"--stems", "--soft-clipping", c.softClipping, "song.plix", mix});
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    const test::WavContents whole = test::readWav(song.dir / mix);
    ASSERT_TRUE(whole.read) << what;
    std::vector<int> sum(whole.values.size(), 0);
    for (const std::string& stem : STEM_NAMES) {
      const std::string file = std::string("mix") + stem + c.format;
      EXPECT_NE(r.out.find("'" + file + "'"), std::string::npos) << r.out;
      const test::WavContents got = test::readWav(song.dir / file);
      ASSERT_TRUE(got.read) << file;
      ASSERT_EQ(got.values.size(), whole.values.size()) << file;
      // Each stem is its channel alone, not the mix again or silence.
      EXPECT_NE(got.values, whole.values) << file;
      EXPECT_GT(*std::max_element(got.values.begin(), got.values.end()), 100) << file;
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += got.values[i];
    }
    int worst = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
      const int below = whole.values[i] - sum[i];
      worst = std::max(worst, std::abs(below));
    }
    EXPECT_LE(worst, c.tolerance) << what;
    for (const std::string& stem : STEM_NAMES)
      std::filesystem::remove(song.dir / (std::string("mix") + stem + c.format));
  }
}

// Lossy: every stem decodes, as long as the mix in that format.
TEST(PlixToWavStems, LossyStemsDecodeAtTheMixLength) {
  ThreeChannelSong song;
  for (const char* format : {"ogg", "opus", "mp3"}) {
    const std::string mix = std::string("mix.") + format;
    ASSERT_EQ(test::runProgram(song.path(), {"song.plix", mix}).status, 0) << format;
    const test::RunResult r = test::runProgram(song.path(), {"--stems", "song.plix", mix});
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    const size_t length = test::readWav(song.dir / mix).values.size();
    ASSERT_GT(length, 0u) << format;
    for (const std::string& stem : STEM_NAMES) {
      const test::WavContents got = test::readWav(song.dir / (std::string("mix") + stem + format));
      ASSERT_TRUE(got.read) << format << stem;
      EXPECT_EQ(got.values.size(), length) << format << stem;
    }
  }
}

TEST(PlixToWavStems, DefaultGoesToExportsOrIntoAFolderAndStandardOutputIsRefused) {
  ThreeChannelSong song;
  const test::RunResult r = test::runProgram(song.path(), {"--stems", "song.plix"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected;
  for (const std::string& stem : STEM_NAMES) expected.push_back("song" + stem + "wav");
  EXPECT_EQ(namesIn(song.dir / "exports"), expected);
  // A folder as the output takes them named after the song.
  std::filesystem::create_directory(song.dir / "stems");
  ASSERT_EQ(
      test::runProgram(song.path(), {"--stems", "--format", "flac", "song.plix", "stems"}).status,
      0);
  expected.clear();
  for (const std::string& stem : STEM_NAMES) expected.push_back("song" + stem + "flac");
  EXPECT_EQ(namesIn(song.dir / "stems"), expected);
  const test::RunResult piped = test::runProgram(song.path(), {"--stems", "song.plix", "-"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "");
  EXPECT_NE(piped.err.find("not standard output"), std::string::npos) << piped.err;
}

// A folder with samples/a.wav and a song playing it, at `song` below it.
void songAt(const testing::ScratchDir& dir, const std::string& song) {
  testing::writeWav(dir / "run/samples/a.wav", 2, 44100, 16,
                    testing::stereoBytes(testing::Frames(600, {20000, -20000})));
  Song s = test::makeSong({"./samples/a.wav"}, 1, 0, 2000);
  test::setStep(s.channels[0], 0, Note);
  std::filesystem::create_directories(std::filesystem::path(dir / song).parent_path());
  test::saveSong(dir / song, s);
}

// The exports folder of the song's run folder: the one its saves folder is
// in, or --root, or the current one; never the saves folder itself.
TEST(PlixToWavExports, TheRunFoldersExportsFolder) {
  const struct {
    const char* what;
    const char* cwd;  // below the scratch folder
    std::vector<std::string> args;
    const char* written;  // below the scratch folder
    const char* said;
  } cases[] = {
      {"from the run folder",
       "run",
       {"saves/song.plix"},
       "run/exports/song.wav",
       "exports/song.wav"},
      {"from elsewhere",
       ".",
       {"run/saves/song.plix"},
       "run/exports/song.wav",
       "run/exports/song.wav"},
      {"--root",
       ".",
       {"--root", "run", "run/saves/song.plix"},
       "run/exports/song.wav",
       "run/exports/song.wav"},
      {"format",
       "run",
       {"--format", "flac", "saves/song.plix"},
       "run/exports/song.flac",
       "exports/song.flac"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    songAt(dir, "run/saves/song.plix");
    const test::RunResult r = test::runProgram(dir / c.cwd, c.args);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_TRUE(test::readWav(dir / c.written).read) << c.what;
    EXPECT_NE(r.out.find(std::string("'") + c.said + "'"), std::string::npos) << r.out;
    EXPECT_EQ(namesIn(dir / "run/saves"), std::vector<std::string>{"song.plix"}) << c.what;
  }
}

TEST(PlixToWavExports, RefusedExportsFolderLeavesNothing) {
  const struct {
    const char* what;
    bool exportsIsAFile;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"a file has its name",
       true,
       {"saves/song.plix"},
       "Cannot make the exports folder 'exports': something else has its name.\n"},
      {"the run folder is not there",
       false,
       {"--root", "gone", "saves/song.plix"},
       "Cannot make the exports folder 'gone/exports': No such file or directory.\n"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir dir;
    songAt(dir, "run/saves/song.plix");
    if (c.exportsIsAFile) std::ofstream(dir / "run/exports") << "notes";
    const std::vector<std::string> before = namesIn(dir / "run");
    const test::RunResult r = test::runProgram(dir / "run", c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.message) << c.what;
    EXPECT_EQ(namesIn(dir / "run"), before) << c.what;
  }
}

// A folder nobody may write to: the output cannot be made, and the folder is
// left as it was. (Root may write anywhere.)
TEST(PlixToWavExports, UnwritableExportsFolderIsSaid) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  testing::ScratchDir dir;
  songAt(dir, "run/saves/song.plix");
  std::filesystem::create_directory(dir / "run/exports");
  ::chmod((dir / "run/exports").c_str(), 0555);
  const test::RunResult r = test::runProgram(dir / "run", {"saves/song.plix"});
  ::chmod((dir / "run/exports").c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Output cannot be created: exports/song.wav: Permission denied\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "run/exports"));
}

}  // namespace
}  // namespace quorvel
