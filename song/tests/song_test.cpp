/*
 * Checks the rules of the song model with GoogleTest: channel levels and muting, pattern growth,
 * reset, channel deletion, step timing, sample names and bank lookup. Each test builds its own
 * objects, so no state passes between tests. Song tests mostly drive the public calls, but set
 * fields directly where a state would be slow to reach or a default would hide a change. The
 * expected numbers tie the parts together: lastPattern is an index, so a new channel gets
 * lastPattern + 1 patterns, and a channel's id equals its position.
 */
#include "song/song.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Song, NewChannelHasEmptyPatternsAndDefaultLevels) {
  Song song;
  // Set before the channel is added, because addChannel sizes the pattern list from it: last index
  // 3 gives four patterns.
  song.lastPattern = 3;
  ASSERT_TRUE(song.addChannel(2));
  const Channel& c = song.channels[0];
  EXPECT_EQ(c.id, 0);
  EXPECT_EQ(c.sampleIndex, 2);
  ASSERT_EQ(c.patterns.size(), 4u);
  for (const Pattern& p : c.patterns) EXPECT_EQ(p, Pattern{});
  EXPECT_EQ(c.volume, 254);
  EXPECT_EQ(c.left, 127);
  EXPECT_EQ(c.right, 127);
  EXPECT_EQ(c.savedLeft, 127);
  EXPECT_EQ(c.savedRight, 127);
  EXPECT_EQ(c.muted, 0);
}

TEST(Song, MuteKeepsTheGainsAndUnmuteRestoresThem) {
  Channel c(0, 0);
  // Uneven gains, so that a restore to the default 127/127 or a left/right swap would show. They
  // add up to 254, which matches the default volume.
  c.left = 200;
  c.right = 54;
  c.mute();
  EXPECT_EQ(c.muted, 1);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.right, 0);
  c.unmute();
  EXPECT_EQ(c.muted, 0);
  EXPECT_EQ(c.left, 200);
  EXPECT_EQ(c.right, 54);
  // Volume returns along with the gains and again equals their sum, 200 + 54.
  EXPECT_EQ(c.volume, 254);
  c.toggleMute();
  EXPECT_EQ(c.muted, 1);
  c.toggleMute();
  EXPECT_EQ(c.left, 200);
}

enum class Level { Volume, Left, Right };

struct LevelCase {
  Level which;
  int32_t delta;
  int32_t left, right;  // before; volume = left + right
  // Expected return value. In the rows with false, the new values repeat the old ones: a refused
  // change leaves the channel untouched.
  bool applied;
  int32_t newLeft, newRight, newVolume;
};

// A volume step moves both gains, clamps each at its limits, then tests the sum: 0/100 with -1
// gives 0/99 and volume 99. A left or right step moves the other gain the opposite way, so 60/40
// with left -1 gives 59/41 and volume stays 100. It is refused when either gain would leave the
// range 0 to volume.
const LevelCase LEVEL_CASES[] = {
    {Level::Volume, +1, 127, 127, false, 127, 127, 254},  // sum would pass 254
    {Level::Volume, -1, 127, 127, true, 126, 126, 252},
    {Level::Volume, +1, 0, 100, true, 1, 101, 102},
    {Level::Volume, -1, 0, 100, true, 0, 99, 99},     // left stays clamped at 0
    {Level::Volume, +1, 254, 0, false, 254, 0, 254},  // left clamped, right +1 gives 255
    {Level::Volume, -1, 0, 0, true, 0, 0, 0},
    {Level::Left, +1, 127, 127, true, 128, 126, 254},
    {Level::Left, +1, 254, 0, false, 254, 0, 254},
    {Level::Left, -1, 0, 254, false, 0, 254, 254},
    {Level::Left, -1, 60, 40, true, 59, 41, 100},
    {Level::Left, +1, 100, 0, false, 100, 0, 100},  // left may not pass volume
    {Level::Right, +1, 127, 127, true, 126, 128, 254},
    {Level::Right, -1, 10, 0, false, 10, 0, 10},
    {Level::Right, +1, 0, 254, false, 0, 254, 254},
};

