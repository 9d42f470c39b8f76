// The handheld build as the handheld has always behaved, through whole
// passes: its questions (none about unsaved work, nothing written aside),
// its one-line sample browser and its step clock. Built only with
// QUORVEL_GP2X; the desktop build's additions have tests of their own.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/recovery.h"
#include "song/song_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

static_assert(!DESKTOP_BUILD, "the handheld's own tests, built only for the handheld");

int cellX(int s) { return clickArea(ControlId::StepCells, s).centreX(); }
const int ROW0_Y = clickArea(ControlId::StepCells).centreY();

class HandheldTest : public test::AppFixture {
 public:
  // For the cases of the tables.
  using test::AppFixture::app;
  using test::AppFixture::pressButton;
  void clickAt(int x, int y) {
    click(x, y);
    runPasses(1);  // the release
  }
  void clickControl(ControlId id) {
    const Area a = clickArea(id);
    clickAt(a.centreX(), a.centreY());
  }
  // A channel added from samples/kick.wav with a note painted on it: what
  // the desktop build would ask about before throwing it away.
  void paintASong() {
    test::writeWav("samples/kick.wav", 100);
    startSampleBrowser(app->browsers.samples);
    clickControl(ControlId::NewChannel);
    ASSERT_TRUE(app->lines.sampleBrowser);
    pressButton(BTN_B);
    ASSERT_EQ(app->song.channelCount(), 1);
    // The tool re-arms on the first event with the button up 380 ms after
    // the click on "New".
    advance(380);
    seams.pushMotion(cellX(3), ROW0_Y);
    runPasses(1);
    clickAt(cellX(3), ROW0_Y);
    ASSERT_EQ(app->song.channels[0].patterns[0][3].kind, Note);
  }
};

// What throws the song away asks only what the handheld always asked, in
// its words, however much is unsaved; the song is never written aside.
struct QuestionCase {
  const char* name;
  void (*ask)(HandheldTest&);
  const char* shown;     // the bottom line after `ask`; null: nothing is asked
  const char* notShown;  // what the desktop would say instead
  int confirm;           // the button that answers yes
  bool (*wentOn)(const App&);
};
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

const QuestionCase QUESTION_CASES[] = {
    {"quit", [](HandheldTest& t) { t.pressButton(BTN_START); },
     "Quit? (START to confirm, X to deny)", "Song not saved! Quit? (b: yes, x: no)", BTN_START,
     [](const App& a) { return !a.running; }},
    {"load",
     [](HandheldTest& t) {
       refreshSongList(*t.app);
       t.clickControl(ControlId::LoadSong);
       t.pressButton(BTN_B);
     },
     nullptr, "Song not saved! Load? (b: yes, x: no)", BTN_B,
     [](const App& a) { return a.song.bpm == 90 && a.status.text == "Song loaded!"; }},
    {"newSong", [](HandheldTest& t) { t.clickControl(ControlId::NewSong); }, "make a new song?",
     "Song not saved! Make a new song?", BTN_B,
     [](const App& a) { return a.song.channels.empty(); }},
    {"deleteChannel", [](HandheldTest& t) { t.clickControl(ControlId::DeleteChannel); },
     "channel to delete: C0", "channel to delete: C0 kick", BTN_B,
     [](const App& a) { return a.song.channels.empty(); }},
};

class HandheldQuestions : public HandheldTest,
                          public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(HandheldQuestions, AskOnlyWhatTheHandheldAskedAndWriteNothingAside) {
  const QuestionCase& c = GetParam();
  Song other;
  other.bpm = 90;
  ASSERT_TRUE(writeSongFile("saves/other.plix", other).ok);
  paintASong();
  c.ask(*this);
  EXPECT_FALSE(videoShowsText(c.notShown, BOTTOM_LINE_X, 229));
  if (c.shown) {
    EXPECT_TRUE(videoShowsText(c.shown, BOTTOM_LINE_X, 229));
    EXPECT_FALSE(c.wentOn(*app));
    advance(AUTOSAVE_PERIOD_MS);
    runPasses(1);
    EXPECT_TRUE(videoShowsText(c.shown, BOTTOM_LINE_X, 229)) << "still asking";
    pressButton(c.confirm);
  }
  EXPECT_TRUE(c.wentOn(*app));
  EXPECT_FALSE(fs::exists(RECOVERY_FILE_NAME));
}

