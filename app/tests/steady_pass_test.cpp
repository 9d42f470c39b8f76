// A pass of the main loop in steady state takes nothing from the heap: on the
// handheld every allocation costs time the pass does not have, and a pass
// runs a hundred times a second. Counted with the benchmark heap counter,
// which sees malloc as well (SDL allocates with it); where a sanitizer owns
// malloc the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/tests/test_support.h"
#include "bench/heap_counter.h"

namespace quorvel::test {
namespace {

struct SteadyCase {
  const char* label;
  std::function<void(App&)> setUp;
  bool playing;
};
void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.label; }

class SteadyPass : public AppFixture, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyPass, MakesNoHeapAllocation) {
  if (!bench::heapCallsIncludeMalloc()) GTEST_SKIP() << "malloc belongs to the sanitizer here";
  const SteadyCase& c = GetParam();
  addTestChannel();
  addTestChannel();
  app->song.growLastPattern();
  for (auto& channel : app->song.channels) {
    for (auto& pattern : channel.patterns) {
      for (int s = 0; s < STEPS_PER_PATTERN; s += 3) pattern[s].kind = Note;
    }
  }
  app->transport.loopPattern = false;
  app->transport.loopSong = true;
  c.setUp(*app);
  compose(*app);
  if (c.playing) playStop(*app);
  // Warm-up: the trace's buffer, SDL's first look at the event queue.
  const uint32_t step = static_cast<uint32_t>(app->song.stepDuration());
  for (int i = 0; i < 3; ++i) {
    runPass(*app);
    seams.now += step;
  }
  const int64_t before = bench::heapCallsOnThisThread();
  // 40 passes, each a step when playing: two moves onto another pattern.
  for (int i = 0; i < 40; ++i) {
    if (app->status.shown) app->status.setAt = seams.now;  // kept on the line
    runPass(*app);
    seams.now += step;
  }
  EXPECT_EQ(bench::heapCallsOnThisThread() - before, 0);
  EXPECT_EQ(app->transport.playing, c.playing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteadyPass,
    ::testing::Values(
        SteadyCase{"Quiet", [](App&) {}, false},
        SteadyCase{"StatusLine",
                   [](App& a) { setStatus(a, "Saved song: a_rather_long_name.plix"); }, false},
        SteadyCase{"CopyLineOnAChannel", [](App& a) { a.lines.copy = ChannelChoice::channel(1); },
                   false},
        SteadyCase{"PlayingGrid", [](App&) {}, true},
        SteadyCase{"PlayingMenuWithLatency", [](App& a) { a.screens.mode = ScreenMode::Menu; },
                   true},
        SteadyCase{"PlayingWithStatusLine",
                   [](App& a) { setStatus(a, "Max song length. (Y) To change it."); }, true},
        // The cursor on a folder: nothing to preview, the box drawn each pass.
        SteadyCase{"SampleBrowserOnAFolder",
                   [](App& a) {
                     std::filesystem::create_directory("samples/a_folder_with_a_long_name");
                     writeWav("samples/a_folder_with_a_long_name/k.wav", 4);
                     a.lines.sampleBrowser = true;
                   },
                   true}),
    [](const ::testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorvel::test