TEST(Song, LevelRuleKeepsVolumeTheSumOfTheGains) {
  for (const LevelCase& t : LEVEL_CASES) {
    Channel c(0, 0);
    c.left = t.left;
    c.right = t.right;
    // The rows assume this sum holds beforehand; the constructor's 254 would be wrong for a row
    // such as 0/100.
    c.volume = t.left + t.right;
    const bool applied = t.which == Level::Volume ? c.changeVolume(t.delta)
                         : t.which == Level::Left ? c.changeLeft(t.delta)
                                                  : c.changeRight(t.delta);
    // Names the failing row, since all rows share the same expectations. The cast is needed
    // because a scoped enum has no implicit conversion to a number.
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(t.which) << " delta "
                                      << t.delta << " from " << t.left << "/" << t.right);
    EXPECT_EQ(applied, t.applied);
    EXPECT_EQ(c.left, t.newLeft);
    EXPECT_EQ(c.right, t.newRight);
    EXPECT_EQ(c.volume, t.newVolume);
  }
}

TEST(Song, LoweredPatternsComeBackUnchanged) {
  Song song;
  song.addChannel(0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(song.growLastPattern());
  song.channels[0].patterns[5][9] = {6, 4444};
  song.channels[0].patterns[5][0] = {2, 0};
  // A copy, not a reference, so the later comparison is against the contents from before the
  // shrink.
  const Pattern five = song.channels[0].patterns[5];

  ASSERT_TRUE(song.shrinkLastPattern());
  EXPECT_EQ(song.lastPattern, 4);
  // Shrinking lowers only the index; the sixth pattern stays stored, which is what lets growing
  // bring its notes back.
  EXPECT_EQ(song.channels[0].patterns.size(), 6u);
  ASSERT_TRUE(song.growLastPattern());
  EXPECT_EQ(song.lastPattern, 5);
  EXPECT_EQ(song.channels[0].patterns.size(), 6u);
  EXPECT_EQ(song.channels[0].patterns[5], five);
}

TEST(Song, GrowingAddsPatternsOnlyWhereNeeded) {
  Song song;
  song.addChannel(0);
  song.growLastPattern();
  song.growLastPattern();
  song.shrinkLastPattern();
  // lastPattern is 1 here after two grows and one shrink. The next grow makes it 2, which the
  // first channel already covers, so only the second gains a pattern.
  song.addChannel(0);  // made with two patterns, the first has three
  ASSERT_TRUE(song.growLastPattern());
  EXPECT_EQ(song.channels[0].patterns.size(), 3u);
  EXPECT_EQ(song.channels[1].patterns.size(), 3u);
  EXPECT_EQ(song.channels[1].patterns[2], Pattern{});
}

TEST(Song, PatternCountStopsAtItsLimits) {
  Song song;
  song.addChannel(0);
  EXPECT_FALSE(song.shrinkLastPattern());
  EXPECT_EQ(song.lastPattern, 0);
  song.lastPattern = MAX_LAST_PATTERN - 1;
  // Keeps the list in step with the index set by hand: last index 42998 means 42999 patterns, and
  // the one allowed grow adds the last.
  song.channels[0].patterns.resize(MAX_LAST_PATTERN);
  EXPECT_TRUE(song.growLastPattern());
  EXPECT_EQ(song.lastPattern, 42999);
  EXPECT_FALSE(song.growLastPattern());
  EXPECT_EQ(song.lastPattern, 42999);
  EXPECT_EQ(song.channels[0].patterns.size(), 43000u);
}

// Tempo, lines per beat, channels, bank and pattern index are moved off their defaults first, so
// each check can fail. The last loaded name and the loaded flag survive as well as the song name.
TEST(Song, ResetForNewSongEmptiesTheSongAndKeepsItsName) {
  Song song;
  song.songName = "tune";
  song.lastLoadedName = "abc";
  song.loadedOnce = true;
  song.bpm = 150;
  song.linesPerBeat = 3;
  song.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/b.wav"));
  for (int i = 0; i < 3; ++i) song.addChannel(i % 2);
  song.growLastPattern();

  song.resetForNewSong();
  EXPECT_TRUE(song.channels.empty());
  EXPECT_EQ(song.sampleBank.size(), 0);
  EXPECT_EQ(song.bpm, 120);
  EXPECT_EQ(song.stepDuration(), 125);
  EXPECT_EQ(song.linesPerBeat, 4);
  EXPECT_EQ(song.lastPattern, 0);
  EXPECT_EQ(song.songName, "tune");
  EXPECT_EQ(song.lastLoadedName, "abc");
  EXPECT_TRUE(song.loadedOnce);
}

TEST(Song, DeletingAChannelRenumbersTheOnesAfterIt) {
  Song song;
  for (int i = 0; i < 3; ++i) song.addChannel(i);
  ASSERT_TRUE(song.deleteChannel(1));
  ASSERT_EQ(song.channels.size(), 2u);
  EXPECT_EQ(song.channels[0].id, 0);
  EXPECT_EQ(song.channels[1].id, 1);
  // The id follows the new position, while the sample index still points at the same bank entry.
  EXPECT_EQ(song.channels[1].sampleIndex, 2);
  // Index 2 was valid before the deletion and is now one past the end.
  EXPECT_FALSE(song.deleteChannel(2));
  EXPECT_FALSE(song.deleteChannel(-1));
  EXPECT_EQ(song.channels.size(), 2u);
}

TEST(Song, ChannelPastTheVoiceTableIsRefused) {
  Song song;
  for (int i = 0; i < MAX_CHANNELS; ++i) ASSERT_TRUE(song.addChannel(0));
  EXPECT_FALSE(song.addChannel(0));
  EXPECT_EQ(song.channels.size(), 512u);
  EXPECT_EQ(song.channels.back().id, 511);
}

TEST(Song, StepDuration) {
  Song song;
  // The results match 15000 / bpm rounded down: 7 gives 2142 from 2142.86, and 60001 gives 0. Only
  // the first entry spells out its type, from which the list's element type is deduced.
  for (const auto& [bpm, ms] :
       {std::pair{120, 125}, {5, 3000}, {1, 15000}, {7, 2142}, {1000, 15}, {60001, 0}}) {
    song.bpm = bpm;
    EXPECT_EQ(song.stepDuration(), ms) << bpm;
  }
}

// The name is what follows the last slash, less its final four characters, whatever they are:
// "abcd" becomes empty. Digits at the end then go too, so "snare01.wav" becomes "snare".
TEST(Sample, NameFromPath) {
  const std::pair<const char*, const char*> table[] = {
      {"./samples/kick.wav", "kick"},
      {"./samples/drums/snare01.wav", "snare"},
      {"./samples/ab.wav", "ab"},
      {"./samples/abcd", ""},
      {"./samples/abc", "abc"},  // fewer than four characters stay whole
      {"hat.wav", "hat"},
      {"./samples/x/", ""},
  };
  for (const auto& [path, name] : table) EXPECT_EQ(Sample::nameFromPath(path), name) << path;
  const Sample s("./samples/drums/snare01.wav");
  EXPECT_EQ(s.path, "./samples/drums/snare01.wav");
  EXPECT_EQ(s.name, "snare");
  EXPECT_TRUE(s.empty());
}

TEST(SampleBank, FindsTheFirstSampleWithThePath) {
  SampleBank bank;
  EXPECT_EQ(bank.findByPath("./samples/a.wav"), -1);
  EXPECT_EQ(bank.append(std::make_unique<Sample>("./samples/a.wav")), 0);
  // Paths are compared as plain text, so the doubled slash makes a different path. The third
  // append shows that duplicates are accepted and get their own index.
  EXPECT_EQ(bank.append(std::make_unique<Sample>("./samples//a.wav")), 1);
  EXPECT_EQ(bank.append(std::make_unique<Sample>("./samples/a.wav")), 2);
  EXPECT_EQ(bank.findByPath("./samples/a.wav"), 0);
  EXPECT_EQ(bank.findByPath("./samples//a.wav"), 1);
  EXPECT_EQ(bank.findByPath("./samples/a.wa"), -1);
  bank.clear();
  EXPECT_EQ(bank.size(), 0);
}

}  // namespace
}  // namespace quorvel