INSTANTIATE_TEST_SUITE_P(Cases, HandheldQuestions, ::testing::ValuesIn(QUESTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandheldTest, UnsavedWorkIsNeverWrittenAside) {
  paintASong();
  for (int i = 0; i < 4; ++i) runPasses(1, AUTOSAVE_PERIOD_MS);
  EXPECT_FALSE(fs::exists(RECOVERY_FILE_NAME));
}

// The samples folder in the order the directory is read, not sorted.
TEST_F(HandheldTest, TheBrowserListsTheFolderInTheOrderItIsRead) {
  for (const char* name : {"b10.wav", "b9.wav", "a.wav", "B2.wav", "c1.wav", "c01.wav", "b1.wav",
                           "z.wav", "kick.wav", "Snare.WAV", "hat.Wav", "a2.wav"})
    test::writeWav(std::string("samples/") + name, 10);
  std::vector<std::string> read;
  DIR* dir = opendir("samples");
  ASSERT_NE(dir, nullptr);
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") read.push_back(name);
  }
  closedir(dir);
  startSampleBrowser(app->browsers.samples);
  EXPECT_EQ(app->browsers.samples.entries, read);
}

// The browser is the bottom line alone: the grid above it stays as it was.
TEST_F(HandheldTest, TheBrowserLineLeavesTheGridUncovered) {
  test::writeWav("samples/kick.wav", 100);
  test::writeWav("samples/snare.wav", 100);
  startSampleBrowser(app->browsers.samples);
  addTestChannel();
  compose(*app);
  runPasses(1);
  const int gridTop = clickArea(ControlId::StepCells).y0;
  auto gridPixels = [&] {
    std::vector<uint32_t> pixels;
    for (int y = gridTop; y < 229; ++y)
      for (int x = 0; x < 320; ++x) pixels.push_back(videoPixel(x, y));
    return pixels;
  };
  const std::vector<uint32_t> before = gridPixels();
  clickControl(ControlId::NewChannel);
  ASSERT_TRUE(app->lines.sampleBrowser);
  advance(275);
  seams.held = {BTN_DOWN};  // held, the cursor moves on
  runPasses(1);
  seams.held.clear();
  ASSERT_EQ(app->browsers.samples.cursor, 1);
  runPasses(3, 300);
  EXPECT_TRUE(
      videoShowsText("sample to load: " + app->browsers.samples.entries[1], BOTTOM_LINE_X, 229));
  EXPECT_EQ(gridPixels(), before);
}

// The step clock at the tempos that bound it: a step is due `stepDuration`
// (60000 / bpm >> 2) milliseconds after the last one was handled, the time
// it was late is the latency, lateness is never caught up, and at most one
// step plays in a pass.
struct ClockCase {
  const char* name;
  int32_t bpm;
  int32_t duration;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class HandheldClock : public HandheldTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(HandheldClock, AStepIsDueItsDurationAfterTheLastWasHandled) {
  const ClockCase& c = GetParam();
  app->song.bpm = c.bpm;
  ASSERT_EQ(app->song.stepDuration(), c.duration);
  const auto d = static_cast<uint32_t>(c.duration);
  const Transport& t = app->transport;
  app->transport.lastTick = seams.now - d + (d > 0 ? 1 : 0);  // a millisecond short
  pressButton(BTN_SELECT);
  if (d > 0) {
    EXPECT_EQ(traceText(), "");
    advance(1);
    runPasses(1);
  }
  EXPECT_EQ(traceText(), "0\n");
  EXPECT_EQ(t.latency, 0);
  EXPECT_EQ(t.lastTick, seams.now);

  advance(d + 7);
  runPasses(1);
  EXPECT_EQ(traceText(), "0\n1\n");
  EXPECT_EQ(t.latency, 7);
  EXPECT_EQ(t.lastTick, seams.now);

  advance(10 * d + 3);
  runPasses(1);
  EXPECT_EQ(traceText(), "0\n1\n2\n") << "one step a pass, however late";
  EXPECT_EQ(t.latency, static_cast<int32_t>(9 * d + 3));
  runPasses(1);
  EXPECT_EQ(traceText(), d > 0 ? "0\n1\n2\n" : "0\n1\n2\n3\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, HandheldClock,
                         ::testing::Values(ClockCase{"slowest", 5, 3000},
                                           ClockCase{"startTempo", 120, 125},
                                           ClockCase{"fast", 241, 62},
                                           ClockCase{"everyPass", 15001, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
