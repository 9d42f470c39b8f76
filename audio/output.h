// The bytes the audio device is given: the mixed voices as signed 16-bit
// little-endian stereo frames, on every host. No SDL.
#pragma once

#include <cstdint>

#include "audio/mixer.h"
#include "audio/side_voices.h"
#include "audio/voices.h"
#include "song/song.h"

namespace quorvel {

// The device's frames are the mixer's frames.
constexpr int32_t OUTPUT_FRAME_BYTES = FRAME_BYTES;

// Clears `stream` and mixes voices 0 .. channelCount-1 into it (as mixVoices
// does), then the side voices (if given), and leaves every value in
// little-endian byte order. Only whole
// frames are mixed; trailing bytes of a partial frame stay zero. `stream` must
// be aligned for int16_t (SDL's buffers are).
void renderOutput(uint8_t* stream, int32_t byteCount, VoiceTable& voices, const Channel* channels,
                  int32_t channelCount, int32_t softClipping, SideVoices* side = nullptr);

}  // namespace quorvel
