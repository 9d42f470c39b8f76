// Pads and recording: where a hit lands, what it sounds like, what it
// writes, and the hits a MIDI controller hands over from its own thread.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/hit_queue.h"
#include "app/midi_input.h"
#include "app/tests/test_support.h"
#include "audio/output.h"

namespace quorvel::test {
namespace {

// 150 BPM: a step lasts 100 ms, so a hit's share of a step is its offset.
constexpr int32_t BPM = 150;
constexpr uint32_t STEP_MS = 100;

class LiveTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->audio.close();  // the test is the audio thread
    app->song.bpm = BPM;
  }

  int32_t addChannel(int16_t value = 12000) { return addSampleChannel(value); }

  // Starts playing; the first step plays in the next pass.
  void play() {
    pressButton(BTN_SELECT);
    app->transport.lastTick = seams.now - STEP_MS;
  }
  // Plays `n` steps, each in a pass at the time it falls due; returns when
  // the last one played.
  uint32_t playSteps(int n) {
    for (int i = 0; i < n; ++i) {
      seams.now = app->transport.lastTick + STEP_MS;
      runPass(*app);
    }
    return seams.now;
  }
  // Pixels of `colour` in the top bar's mark at x (its letters fill the
  // first seven rows; the eighth is the tag's frame when that is shown).
  bool markShown(int x, uint32_t colour) const {
    for (int dy = 0; dy < 7; ++dy)
      for (int dx = 0; dx < 24; ++dx)
        if (videoPixel(x + dx, dy) == colour) return true;
    return false;
  }
  // Recording armed, plays `steps` steps; returns when the last one played.
  uint32_t armAndPlay(int steps) {
    pressCtrl(SDLK_r);
    play();
    return playSteps(steps);
  }
  // Key `pad` + 1 pressed at `arrival` and read by a pass at `readAt`.
  void hitKey(int32_t pad, uint32_t arrival, uint32_t readAt) {
    seams.now = readAt;
    seams.pushKey(static_cast<SDLKey>(SDLK_1 + pad));
    seams.arrivals.push_back(arrival);
    runPass(*app);
  }
  void pressCtrl(SDLKey key) {
    seams.pushKey(key, KMOD_LCTRL);
    runPass(*app);
  }

  // One device buffer as the audio callback renders it.
  std::vector<uint8_t> renderBuffer() {
    std::vector<uint8_t> out(256 * OUTPUT_FRAME_BYTES);
    renderOutput(out.data(), static_cast<int32_t>(out.size()), app->audio.voices,
                 app->song.channels.data(), app->song.channelCount(), 0);
    return out;
  }
};

TEST(Quantise, TheNearestStep) {
  const StepClock clock{1000, 100, 2, 7, 2, 8};
  struct Case {
    uint32_t offset;
    StepPlace expected;
  };
  const Case cases[] = {
      {0, {2, 7, false}},
      {49, {2, 7, false}},
      {50, {2, 8, true}},
      {99, {2, 8, true}},
      {130, {2, 8, true}},              // the clock is late: still the coming step
      {UINT32_MAX - 9, {2, 7, false}},  // 10 ms before the step was handled
  };
  for (const Case& c : cases) {
    const std::optional<StepPlace> place = quantiseHit(clock, 1000 + c.offset);
    ASSERT_TRUE(place.has_value()) << c.offset;
    EXPECT_EQ(*place, c.expected) << "offset " << c.offset;
  }
  // Before the first step of a run every hit goes to the step to come.
  EXPECT_EQ(quantiseHit({1000, 100, 0, -1, 3, 0}, 1000), (StepPlace{3, 0, true}));
  // After the end of the song a second half has no step.
  EXPECT_EQ(quantiseHit({1000, 100, 4, 15, -1, 0}, 1060), std::nullopt);
}

