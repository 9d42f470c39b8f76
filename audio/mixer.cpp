#include "audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

constexpr int32_t FRAME_BYTES = 4;

int32_t clampShift(int32_t softClipping) { return std::clamp(softClipping, 0, 31); }

// Gains are 0..254 in any song the reader accepts; anything wider is held to
// the 16-bit range so the product with a sample value stays within 32 bits.
int32_t loadGain(const int32_t& gain) {
  return std::clamp(__atomic_load_n(&gain, __ATOMIC_RELAXED), -32768, 32767);
}

int64_t usableLength(const Sample& sample) { return sample.data ? sample.length : 0; }

// The value at byte offset `position`; bytes outside the data read as zero.
int32_t readValue(const uint8_t* data, int64_t length, int64_t position) {
  if (position < 0 || position >= length) return 0;
  uint32_t lo = data[position];
  uint32_t hi = position + 1 < length ? data[position + 1] : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t scaled(int32_t s, int32_t gain) {
  return static_cast<int16_t>(((s * gain) >> 8) - 1);
}

// The end-of-voice test, made once per buffer after all of the voice's frames.
void finishVoice(Voice& v, int64_t position, int64_t length) {
  bool ended = v.direction == 0 ? position >= length : position <= 0;
  if (ended) {
    v.sample = nullptr;
    v.position = 0;
  } else {
    v.position = static_cast<int32_t>(std::clamp<int64_t>(
        position, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
}

}  // namespace

int16_t mixSaturate(int32_t a, int32_t b, int32_t softClipping) {
  int64_t t = static_cast<int64_t>(b) + a;
  t >>= clampShift(softClipping);
  return static_cast<int16_t>(std::clamp<int64_t>(t, -32768, 32767));
}

void mixVoicesReference(int16_t* frames, int32_t frameCount, VoiceTable& voices,
                        const Channel* channels, int32_t channelCount, int32_t softClipping) {
  int32_t shift = clampShift(softClipping);
  int32_t count = std::min(channelCount, VOICE_COUNT);
  for (int32_t i = 0; i < count; ++i) {
    Voice& v = voices[static_cast<size_t>(i)];
    if (!v.sample) continue;
    int32_t left = loadGain(channels[i].left);
    int32_t right = loadGain(channels[i].right);
    const uint8_t* data = v.sample->data.get();
    int64_t length = usableLength(*v.sample);
    int64_t step = v.direction == 0 ? FRAME_BYTES : -FRAME_BYTES;
    int64_t position = v.position;
    for (int32_t f = 0; f < frameCount; ++f) {
      int32_t s = readValue(data, length, position);
      frames[2 * f] = mixSaturate(scaled(s, left), frames[2 * f], shift);
      frames[2 * f + 1] = mixSaturate(scaled(s, right), frames[2 * f + 1], shift);
      position += step;
    }
    finishVoice(v, position, length);
  }
}

void mixVoices(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
               int32_t channelCount, int32_t softClipping) {
  mixVoicesReference(frames, frameCount, voices, channels, channelCount, softClipping);
}

}  // namespace quorvel
