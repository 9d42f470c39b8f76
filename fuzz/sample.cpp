// Sample import (SDL's loader, libsndfile for what it refuses, SDL's
// converter) on any bytes. Contract: a result of 0 gives whole device frames
// within the length limit; any other result leaves the sample empty.
#include <cstdlib>
#include <cstring>

#include "audio/sample_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  SDL_AudioSpec device;
  std::memset(&device, 0, sizeof device);
  device.freq = 44100;
  device.format = AUDIO_S16LSB;
  device.channels = 2;
  device.samples = 256;
  Sample sample;
  const int result = loadSampleFromMemory(sample, data, size, device);
  if (result == 0) {
    if (sample.length % 4 != 0 || sample.length > MAX_SAMPLE_BYTES) std::abort();
    if (sample.length > 0 && !sample.data) std::abort();
    // Every stored byte is readable.
    unsigned sum = 0;
    for (uint32_t i = 0; i < sample.length; i += 997) sum += sample.data[i];
    if (sample.length > 0) sum += sample.data[sample.length - 1];
    (void)sum;
  } else if (result > 0 || result < -4 || !sample.empty()) {
    std::abort();
  }
  return 0;
}
