#include "audio/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/tests/sdl_support.h"

namespace quorvel {
namespace {

using Frames = std::vector<std::pair<int16_t, int16_t>>;

// 32767 at gain 254: (32767 * 254 >> 8) - 1.
constexpr int16_t LOUD_254 = 32510;

TEST(AudioEngine, OpensTheDeviceFormatAndCallsBackIntoTheMixer) {
  Song song;
  AudioEngine engine;
  engine.song = &song;
  ASSERT_TRUE(engine.open()) << SDL_GetError();
  EXPECT_EQ(engine.deviceSpec.freq, 44100);
  EXPECT_EQ(engine.deviceSpec.format, AUDIO_S16LSB);
  EXPECT_EQ(engine.deviceSpec.channels, 2);

  auto sample = testing::makeFrames(Frames(1024, {32767, 0}));
  std::vector<Uint8> stream(1024, 0xAB);
  engine.lock();
  // No channels: silence, whatever the buffer held before.
  audioCallback(&engine, stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(std::vector<Uint8>(1024, 0), stream);

  song.channels.push_back(Channel(0, 0));
  song.channels[0].left = 254;
  song.channels[0].right = 0;
  engine.voices[0] = Voice{sample.get(), 0, 0, 0};
  engine.softClipping = 1;
  std::fill(stream.begin(), stream.end(), 0xAB);
  audioCallback(&engine, stream.data(), static_cast<int>(stream.size()));
  int16_t left = static_cast<int16_t>(stream[0] | (stream[1] << 8));
  int16_t right = static_cast<int16_t>(stream[2] | (stream[3] << 8));
  EXPECT_EQ(left, LOUD_254 / 2);
  EXPECT_EQ(right, -1);
  EXPECT_EQ(engine.voices[0].position, 1024);
  clearVoices(engine.voices);
  engine.unlock();
  engine.close();
  engine.close();
  EXPECT_FALSE(engine.isOpen);
}

// The device's own thread reaches the engine through SDL's userdata: a voice
// set going moves on with nobody but the audio thread calling back.
TEST(AudioEngine, TheAudioThreadPlaysTheEngineItWasOpenedFor) {
  Song song;
  song.channels.push_back(Channel(0, 0));
  AudioEngine engine;
  engine.song = &song;
  ASSERT_TRUE(engine.open()) << SDL_GetError();
  auto sample = testing::makeFrames(Frames(1 << 20, {1000, 1000}));
  engine.lock();
  engine.voices[0] = Voice{sample.get(), 0, 0, 0};
  engine.unlock();
  // Waits for the state, not for a time; the limit only ends a hung run.
  bool moved = false;
  for (int i = 0; i < 60000 && !moved; ++i) {
    SDL_Delay(1);
    engine.lock();
    moved = engine.voices[0].position > 0;
    engine.unlock();
  }
  EXPECT_TRUE(moved);
  engine.lock();
  clearVoices(engine.voices);
  engine.unlock();
  engine.close();

  // A callback with no engine gives silence.
  std::vector<Uint8> stream(64, 0xAB);
  audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(std::vector<Uint8>(64, 0), stream);
}

TEST(AudioEngine, ReportsAFailedOpen) {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  const char* saved = getenv("SDL_AUDIODRIVER");
  // Copied, because setenv may invalidate the pointer getenv returned.
  std::string previous = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  AudioEngine engine;
  ::testing::internal::CaptureStdout();
  bool opened = engine.open();
  std::string out = ::testing::internal::GetCapturedStdout();
  setenv("SDL_AUDIODRIVER", previous.empty() ? "dummy" : previous.c_str(), 1);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(engine.isOpen);
  EXPECT_EQ(out.rfind("SDL_OpenAudio: ", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  engine.lock();  // not open: neither call touches SDL
  engine.unlock();
}

}  // namespace
}  // namespace quorvel
