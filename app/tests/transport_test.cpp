// The step clock: advance through patterns, the trace, the latency, and the
// sound the step actions produce through the mixer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/tests/test_support.h"
#include "audio/mixer.h"

namespace quorvel::test {
namespace {

class TransportTest : public AppFixture {
 protected:
  // Starts playing with the clock exactly due, then runs one pass per
  // step duration; returns the pattern of each step played.
  std::vector<int32_t> playSteps(int steps) {
    std::vector<int32_t> patterns;
    pressButton(BTN_SELECT);
    const uint32_t d = static_cast<uint32_t>(app->song.stepDuration());
    app->transport.lastTick = seams.now - d;
    for (int i = 0; i < steps && app->transport.playing; ++i) {
      int32_t before = app->transport.currentPattern;
      runPass(*app);
      patterns.push_back(before);
      seams.now += d;
    }
    return patterns;
  }

  std::vector<int32_t> patternsOfEachStep16(const std::vector<int32_t>& steps) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < steps.size(); i += 16) out.push_back(steps[i]);
    return out;
  }
};

struct LoopCase {
  const char* name;
  bool loopPattern;
  bool loopSong;
  int32_t lastPattern;
  int steps;
  std::vector<int32_t> patternPerBar;
  bool playingAfter;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class TransportLoops : public TransportTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TransportLoops, PatternEndFollowsTheLoopFlags) {
  const LoopCase& c = GetParam();
  addTestChannel();
  while (app->song.lastPattern < c.lastPattern) app->song.growLastPattern();
  app->transport.loopPattern = c.loopPattern;
  app->transport.loopSong = c.loopSong;
  auto steps = playSteps(c.steps);
  EXPECT_EQ(patternsOfEachStep16(steps), c.patternPerBar);
  EXPECT_EQ(app->transport.playing, c.playingAfter);
  if (!c.playingAfter) {
    EXPECT_EQ(app->transport.currentStep, 0);
    EXPECT_EQ(app->transport.currentPattern, c.lastPattern);
    EXPECT_EQ(app->transport.latency, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportLoops,
    ::testing::Values(LoopCase{"noLoopStopsAtEnd", false, false, 0, 40, {0}, false},
                      LoopCase{"noLoopThreePatterns", false, false, 2, 80, {0, 1, 2}, false},
                      LoopCase{"loopSong", false, true, 2, 64, {0, 1, 2, 0}, true},
                      LoopCase{"loopPattern", true, false, 2, 48, {0, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The grid follows the clock onto the next pattern at once.
TEST_F(TransportTest, MovingToTheNextPatternRedrawsTheGrid) {
  addTestChannel();
  app->song.growLastPattern();
  app->song.channels[0].patterns[0][3].kind = Note;
  app->transport.loopPattern = false;
  compose(*app, ScreenMode::Grid);
  const Area cell = clickArea(ControlId::StepCells, 3);
  EXPECT_EQ(backPixel(cell.centreX(), cell.centreY()), rgb(200, 0, 0));
  playSteps(16);
  ASSERT_EQ(app->transport.currentPattern, 1);
  EXPECT_NE(backPixel(cell.centreX(), cell.centreY()), rgb(200, 0, 0));
}

// Counts the holds of the audio lock during which the back buffer changed.
class BackBufferUnderLock : public LockObserver {
 public:
  explicit BackBufferUnderLock(SDL_Surface* buffer) : buffer_(buffer) {}
  void taken() override { atTaken_ = contents(); }
  void releasing() override {
    ++holds;
    if (contents() != atTaken_) ++changedUnderLock;
  }
  int holds = 0;
  int changedUnderLock = 0;

 private:
  std::vector<uint8_t> contents() const {
    const auto* p = static_cast<const uint8_t*>(buffer_->pixels);
    return {p, p + static_cast<size_t>(buffer_->pitch) * static_cast<size_t>(buffer_->h)};
  }
  SDL_Surface* buffer_;
  std::vector<uint8_t> atTaken_;
};

// The callback waits while the lock is held: the grid of the next pattern is
// composed after it is released, still in the pass that moved on.
TEST_F(TransportTest, PatternChangesComposeOutsideTheAudioLock) {
  addTestChannel();
  app->song.growLastPattern();
  app->song.channels[0].patterns[0][3].kind = Note;
  app->transport.loopPattern = false;
  app->transport.loopSong = true;
  compose(*app, ScreenMode::Grid);
  const Area cell = clickArea(ControlId::StepCells, 3);
  BackBufferUnderLock watch(app->backBuffer);
  app->audio.lockObserver = &watch;
  pressButton(BTN_SELECT);
  const uint32_t d = static_cast<uint32_t>(app->song.stepDuration());
  app->transport.lastTick = seams.now - d;
  std::vector<bool> noteShown;
  for (int i = 0; i < 32; ++i) {
    runPass(*app);
    noteShown.push_back(backPixel(cell.centreX(), cell.centreY()) == rgb(200, 0, 0));
    seams.now += d;
  }
  app->audio.lockObserver = nullptr;
  EXPECT_TRUE(noteShown[14]);
  EXPECT_FALSE(noteShown[15]);  // the 16th step moved on to pattern 1
  EXPECT_FALSE(noteShown[30]);
  EXPECT_TRUE(noteShown[31]);  // and the song looped back to pattern 0
  EXPECT_GE(watch.holds, 32);
  EXPECT_EQ(watch.changedUnderLock, 0);
}

TEST_F(TransportTest, TraceStartsAtZeroAndCountsWithoutChannels) {
  playSteps(18);
  std::string expected;
  for (int i = 0; i < 18; ++i) expected += std::to_string(i % 16) + "\n";
  EXPECT_EQ(traceText(), expected);
  EXPECT_EQ(app->transport.currentStep, 2);
}

TEST_F(TransportTest, AFailedTraceWriteStopsTheTraceAndPlayingGoesOn) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  app->trace = full;
  playSteps(3);
  EXPECT_EQ(app->trace, nullptr);
  EXPECT_TRUE(app->transport.playing);
  EXPECT_EQ(app->transport.currentStep, 3);
  std::fclose(full);
}

TEST_F(TransportTest, RWhilePlayingSwitchesAtTheNextStep) {
  addTestChannel();
  app->audio.close();  // the voice stays as the step left it
  app->song.growLastPattern();
  app->song.channels[0].patterns[1][5].kind = Note;
  playSteps(5);  // steps 0..4 of pattern 0
  seams.now = app->transport.lastTick + 10;
  pressButton(BTN_R);
  // Not due in this pass: the pattern shows, the step did not move.
  EXPECT_EQ(app->transport.currentPattern, 1);
  EXPECT_EQ(app->transport.currentStep, 5);
  EXPECT_EQ(app->audio.voices[0].sample, nullptr);
  seams.now += 115;
  runPasses(1);
  EXPECT_EQ(app->transport.currentStep, 6);
  EXPECT_EQ(app->transport.currentPattern, 1);
  EXPECT_EQ(app->audio.voices[0].sample, &app->song.sampleBank[0]);  // step 5 of pattern 1
  for (int i = 0; i < 40; ++i) runPasses(1, 125);
  EXPECT_EQ(app->transport.currentPattern, 1);  // never advances by itself
}

TEST_F(TransportTest, PlayAfterAPauseIsDueAtOnceAndRecordsTheLateness) {
  // lastTick is start-up time; 1 s later SELECT: step 0 plays in that pass.
  seams.now += 1000;
  pressButton(BTN_SELECT);
  EXPECT_EQ(traceText(), "0\n");
  EXPECT_EQ(app->transport.latency, 1000 - 125);
  EXPECT_EQ(app->transport.lastTick, seams.now);
  // Not due again until 125 ms after it was handled.
  runPasses(1, 124);
  runPasses(1, 1);
  EXPECT_EQ(traceText(), "0\n");
  runPasses(1);
  EXPECT_EQ(traceText(), "0\n1\n");
}

TEST_F(TransportTest, StopSilencesTheVoicesAndRewinds) {
  addTestChannel();
  app->audio.close();  // the voices stay as the test sets them
  Voice& v = app->audio.voices[0];
  v.sample = &app->song.sampleBank[0];
  v.position = 400;
  app->transport.playing = true;
  app->transport.currentStep = 7;
  pressButton(BTN_SELECT);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_EQ(v.sample, nullptr);
  EXPECT_EQ(v.position, 0);
  EXPECT_EQ(app->transport.currentStep, 0);
}

TEST_F(TransportTest, OverlayIsThePlayheadOnTheGridAndTheLatencyElsewhere) {
  addTestChannel();
  compose(*app, ScreenMode::Grid);
  playSteps(3);
  const int32_t step = app->transport.currentStep;
  ASSERT_EQ(step, 3);
  const uint32_t yellow = rgb(255, 255, 0);
  EXPECT_EQ(videoPixel(69 + 15 * step + 5, 43), yellow);
  EXPECT_NE(videoPixel(69 + 15 * (step - 1) + 5, 43), yellow);
  app->screens.mode = ScreenMode::Menu;
  compose(*app);
  app->transport.latency = 7;
  seams.now = app->transport.lastTick + 10;  // no step due in this pass
  runPasses(1);
  EXPECT_TRUE(videoShowsText("latency: 7ms", 208, 229));
}

// A two-pattern song played through the real step actions and the mixer:
// every note's sound starts where its step falls.
TEST_F(TransportTest, NotesSoundWhereTheirStepsFall) {
  app->audio.close();  // the test is the audio thread
  auto sample = std::make_unique<Sample>("samples/click.wav");
  const uint32_t frames = 200;
  sample->data = std::make_unique<uint8_t[]>(frames * 4);
  sample->length = frames * 4;
  auto* values = reinterpret_cast<int16_t*>(sample->data.get());
  for (uint32_t i = 0; i < frames * 2; ++i) values[i] = 12000;
  app->song.sampleBank.append(std::move(sample));
  app->song.addChannel(0);
  app->song.growLastPattern();
  auto& patterns = app->song.channels[0].patterns;
  patterns[0][0].kind = Note;
  patterns[0][5].kind = Note;
  patterns[1][3].kind = Note;
  patterns[1][15].kind = Note;
  app->transport.loopPattern = false;

  // 1 ms per pass; the mixer renders the frames of each millisecond.
  std::vector<int16_t> out(2 * 44100 * 5, 0);
  pressButton(BTN_SELECT);
  app->transport.lastTick = seams.now - 125;
  const uint32_t start = seams.now;
  size_t rendered = 0;
  while (app->transport.playing || seams.now - start < 4200) {
    runPass(*app);
    seams.now += 1;
    size_t upTo = static_cast<size_t>((seams.now - start) * 441 / 10);
    if (upTo * 2 > out.size()) break;
    mixVoices(out.data() + rendered * 2, static_cast<int32_t>(upTo - rendered), app->audio.voices,
              app->song.channels.data(), static_cast<int32_t>(app->song.channels.size()), 0);
    rendered = upTo;
  }
  std::vector<size_t> onsets;
  for (size_t f = 0; f < rendered; ++f) {
    bool on = out[f * 2] != 0;
    bool wasOn = f > 0 && out[(f - 1) * 2] != 0;
    if (on && !wasOn) onsets.push_back(f);
  }
  const int expectedSteps[] = {0, 5, 16 + 3, 16 + 15};
  ASSERT_EQ(onsets.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    double expected = expectedSteps[i] * 125 * 44.1;
    EXPECT_NEAR(static_cast<double>(onsets[i]), expected, 45.0) << "note " << i;
  }
}

// Song length down on the menu: back to pattern 0 and stopped, but what
// sounds plays on.
TEST_F(TransportTest, SongLengthDownStopsWithoutSilencing) {
  addTestChannel();
  app->audio.close();  // the voices stay as the test sets them
  app->song.growLastPattern();
  app->song.growLastPattern();
  app->transport.playing = true;
  app->transport.currentPattern = 2;
  app->transport.latency = 9;
  Voice& v = app->audio.voices[0];
  v.sample = &app->song.sampleBank[0];
  v.position = 400;
  app->screens.mode = ScreenMode::Menu;
  app->screens.configRow = 1;
  seams.held = {BTN_VOLDOWN};
  seams.now += 155;
  app->transport.lastTick = seams.now;  // no step due in the pass
  runPasses(1);
  EXPECT_EQ(app->song.lastPattern, 1);
  EXPECT_EQ(app->transport.currentPattern, 0);
  EXPECT_EQ(app->transport.latency, 0);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_EQ(v.sample, &app->song.sampleBank[0]);
  EXPECT_EQ(v.position, 400);
  EXPECT_FALSE(videoShowsText("latency: 0ms", 208, 229));  // stopped: no overlay
}

TEST_F(TransportTest, NextPatternAtTheEndSaysSo) {
  pressButton(BTN_R);
  EXPECT_EQ(app->transport.currentPattern, 0);
  EXPECT_TRUE(statusShown("Max song length. (Y) To change it."));
}

}  // namespace
}  // namespace quorvel::test
