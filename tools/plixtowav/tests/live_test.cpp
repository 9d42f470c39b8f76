// A render whose steps start on the live callback's 256-frame grid against
// the audio callback itself, driven buffer by buffer as the device would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/device.h"
#include "tools/plixtowav/renderer.h"
#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

// 2560 ms is 112 896 frames: 441 buffers, the shortest step that starts every
// step on a buffer boundary.
constexpr int32_t STEP_MS = 2560;
constexpr int64_t BUFFERS_PER_STEP = 441;
constexpr int32_t BUFFER_FRAMES = 256;

std::unique_ptr<Sample> sampleOf(const testing::Frames& frames) {
  auto sample = std::make_unique<Sample>("./samples/x.wav");
  const std::string bytes = testing::stereoBytes(frames);
  sample->length = static_cast<uint32_t>(bytes.size());
  sample->data = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), sample->data.get());
  return sample;
}

// Every kind, voices ringing across step starts, one sample that ends inside
// a buffer, an empty sample, a muted channel and loud channels that clamp.
Song liveSong() {
  Song song;
  song.lastPattern = 1;
  song.sampleBank.append(sampleOf(test::ramp(150000)));
  song.sampleBank.append(sampleOf(test::ramp(300, 1)));
  song.sampleBank.append(std::make_unique<Sample>("./samples/missing.wav"));
  song.sampleBank.append(sampleOf(testing::Frames(130000, {31000, -31000})));
  const int32_t sampleOfChannel[] = {0, 1, 2, 3, 3, 0};
  for (int32_t c = 0; c < 6; ++c) {
    song.channels.emplace_back(sampleOfChannel[c], song.lastPattern);
    song.channels.back().id = c;
  }
  Channel& ramp = song.channels[0];
  for (int32_t n = 0; n < 32; ++n) test::setStep(ramp, n, n % 9, 40000 + 2 * (n % 3));
  test::setStep(song.channels[1], 1, Note);
  test::setStep(song.channels[1], 2, NoteReverse);
  test::setStep(song.channels[2], 0, Note);
  test::setStep(song.channels[2], 5, NoteReverse);
  for (int32_t c : {3, 4}) {
    song.channels[static_cast<size_t>(c)].left = MAX_LEVEL;
    song.channels[static_cast<size_t>(c)].right = MAX_LEVEL;
    test::setStep(song.channels[static_cast<size_t>(c)], c, Note);
    test::setStep(song.channels[static_cast<size_t>(c)], 20 + c, NoteOffset, 1000);
  }
  song.channels[5].mute();
  test::setStep(song.channels[5], 3, NoteReverseOffset, 4000);
  test::setStep(song.channels[5], 7, Note);
  return song;
}

class LiveCallback : public ::testing::TestWithParam<int32_t> {};

TEST_P(LiveCallback, RenderOnTheBufferGridEqualsTheCallbackBitForBit) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int32_t softClipping = GetParam();
  const Song song = liveSong();
  constexpr int32_t LOOPS = 1;
  const int64_t steps = int64_t{LOOPS} * (song.lastPattern + 1) * STEPS_PER_PATTERN;
  const int64_t tailBuffers = BUFFERS_PER_STEP;  // one step's length of ringing
  const int64_t buffers = steps * BUFFERS_PER_STEP + tailBuffers;

  // The live side: the engine's own voices and callback; the lock keeps the
  // device's thread out while this thread plays its part.
  AudioEngine engine;
  ASSERT_TRUE(engine.open());
  engine.lock();
  engine.song = &song;
  engine.softClipping = softClipping;
  std::vector<int16_t> live;
  live.reserve(static_cast<size_t>(buffers * BUFFER_FRAMES * 2));
  std::vector<Uint8> stream(BUFFER_FRAMES * 4);
  for (int64_t b = 0; b < buffers; ++b) {
    if (b % BUFFERS_PER_STEP == 0 && b / BUFFERS_PER_STEP < steps) {
      const int64_t n = b / BUFFERS_PER_STEP;
      const int32_t pattern = static_cast<int32_t>(n / STEPS_PER_PATTERN % (song.lastPattern + 1));
      for (const Channel& channel : song.channels) {
        const Step& step = channel.patterns[static_cast<size_t>(pattern)][n % STEPS_PER_PATTERN];
        runStepAction(step.kind, engine.voices[static_cast<size_t>(channel.id)], channel, step,
                      song.sampleBank);
      }
    }
    audioCallback(&engine, stream.data(), static_cast<int>(stream.size()));
    for (size_t i = 0; i < stream.size(); i += 2) {
      live.push_back(static_cast<int16_t>(stream[i] | (stream[i + 1] << 8)));
    }
  }
  engine.song = nullptr;
  engine.unlock();
  engine.close();

  RenderSettings settings;
  settings.loops = LOOPS;
  settings.softClipping = softClipping;
  settings.stepDurationMs = STEP_MS;
  settings.tailSeconds = static_cast<double>(tailBuffers * BUFFER_FRAMES) / RENDER_RATE;
  SongRenderer renderer(song, settings);
  EXPECT_EQ(renderer.songFrames(), steps * BUFFERS_PER_STEP * BUFFER_FRAMES);
  std::vector<int16_t> rendered;
  // Room for 3.9 buffers a call: the renderer must hand out whole ones.
  std::vector<int16_t> chunk(1000 * 2);
  while (int32_t frames = renderer.render(chunk.data(), 1000)) {
    EXPECT_EQ(frames % BUFFER_FRAMES, 0);
    rendered.insert(rendered.end(), chunk.begin(), chunk.begin() + 2 * frames);
  }
  ASSERT_EQ(rendered.size(), live.size());
  const auto mismatch = std::mismatch(rendered.begin(), rendered.end(), live.begin());
  EXPECT_TRUE(mismatch.first == rendered.end())
      << "first difference at frame " << (mismatch.first - rendered.begin()) / 2;
  // Not a quiet pass that would hide a difference in the sums.
  EXPECT_GT(*std::max_element(live.begin(), live.end()), 20000);
}

INSTANTIATE_TEST_SUITE_P(SoftClipping, LiveCallback, ::testing::Values(0, 1));

}  // namespace
}  // namespace quorvel
