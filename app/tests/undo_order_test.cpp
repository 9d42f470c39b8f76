// The order of the undo history's records as the program makes them: edits
// made through the input seams, undone one at a time (each undo must give
// back the song as it was before that edit, newest first), and one step whose
// records only come back right when replayed newest first.

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/test_support.h"
#include "song/song_file.h"
#include "ui/layout.h"

namespace quorvel {
namespace {

int centreX(ControlId id, int column = 0, int row = 0) {
  return clickArea(id, column, row).centreX();
}
int centreY(ControlId id, int column = 0, int row = 0) {
  return clickArea(id, column, row).centreY();
}

class UndoOrder : public test::AppFixture {
 public:
  void SetUp() override {
    if (!DESKTOP_BUILD) GTEST_SKIP() << "undo is a desktop addition";
    test::AppFixture::SetUp();
    app->audio.close();  // no callback: the test plays the steps itself
    for (int i = 0; i < 3; ++i) addSampleChannel(9000, 64);
    app->song.bpm = 150;  // a step of 100 ms
    app->history.clear();
    markSaved(*app);
    runPasses(2, 10);
  }
  std::vector<uint8_t> bytes() const { return encodeSong(app->song); }
  void key(SDLKey sym, int mod = KMOD_NONE) {
    seams.pushKey(sym, static_cast<SDLMod>(mod));
    runPass(*app);
    advance(10);
  }
  // A click that ends: press in one pass, release in the next.
  void tap(int x, int y) {
    click(x, y);
    advance(10);
    runPass(*app);
    advance(10);
  }
  void undo() { key(SDLK_z, KMOD_LCTRL); }
  void redo() { key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT); }
};

// Five kinds of change, each a step of its own; every undo takes back the
// newest, every redo makes the oldest not yet made again.
TEST_F(UndoOrder, StepsComeBackNewestFirstAndGoForwardOldestFirst) {
  std::vector<std::vector<uint8_t>> songs{bytes()};
  tap(centreX(ControlId::StepCells, 4), centreY(ControlId::StepCells, 0, 1));  // a note
  songs.push_back(bytes());
  key(SDLK_RIGHTBRACKET);  // lines per beat
  songs.push_back(bytes());
  tap(centreX(ControlId::MuteBox, 0, 2), centreY(ControlId::MuteBox, 0, 2));  // mute
  songs.push_back(bytes());
  key(SDLK_PAGEDOWN, KMOD_LCTRL);  // one pattern more, moved to
  songs.push_back(bytes());
  tap(centreX(ControlId::DeleteChannel), centreY(ControlId::DeleteChannel));
  key(SDLK_b);  // the delete selector's first channel
  songs.push_back(bytes());
  ASSERT_EQ(app->song.channelCount(), 2);
  for (size_t i = 1; i < songs.size(); ++i) ASSERT_NE(songs[i], songs[i - 1]) << "edit " << i;

  for (size_t i = songs.size() - 1; i > 0; --i) {
    undo();
    EXPECT_EQ(bytes(), songs[i - 1]) << "undo back to before edit " << i;
  }
  EXPECT_FALSE(unsavedChanges(*app));
  for (size_t i = 1; i < songs.size(); ++i) {
    redo();
    EXPECT_EQ(bytes(), songs[i]) << "redo of edit " << i;
  }
}

// A take is one step however much it holds: a hit recorded into channel 1,
// then channel 0 deleted, while the song plays. Undone, the deletion must go
// first (channel 1 is at position 0 until channel 0 is back), and the note
// after it; made again, the other way round.
TEST_F(UndoOrder, ATakeIsReplayedInTheOrderItWasMade) {
  const std::vector<uint8_t> before = bytes();
  key(SDLK_r, KMOD_LCTRL);  // recording armed
  key(SDLK_SPACE);          // playing
  app->transport.lastTick = seams.now - 100;
  runPass(*app);  // the first step plays
  key(SDLK_2);    // the pad of row 1: a note at the step being played
  tap(centreX(ControlId::DeleteChannel), centreY(ControlId::DeleteChannel));
  key(SDLK_b);  // channel 0 goes
  ASSERT_EQ(app->song.channelCount(), 2);
  key(SDLK_SPACE);  // stopped: the take ends
  key(SDLK_r, KMOD_LCTRL);
  runPasses(2, 10);
  const std::vector<uint8_t> after = bytes();
  ASSERT_NE(after, before);
  bool noted = false;
  for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s)
    noted = noted || app->song.channels[0].patterns[0][s].kind == Note;
  ASSERT_TRUE(noted) << "the hit was not recorded into the channel left";

  undo();
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(unsavedChanges(*app));
  undo();  // the take was one step: nothing before it
  EXPECT_EQ(bytes(), before);
  redo();
  EXPECT_EQ(bytes(), after);
}

}  // namespace
}  // namespace quorvel
