// One voice's work for one buffer, shared by the mixer's two files: the
// portable one (mixer.cpp) drives every voice and owns the edges, the x86 one
// (mixer_x86.cpp) brings vector loops for the stretch in between.
#pragma once

#include <cstdint>

#include "audio/mixer.h"

#if !defined(QUORVEL_MIXER_NO_SIMD) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_MIXER_X86 1
#endif

namespace quorvel::mixing {

// Everything one voice needs for one buffer.
struct VoiceMix {
  int16_t* frames;
  const uint8_t* data;
  int64_t length;
  int64_t position;  // of frame 0
  int64_t step;      // +4 or -4
  int32_t left;
  int32_t right;
  int32_t shift;

  int64_t at(int32_t f) const { return position + step * f; }
};

// The frames f in [0, frameCount) whose read position position + step * f
// lies in [lo, hi], as [first, end); empty as first == end.
struct FrameRange {
  int32_t first = 0;
  int32_t end = 0;
};
FrameRange framesWithin(int64_t position, int64_t step, int64_t lo, int64_t hi, int32_t frameCount);

// Mixes frames [first, end) of a voice, every one of which reads its whole
// value inside the data.
using InsideLoop = void (*)(const VoiceMix& m, int32_t first, int32_t end);

// All n frames of a voice: those reading (partly) outside the data frame by
// frame with checks, the stretch in between by `inside`.
void mixVoiceAround(const VoiceMix& m, int32_t n, InsideLoop inside);

// The portable loop over 32-bit frame words, for frames reading inside the data.
void mixInsideWords(const VoiceMix& m, int32_t first, int32_t end);

#ifdef QUORVEL_MIXER_X86
// All n frames of a voice on the vector paths.
void mixVoiceSse2(const VoiceMix& m, int32_t n);
void mixVoiceAvx2(const VoiceMix& m, int32_t n);
// Whether this processor runs the SSE2 or AVX2 path (false for any other).
bool x86PathSupported(MixPath path);
#endif

}  // namespace quorvel::mixing