struct HitCase {
  const char* name;
  bool loopPattern;
  bool loopSong;
  int32_t startPattern;
  int stepsPlayed;  // the hit falls into the last of them
  uint32_t percent;
  int32_t pattern;  // where the note is written; -1 nowhere
  int32_t step;
  // The pass reads the key this much later (it was drawing): the hit counts
  // from when it arrived.
  uint32_t readLate = 0;
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class LiveHits : public LiveTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(LiveHits, LandOnTheNearestStepOfThePatternPlayed) {
  const HitCase& c = GetParam();
  addChannel();
  app->song.growLastPattern();  // patterns 0 and 1
  app->transport.loopPattern = c.loopPattern;
  app->transport.loopSong = c.loopSong;
  app->transport.currentPattern = c.startPattern;
  const uint32_t stepAt = armAndPlay(c.stepsPlayed);
  hitKey(0, stepAt + c.percent, stepAt + c.percent + c.readLate);
  using Place = std::pair<int32_t, int32_t>;
  const std::vector<Place> expected =
      c.pattern < 0 ? std::vector<Place>{} : std::vector<Place>{{c.pattern, c.step}};
  EXPECT_EQ(noteSteps(0), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveHits,
    ::testing::Values(HitCase{"start0", true, false, 0, 8, 0, 0, 7},
                      HitCase{"mid49", true, false, 0, 8, 49, 0, 7},
                      HitCase{"mid50", true, false, 0, 8, 50, 0, 8},
                      HitCase{"mid99", true, false, 0, 8, 99, 0, 8},
                      HitCase{"lastStepLoopPattern", true, false, 1, 16, 60, 1, 0},
                      HitCase{"lastStepLoopSong", false, true, 1, 16, 60, 0, 0},
                      HitCase{"lastStepNextPattern", false, false, 0, 16, 60, 1, 0},
                      HitCase{"lastStepFirstHalf", false, false, 0, 16, 40, 0, 15},
                      HitCase{"songEndSecondHalf", false, false, 1, 16, 60, -1, 0},
                      HitCase{"songEndFirstHalf", false, false, 1, 16, 40, 1, 15},
                      HitCase{"readLate", true, false, 0, 4, 30, 0, 3, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// Without recording armed, or while stopped, a pad only sounds.
TEST_F(LiveTest, PadsWriteOnlyWhileArmedAndPlaying) {
  addChannel();
  hitKey(0, seams.now, seams.now);  // stopped, not armed
  EXPECT_NE(app->audio.voices[0].sample, nullptr);
  play();
  const uint32_t stepAt = playSteps(2);
  hitKey(0, stepAt, stepAt);  // playing, not armed
  pressButton(BTN_SELECT);
  pressCtrl(SDLK_r);
  hitKey(0, seams.now, seams.now);  // armed, stopped
  EXPECT_TRUE(noteSteps(0).empty());
  EXPECT_TRUE(app->live.armed);
}

struct PadSoundCase {
  const char* name;
  bool muted;
};
void PrintTo(const PadSoundCase& c, std::ostream* os) { *os << c.name; }
class PadSound : public LiveTest, public ::testing::WithParamInterface<PadSoundCase> {};

// A pad is a note step played by hand: the callback renders the same bytes.
TEST_P(PadSound, EqualsANoteStepOnTheChannel) {
  addChannel(3000);
  const int32_t c = addChannel(12000);
  Channel& channel = app->song.channels[static_cast<size_t>(c)];
  channel.left = 200;
  channel.right = 31;
  if (GetParam().muted) channel.mute();
  pressCtrl(SDLK_r);
  hitKey(1, seams.now, seams.now);
  const std::vector<uint8_t> pad = renderBuffer();

  clearVoices(app->audio.voices);
  app->song.channels[static_cast<size_t>(c)].patterns[0][0].kind = Note;
  play();
  playSteps(1);
  const std::vector<uint8_t> step = renderBuffer();
  EXPECT_EQ(pad, step);
  const bool silent = std::all_of(pad.begin(), pad.end(), [](uint8_t b) { return b == 0; });
  EXPECT_EQ(silent, GetParam().muted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PadSound,
                         ::testing::Values(PadSoundCase{"audible", false},
                                           PadSoundCase{"muted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A muted channel's hit is written all the same: unmuted, the take plays.
TEST_F(LiveTest, AMutedChannelIsWrittenButSilent) {
  addChannel();
  app->song.channels[0].mute();
  const uint32_t stepAt = armAndPlay(3);
  hitKey(0, stepAt + 10, stepAt + 10);
  EXPECT_EQ(app->audio.voices[0].sample, nullptr);
  EXPECT_EQ(noteSteps(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
}

// Key n plays the channel in grid row n, wherever the grid is scrolled to,
// and the keypad's digits are the same pads.
TEST_F(LiveTest, PadsFollowTheScrolledRows) {
  for (int i = 0; i < 12; ++i) addChannel();
  app->screens.firstVisibleChannel = 3;
  const uint32_t stepAt = armAndPlay(1);
  hitKey(1, stepAt, stepAt);  // "2": row 1, channel 4
  seams.pushKey(SDLK_KP9);    // row 8, channel 11
  runPass(*app);
  for (int32_t c = 0; c < 12; ++c) {
    const bool hit = c == 4 || c == 11;
    EXPECT_EQ(!noteSteps(c).empty(), hit) << "channel " << c;
  }
  // Past the last channel a pad does nothing.
  app->screens.firstVisibleChannel = 10;
  seams.pushKey(SDLK_5);
  runPass(*app);
}

// A hit in the second half of a step writes the next one and sounds now:
// the clock does not start the sample again when it gets there, but does on
// the next round.
TEST_F(LiveTest, ARecordedHitDoesNotSoundTwice) {
  addChannel();
  const uint32_t stepAt = armAndPlay(5);
  hitKey(0, stepAt + 70, stepAt + 70);
  ASSERT_EQ(noteSteps(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 5}}));
  renderBuffer();  // the voice moves on
  const int32_t position = app->audio.voices[0].position;
  ASSERT_GT(position, 0);
  playSteps(1);  // step 5
  EXPECT_EQ(app->audio.voices[0].position, position);
  playSteps(16);  // step 5 of the next round
  EXPECT_EQ(app->audio.voices[0].position, 0);
}

struct TakeCase {
  const char* name;
  bool songEnds;  // else the stop key ends it
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }
class Take : public LiveTest, public ::testing::WithParamInterface<TakeCase> {};

// Arm, play, hit, hit, stop: one undo takes the whole take back. A song
// that ends by itself takes the hits of its last step into the take.
TEST_P(Take, IsOneUndoStep) {
  addChannel();
  app->transport.loopPattern = !GetParam().songEnds;
  uint32_t stepAt = armAndPlay(2);
  hitKey(0, stepAt, stepAt);
  stepAt = playSteps(GetParam().songEnds ? 14 : 6);
  ASSERT_EQ(app->transport.playing, !GetParam().songEnds);
  hitKey(0, stepAt + 20, stepAt + 20);
  ASSERT_EQ(noteSteps(0).size(), 2u);
  if (!GetParam().songEnds) pressButton(BTN_SELECT);
  seams.now += 1000;
  runPasses(2);
  undoChange(*app);
  EXPECT_TRUE(noteSteps(0).empty());
  redoChange(*app);
  EXPECT_EQ(noteSteps(0).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Take,
                         ::testing::Values(TakeCase{"stopKey", false}, TakeCase{"songEnds", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The row of a pad held shows a line under its cells, only on the grid;
// Ctrl+R shows its mark in the top bar.
TEST_F(LiveTest, HeldPadsAndTheArmedMarkShow) {
  addChannel();
  addChannel();
  const Rect row1 = drawnRect(ControlId::StepCells, 0, 1);
  const int lineY = row1.y + 10;
  runPasses(1);
  const uint32_t before = videoPixel(row1.x, lineY);
  hitKey(1, seams.now, seams.now);
  EXPECT_EQ(videoPixel(row1.x, lineY), rgb(255, 255, 0));
  seams.now += 1000;  // held long after the flash of a tap
  runPasses(1);
  EXPECT_EQ(videoPixel(row1.x, lineY), rgb(255, 255, 0));
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_2;
  seams.push(up);
  runPasses(1);
  EXPECT_EQ(videoPixel(row1.x, lineY), before);
  const uint32_t red = rgb(255, 0, 0), yellow = rgb(255, 255, 0);
  EXPECT_FALSE(markShown(2, red));
  pressCtrl(SDLK_r);
  EXPECT_TRUE(markShown(2, red));
  pressCtrl(SDLK_m);
  EXPECT_TRUE(markShown(34, yellow));
  // The tag saying what L and R change shares the corner: both stay readable.
  pressButton(BTN_Y);
  runPasses(1);
  const Rect tag = drawnRect(ControlId::LrTag);
  EXPECT_TRUE(videoShowsText("L/R:LPB", tag.x + 3, tag.y + 2));
  EXPECT_TRUE(markShown(2, red));
  EXPECT_TRUE(markShown(34, yellow));
  pressCtrl(SDLK_r);
  pressCtrl(SDLK_m);
  EXPECT_FALSE(markShown(2, red));
  EXPECT_FALSE(markShown(34, yellow));
}

struct MetronomeCase {
  const char* name;
  bool on;
  int32_t linesPerBeat;
  std::vector<int32_t> clicks;  // the steps a click starts on
};
void PrintTo(const MetronomeCase& c, std::ostream* os) { *os << c.name; }
class Metronome : public LiveTest, public ::testing::WithParamInterface<MetronomeCase> {};

// The click sounds on the beats the grid marks, outside the song: the
// channel's own voice is left alone.
TEST_P(Metronome, ClicksOnEveryBeat) {
  const MetronomeCase& c = GetParam();
  addChannel();
  app->song.linesPerBeat = c.linesPerBeat;
  if (c.on) pressCtrl(SDLK_m);
  play();
  std::vector<int16_t> buffer(2 * 4096);
  std::vector<int32_t> clicks;
  for (int32_t step = 0; step < STEPS_PER_PATTERN; ++step) {
    playSteps(1);
    if (app->audio.side.playing(SideVoiceId::Metronome)) clicks.push_back(step);
    app->audio.side.mix(buffer.data(), 4096);  // the click runs out
  }
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(app->audio.voices[0].sample, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, Metronome,
                         ::testing::Values(MetronomeCase{"off", false, 4, {}},
                                           MetronomeCase{"fourLines", true, 4, {0, 4, 8, 12}},
                                           MetronomeCase{
                                               "threeLines", true, 3, {0, 3, 6, 9, 12, 15}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiMessages, NoteOnsFromC1ArePads) {
  struct Case {
    std::vector<unsigned char> bytes;
    int32_t pad;
  };
  const Case cases[] = {
      {{0x90, 36, 100}, 0},  {{0x99, 44, 1}, 8},               // any channel, any velocity
      {{0x90, 45, 100}, -1}, {{0x90, 35, 100}, -1},            // outside the nine pads
      {{0x90, 36, 0}, -1},   {{0x80, 36, 64}, -1},             // note-offs
      {{0xB0, 123, 0}, -1},  {{0x90, 36}, -1},      {{}, -1},  // all notes off, short
  };
  for (const Case& c : cases)
    EXPECT_EQ(padOfMidiMessage(c.bytes.data(), c.bytes.size()), c.pad)
        << "status " << (c.bytes.empty() ? -1 : c.bytes[0]);
}

// One thread pushes, another pops: everything arrives once, in order.
TEST(HitQueueThreads, APushingThreadLosesNothing) {
  static HitQueue queue;
  constexpr uint32_t COUNT = 200000;
  std::thread producer([] {
    for (uint32_t i = 0; i < COUNT; ++i)
      while (!queue.push(PadHit{static_cast<int32_t>(i % 9), i})) std::this_thread::yield();
  });
  uint32_t expected = 0;
  PadHit hit;
  while (expected < COUNT) {
    if (!queue.pop(hit)) continue;
    ASSERT_EQ(hit.at, expected);
    ASSERT_EQ(hit.pad, static_cast<int32_t>(expected % 9));
    ++expected;
  }
  producer.join();
  EXPECT_FALSE(queue.pop(hit));
}

// A controller's hits wait in the queue for the pass; each keeps the time it
// arrived, and a full queue drops the newest.
TEST_F(LiveTest, ControllerHitsComeThroughTheQueue) {
  addChannel();
  addChannel();
  const uint32_t stepAt = armAndPlay(9);
  ASSERT_TRUE(app->hits.push(PadHit{1, stepAt + 20}));
  seams.now = stepAt + 90;
  runPass(*app);
  EXPECT_NE(app->audio.voices[1].sample, nullptr);
  EXPECT_EQ(noteSteps(1), (std::vector<std::pair<int32_t, int32_t>>{{0, 8}}));
  HitQueue full;
  int pushed = 0;
  while (full.push(PadHit{})) ++pushed;
  EXPECT_EQ(pushed, 256);
}

}  // namespace
}  // namespace quorvel::test
