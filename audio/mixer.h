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
// `silenced` (null: none), one flag per voice, mixes a voice whose flag is
// set as if its channel's gains were 0, the way a muted channel sounds; the
// voice still moves on, so it is in step again when the flag goes. The
// flags are read once per buffer without a lock.
// Runs on the fastest path this processor has (see activeMixPath).
void mixVoices(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
               int32_t channelCount, int32_t softClipping, const uint8_t* silenced = nullptr);

// The ways of running the inner loop. All give the same bytes.
enum class MixPath : int32_t {
  // Plain C++: 32-bit loads the compiler turns into vector code where the
  // target has vectors.
  PortableWords,
  // Plain C++ with 16-bit loads: the shortest scalar loop, for cores without
  // vectors (the handheld's ARM9).
  PortableHalfwords,
  Sse2,  // x86 intrinsics, four frames per step
  Avx2,  // x86 intrinsics, eight frames per step
  Neon,  // ARM intrinsics (arm64, and 32-bit ARM cores that have NEON), eight frames per step
};
constexpr MixPath ALL_MIX_PATHS[] = {MixPath::PortableWords, MixPath::PortableHalfwords,
                                     MixPath::Sse2, MixPath::Avx2, MixPath::Neon};

const char* mixPathName(MixPath path);
// Built into this program and supported by the processor it runs on.
bool mixPathAvailable(MixPath path);
// The path mixVoices takes, chosen once at start-up.
MixPath activeMixPath();

// mixVoices on a given path (which must be available): for tests and benchmarks.
void mixVoicesOn(MixPath path, int16_t* frames, int32_t frameCount, VoiceTable& voices,
                 const Channel* channels, int32_t channelCount, int32_t softClipping,
                 const uint8_t* silenced = nullptr);

// The same arithmetic one frame and one voice at a time: the reference the
// fast paths are tested against.
void mixVoicesReference(int16_t* frames, int32_t frameCount, VoiceTable& voices,
                        const Channel* channels, int32_t channelCount, int32_t softClipping,
                        const uint8_t* silenced = nullptr);

// Saturating add with the soft-clipping shift.
int16_t mixSaturate(int32_t a, int32_t b, int32_t softClipping);

}  // namespace quorvel
