#include "audio/output.h"

#include <bit>
#include <cstring>

#include "audio/mixer.h"

namespace quorvel {

void renderOutput(uint8_t* stream, int32_t byteCount, VoiceTable& voices, const Channel* channels,
                  int32_t channelCount, int32_t softClipping, SideVoices* side) {
  if (!stream || byteCount <= 0) return;
  // The device does not promise a cleared buffer; the mixer adds into it.
  std::memset(stream, 0, static_cast<size_t>(byteCount));
  const int32_t frameCount = byteCount / OUTPUT_FRAME_BYTES;
  auto* values = reinterpret_cast<int16_t*>(stream);
  mixVoices(values, frameCount, voices, channels, channelCount, softClipping);
  if (side) side->mix(values, frameCount);
  // The mixer works in host order; the device was opened little-endian.
  if constexpr (std::endian::native == std::endian::big) {
    for (int32_t i = 0; i < frameCount * 2; ++i) {
      const auto v = static_cast<uint16_t>(values[i]);
      stream[2 * i] = static_cast<uint8_t>(v & 0xFF);
      stream[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

}  // namespace quorvel
