#include "audio/side_voices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/output.h"
#include "audio/tests/test_support.h"

namespace quorvel {
namespace {

using Frames = std::vector<std::pair<int16_t, int16_t>>;

Frames mixed(SideVoices& side, int32_t frameCount, int16_t fill = 0) {
  std::vector<int16_t> values(static_cast<size_t>(2 * frameCount), fill);
  side.mix(values.data(), frameCount);
  Frames out;
  for (int32_t f = 0; f < frameCount; ++f) out.emplace_back(values[2 * f], values[2 * f + 1]);
  return out;
}

struct LevelCase {
  const char* name;
  int32_t volume, level;
  int16_t value;  // the sample's left value; its right is the negation
  int16_t already;
  int16_t expectedLeft, expectedRight;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class SideVoiceLevel : public ::testing::TestWithParam<LevelCase> {};

// The sample's own left and right values, scaled by the global volume and the
// voice's level, added to what the buffer holds and held to 16 bits.
TEST_P(SideVoiceLevel, AddsTheScaledSample) {
  const LevelCase& c = GetParam();
  auto sample = testing::makeFrames(Frames(3, {c.value, static_cast<int16_t>(-c.value)}));
  SideVoices side;
  side.setVolume(c.volume);
  side.start(SideVoiceId::Preview, sample.get(), c.level);
  EXPECT_EQ(mixed(side, 3, c.already), Frames(3, {c.expectedLeft, c.expectedRight}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SideVoiceLevel,
    ::testing::Values(LevelCase{"FullVolume", 255, 256, 1000, 0, 996, -997},
                      LevelCase{"HalfVolume", 128, 256, 1000, 0, 500, -500},
                      LevelCase{"HalfLevelHalfVolume", 128, 128, 1000, 0, 250, -250},
                      LevelCase{"Silent", 0, 256, 1000, 7, 7, 7},
                      LevelCase{"AddsToTheSong", 128, 256, 1000, 100, 600, -400},
                      LevelCase{"Saturates", 255, 256, 32000, 30000, 32767, -1875},
                      LevelCase{"VolumeHeldTo255", 999, 256, 1000, 0, 996, -997}),
    [](const auto& info) { return info.param.name; });

struct Frame3 {
  std::unique_ptr<Sample> sample = testing::makeFrames({{100, 1}, {200, 2}, {300, 3}});
};

TEST(SideVoices, PlaysOnceAndEnds) {
  Frame3 s;
  SideVoices side;
  side.setVolume(255);
  side.start(SideVoiceId::Preview, s.sample.get(), SIDE_FULL_LEVEL);
  EXPECT_TRUE(side.playing(SideVoiceId::Preview));
  // Two frames, then the third and silence after it in the next buffer.
  EXPECT_EQ(mixed(side, 2), (Frames{{99, 0}, {199, 1}}));
  EXPECT_EQ(mixed(side, 2), (Frames{{298, 2}, {0, 0}}));
  EXPECT_FALSE(side.playing(SideVoiceId::Preview));
  EXPECT_EQ(mixed(side, 2), (Frames{{0, 0}, {0, 0}}));
}

TEST(SideVoices, StartAgainPlaysFromTheStartStopSilences) {
  Frame3 s;
  SideVoices side;
  side.setVolume(255);
  side.start(SideVoiceId::Preview, s.sample.get());
  mixed(side, 2);
  side.start(SideVoiceId::Preview, s.sample.get());
  EXPECT_EQ(mixed(side, 1), (Frames{{99, 0}}));
  side.stop(SideVoiceId::Preview);
  EXPECT_FALSE(side.playing(SideVoiceId::Preview));
  EXPECT_EQ(mixed(side, 2), (Frames{{0, 0}, {0, 0}}));
}

TEST(SideVoices, VoicesPlayTogether) {
  Frame3 a, b;
  SideVoices side;
  side.setVolume(255);
  side.start(SideVoiceId::Preview, a.sample.get());
  side.start(SideVoiceId::Metronome, b.sample.get());
  EXPECT_EQ(mixed(side, 1), (Frames{{198, 0}}));
  side.stop(SideVoiceId::Metronome);
  EXPECT_EQ(mixed(side, 1), (Frames{{199, 1}}));
}

// A sample is let go once it is neither asked for nor being read: not while
// it is asked for, not after a stop the audio thread has not seen yet.
TEST(SideVoices, ReleasesASampleOnlyOnceTheAudioThreadLetItGo) {
  Frame3 s, t;
  SideVoices side;
  EXPECT_TRUE(side.released(s.sample.get()));
  side.start(SideVoiceId::Preview, s.sample.get());
  EXPECT_FALSE(side.released(s.sample.get()));
  mixed(side, 1);
  side.start(SideVoiceId::Preview, t.sample.get());
  EXPECT_FALSE(side.released(s.sample.get())) << "the audio thread may still read it";
  const Sample* raw = s.sample.get();
  side.retire(std::move(s.sample));
  EXPECT_TRUE(side.freeReleased());
  mixed(side, 1);
  EXPECT_TRUE(side.released(raw));
  EXPECT_FALSE(side.freeReleased());
}

// The device's bytes hold the song's voices and the side voices together.
TEST(SideVoices, DeviceOutputMixesThemWithTheSong) {
  auto song = testing::makeFrames(Frames(4, {1000, 0}));
  Frame3 s;
  Channel channel(0, 0);
  channel.left = 256;
  channel.right = 0;
  VoiceTable voices{};
  voices[0] = Voice{song.get(), 0, 0, 0};
  SideVoices side;
  side.setVolume(128);
  side.start(SideVoiceId::Preview, s.sample.get());
  alignas(int16_t) uint8_t raw[2 * OUTPUT_FRAME_BYTES];
  renderOutput(raw, sizeof raw, voices, &channel, 1, 0, &side);
  auto at = [&](int i) {
    return static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
  };
  // The song's voice plays 1000 - 1 on the left and -1 on the right (its
  // gain's rounding); the preview adds half of 100 | 1 and 200 | 2.
  EXPECT_EQ(at(0), 999 + 50);
  EXPECT_EQ(at(1), -1 + 0);
  EXPECT_EQ(at(2), 999 + 100);
  EXPECT_EQ(at(3), -1 + 1);
}

// The main thread starts, replaces and frees samples while another thread
// mixes: a sample freed too early is read after its end (AddressSanitizer)
// or raced on (ThreadSanitizer).
TEST(SideVoices, SamplesFreedWhileAnotherThreadMixes) {
  SideVoices side;
  side.setVolume(200);
  std::atomic<bool> stopMixing{false};
  std::thread audio([&] {
    std::vector<int16_t> frames(2 * 64);
    while (!stopMixing.load()) side.mix(frames.data(), 64);
  });
  std::unique_ptr<Sample> playingNow;
  for (int i = 0; i < 3000; ++i) {
    auto next = testing::makeFrames(Frames(static_cast<size_t>(1 + i % 300), {1, 2}));
    side.start(i % 2 ? SideVoiceId::Preview : SideVoiceId::Metronome, next.get());
    if (i % 7 == 0) side.stop(SideVoiceId::Metronome);
    side.retire(std::move(playingNow));
    playingNow = std::move(next);
    side.freeReleased();
  }
  side.stop(SideVoiceId::Preview);
  side.stop(SideVoiceId::Metronome);
  side.retire(std::move(playingNow));
  stopMixing.store(true);
  audio.join();
  side.freeAll();
}

}  // namespace
}  // namespace quorvel
