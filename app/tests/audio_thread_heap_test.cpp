// The audio callback takes nothing from the heap while the preview plays
// beside the song's voices (a preview started, replaced and stopped between
// the buffers included). Counted with the benchmark heap counter, which sees
// malloc as well; where a sanitizer owns malloc the test is skipped.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/tests/test_support.h"
#include "audio/output.h"
#include "bench/heap_counter.h"

namespace quorvel::test {
namespace {

#ifndef QUORVEL_GP2X

class AudioThreadHeap : public AppFixture {
 protected:
  // The cursor rests long enough, and the decode it started has finished.
  void settle() {
    advance(PREVIEW_SETTLE_MS);
    runPasses(1);
    app->panel.decoder.waitIdle();
    runPasses(1);
  }
};

TEST_F(AudioThreadHeap, MixingThePreviewTakesNothing) {
  if (!bench::heapCallsIncludeMalloc()) GTEST_SKIP() << "malloc belongs to the sanitizer here";
  app->audio.close();  // the test is the audio thread
  for (const char* name : {"samples/a.wav", "samples/b.wav"}) writeWav(name, 3000);
  const Area newButton = clickArea(ControlId::NewChannel);
  click(newButton.centreX(), newButton.centreY());
  runPasses(1);
  seams.pushKey(SDLK_RETURN);  // a.wav becomes channel 0 and plays
  runPasses(1);
  ASSERT_EQ(app->song.channelCount(), 1);
  app->audio.voices[0] = Voice{&app->song.sampleBank[0], 0, 0, 0};
  click(newButton.centreX(), newButton.centreY());
  runPasses(1);
  settle();
  ASSERT_TRUE(app->audio.side.playing(SideVoiceId::Preview));

  alignas(int16_t) uint8_t buffer[256 * OUTPUT_FRAME_BYTES];
  int64_t calls = 0;
  for (int i = 0; i < 12; ++i) {
    const int64_t before = bench::heapCallsOnThisThread();
    app->audio.render(buffer, sizeof buffer);
    calls += bench::heapCallsOnThisThread() - before;
    // The main thread's part, between the buffers: moving on, settling,
    // playing again.
    seams.pushKey(i % 2 ? SDLK_HOME : SDLK_END);
    runPasses(1);
    settle();
  }
  EXPECT_EQ(calls, 0);
}

#endif  // QUORVEL_GP2X

}  // namespace
}  // namespace quorvel::test
