// Helpers shared by the audio tests: samples from value pairs, and the WAV
// builder. No SDL: the core tests use it too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "song/song.h"
#include "testing/wav.h"

namespace quorvel::testing {

// A sample in the device format from left/right value pairs.
inline std::unique_ptr<Sample> makeFrames(const std::vector<std::pair<int16_t, int16_t>>& frames) {
  auto sample = std::make_unique<Sample>();
  sample->length = static_cast<uint32_t>(frames.size() * 4);
  // Exactly `length` bytes, so that a read past the end shows under ASan.
  sample->data = std::make_unique<uint8_t[]>(frames.size() * 4);
  for (size_t i = 0; i < frames.size(); ++i) {
    auto l = static_cast<uint16_t>(frames[i].first);
    auto r = static_cast<uint16_t>(frames[i].second);
    sample->data[i * 4] = static_cast<uint8_t>(l & 0xFF);
    sample->data[i * 4 + 1] = static_cast<uint8_t>(l >> 8);
    sample->data[i * 4 + 2] = static_cast<uint8_t>(r & 0xFF);
    sample->data[i * 4 + 3] = static_cast<uint8_t>(r >> 8);
  }
  return sample;
}

}  // namespace quorvel::testing
