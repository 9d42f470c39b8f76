// Sample import (SDL's loader, libsndfile for what it refuses, SDL's
// converter) on any bytes, as the program reads them: from a file, and from
// memory. Contract: a result of 0 gives whole device frames within the
// length limit; any other result leaves the sample empty; the file and the
// same bytes in memory come to the same result and the same sample.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "audio/sample_loader.h"
#include "testing/files.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

// One folder for the run, removed at exit.
const quorvel::testing::ScratchDir& scratch() {
  static const quorvel::testing::ScratchDir dir;
  return dir;
}

}  // namespace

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
    if (sample.length % 4 != 0 || sample.length > MAX_SAMPLE_BYTES) fail("not whole frames");
    if (sample.length > 0 && !sample.data) fail("a length without data");
    // Every stored byte is readable.
    unsigned sum = 0;
    for (uint32_t i = 0; i < sample.length; i += 997) sum += sample.data[i];
    if (sample.length > 0) sum += sample.data[sample.length - 1];
    (void)sum;
  } else if (result > 0 || result < -4 || !sample.empty()) {
    fail("a refusal left something in the sample");
  }

  const std::string path = scratch() / "sample.wav";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write the scratch file");
  }
  Sample fromFile;
  if (loadSample(fromFile, path, device) != result)
    fail("file and memory come to different results");
  if (fromFile.length != sample.length ||
      (sample.length > 0 &&
       std::memcmp(fromFile.data.get(), sample.data.get(), sample.length) != 0))
    fail("file and memory give different samples");
  return 0;
}
