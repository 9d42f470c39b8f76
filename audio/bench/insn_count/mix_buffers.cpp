// mix_buffers PATH SOFT_CLIPPING BUFFERS: mixes BUFFERS buffers of FRAMES
// frames of VOICES voices on the mixer path numbered PATH (a MixPath value),
// for audio/bench/mixer_insn_count.sh to count the instructions the mixer
// executes under qemu. The voices take every placement a song makes: forward
// and backward, at a frame start and at an offset of 4k + 2, with gains
// within +-255, and stay inside their sample throughout.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/mixer.h"

namespace {

constexpr int32_t VOICES = 16;
constexpr int32_t FRAMES = 256;
constexpr uint32_t SAMPLE_BYTES = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PATH SOFT_CLIPPING BUFFERS\n", argv[0]);
    return 2;
  }
  const auto path = static_cast<MixPath>(std::atoi(argv[1]));
  const int32_t softClipping = std::atoi(argv[2]);
  const int32_t buffers = std::atoi(argv[3]);
  if (!mixPathAvailable(path)) {
    std::fprintf(stderr, "path %s is not built in\n", argv[1]);
    return 1;
  }
  Sample sample;
  sample.length = SAMPLE_BYTES;
  sample.data = std::make_unique<uint8_t[]>(SAMPLE_BYTES);
  uint32_t x = 1;
  for (uint32_t i = 0; i < SAMPLE_BYTES; ++i) {
    x = x * 1664525u + 1013904223u;
    sample.data[i] = static_cast<uint8_t>(x >> 24);
  }
  std::vector<Channel> channels(VOICES);
  VoiceTable voices{};
  for (int32_t i = 0; i < VOICES; ++i) {
    channels[static_cast<size_t>(i)].left = 40 + 13 * i;
    channels[static_cast<size_t>(i)].right = 200 - 11 * i;
    const int32_t backward = i % 3 == 2 ? 1 : 0;
    const int32_t position = (backward ? 600000 : 1000) + 4 * 97 * i + (i % 4 == 1 ? 2 : 0);
    voices[static_cast<size_t>(i)] = Voice{&sample, position, backward, backward};
  }
  static int16_t out[FRAMES * 2];
  for (int32_t b = 0; b < buffers; ++b) {
    mixVoicesOn(path, out, FRAMES, voices, channels.data(), VOICES, softClipping);
  }
  // The frames are used, so that no part of the mixing is left out.
  int32_t sum = 0;
  for (int16_t v : out) sum += v;
  std::printf("%d\n", static_cast<int>(sum));
  return 0;
}
