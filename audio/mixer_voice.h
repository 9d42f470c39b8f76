// One voice's work for one buffer, shared by the mixer's files: the portable
// one (mixer.cpp) drives every voice and owns the edges, the vector ones
// (mixer_x86.cpp, mixer_neon.cpp) bring block loops for the stretch in between.
#pragma once

#include <algorithm>
#include <cstdint>

#include "audio/mixer.h"

#if !defined(QUORVEL_MIXER_NO_SIMD) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_MIXER_X86 1
#endif
// Every arm64 core has NEON. On 32-bit ARM only ARMv7-A cores and later may
// have it (Debian armhf's baseline, VFPv3-D16, does not), so it is built
// there for a run-time choice; older cores such as the handheld's ARMv4T
// get no NEON code at all, nor do soft-float builds, which cannot take NEON
// registers. The block loops rely on little-endian lanes.
#if !defined(QUORVEL_MIXER_NO_SIMD) && !defined(__ARM_BIG_ENDIAN) &&                        \
    (defined(__aarch64__) ||                                                                \
     (defined(__arm__) && !defined(__SOFTFP__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7 && \
      defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'A'))
#define QUORVEL_MIXER_NEON 1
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

// A vector path's blocks, as a class:
//   static constexpr int32_t FRAMES;  frames a block
//   static int32_t mix(const VoiceMix& m, int32_t f, int32_t end);
// mix takes frames from f in whole blocks while they fit before end and
// returns the first frame it left. It may load each block whole: FRAMES * 4
// bytes from a forward block's first read, or from a backward block's last
// read to 4 bytes past its first; the callers below hand it only blocks
// whose loads lie inside the data.

// Frames [first, end), all reading inside the data: whole blocks where they
// fit, the portable word loop before and after them.
template <class Blocks>
void mixInsideBlocks(const VoiceMix& m, int32_t first, int32_t end) {
  // Whole vector loads: forward from the position, backward from the
  // vector's width (less one frame) below it.
  constexpr int32_t BYTES = Blocks::FRAMES * FRAME_BYTES;
  bool backward = m.step < 0;
  FrameRange blocks = backward ? framesWithin(m.position, m.step, BYTES - 4, m.length - 4, end)
                               : framesWithin(m.position, m.step, 0, m.length - BYTES, end);
  int32_t start = std::max(blocks.first, first);
  int32_t f = first;
  if (start < blocks.end) {
    mixInsideWords(m, first, start);
    // A block starting in range stays inside the data, so only the start is bounded.
    int32_t last = std::min(blocks.end + (Blocks::FRAMES - 1), end);
    f = Blocks::mix(m, start, last);
  }
  mixInsideWords(m, f, end);
}

// All n frames of a voice on a vector path.
template <class Blocks>
void mixVoiceInBlocks(const VoiceMix& m, int32_t n) {
  // The usual case first: whole blocks, every load inside the data.
  bool backward = m.step < 0;
  int64_t bytes = FRAME_BYTES * int64_t{n};
  bool inside = backward ? m.position + 4 <= m.length && m.position + 4 - bytes >= 0
                         : m.position >= 0 && m.position + bytes <= m.length;
  if (inside && n % Blocks::FRAMES == 0) {
    Blocks::mix(m, 0, n);
    return;
  }
  mixVoiceAround(m, n, mixInsideBlocks<Blocks>);
}

#ifdef QUORVEL_MIXER_X86
// All n frames of a voice on the vector paths.
void mixVoiceSse2(const VoiceMix& m, int32_t n);
void mixVoiceAvx2(const VoiceMix& m, int32_t n);
// Whether this processor runs the SSE2 or AVX2 path (false for any other).
bool x86PathSupported(MixPath path);
#endif

#ifdef QUORVEL_MIXER_NEON
// All n frames of a voice on the NEON path.
void mixVoiceNeon(const VoiceMix& m, int32_t n);
// Whether this processor has NEON.
bool neonSupported();
#endif

}  // namespace quorvel::mixing
