// The mixer: adds every active voice, scaled by its channel's gains, into an
// interleaved signed 16-bit stereo buffer. No SDL, no locks, no allocation.
#pragma once

#include <cstdint>

#include "audio/voices.h"
#include "song/song.h"

namespace quorvel {

// Bytes of one stereo frame of signed 16-bit values: a voice's position
// moves by this much per frame.
constexpr int32_t FRAME_BYTES = 4;

// Adds voices 0 .. channelCount-1 into `frames` (frameCount frames of left,
// right) the way the audio callback does, then ends the voices that ran out.
// `channels` supplies the gains by position. softClipping is clamped to 0..31.
void mixVoices(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
               int32_t channelCount, int32_t softClipping);

// The same arithmetic one frame and one voice at a time: the reference the
// fast path is tested against.
void mixVoicesReference(int16_t* frames, int32_t frameCount, VoiceTable& voices,
                        const Channel* channels, int32_t channelCount, int32_t softClipping);

// Saturating add with the soft-clipping shift.
int16_t mixSaturate(int32_t a, int32_t b, int32_t softClipping);

}  // namespace quorvel
