// The mixer's NEON path: eight frames a block, two blocks a round. On arm64
// every core has NEON and the path is always there. A 32-bit ARM build
// targets cores that may lack it, so there only the functions below are
// compiled for NEON, and the path is taken when the kernel reports the unit
// (see activeMixPath); the rest of the program keeps the build's baseline.
#include "audio/mixer_voice.h"

#ifdef QUORVEL_MIXER_NEON

#include <arm_neon.h>

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace quorvel {
namespace mixing {

bool neonSupported() {
#if defined(__aarch64__)
  return true;
#else
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
}

#if defined(__arm__)
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#endif

namespace {

constexpr int32_t BLOCK_FRAMES = 8;

// What every block of one voice's buffer shares.
struct Constants {
  int16x8_t left;  // the gains, times 128 for the narrow product
  int16x8_t right;
  int16x8_t one;
  int32x4_t minus256;
  int16x8_t shift;  // the rest of the soft-clipping shift, as a left shift by a negative count
};

// The eight values a block reads: the 16-bit value at the start of each
// 4-byte step. At an even offset they are read in place, split from the
// values between them by the load itself; byte loads take any other offset
// and the split is a shuffle more.
template <bool IN_PLACE>
inline int16x8_t loadValues(const uint8_t* src) {
  if (IN_PLACE) return vld2q_s16(reinterpret_cast<const int16_t*>(src)).val[0];
  return vuzpq_s16(vreinterpretq_s16_u8(vld1q_u8(src)), vreinterpretq_s16_u8(vld1q_u8(src + 16)))
      .val[0];
}

// A backward block loads from its last frame up: its values in frame order.
inline int16x8_t reversed(int16x8_t s) {
  s = vrev64q_s16(s);
  return vextq_s16(s, s, 4);
}

// ((s * gain) >> 8) - 1 in 16 bits. With gains within +-255 (every song's)
// the doubling high half of s * (gain * 128) is exactly (s * gain) >> 8 and
// never saturates; wider gains take the whole 32-bit product, less 256, and
// keep bits 8..23 of it, as the other paths do.
template <bool NARROW>
inline int16x8_t scaledValues(int16x8_t s, int16x8_t gain, const Constants& k) {
  if (NARROW) return vsubq_s16(vqdmulhq_s16(s, gain), k.one);
  int32x4_t low = vmlal_s16(k.minus256, vget_low_s16(s), vget_low_s16(gain));
  int32x4_t high = vmlal_s16(k.minus256, vget_high_s16(s), vget_high_s16(gain));
  return vcombine_s16(vshrn_n_s32(low, 8), vshrn_n_s32(high, 8));
}

// One block. The frames load apart into left and right lanes and store back
// interleaved.
template <bool BACKWARD, bool SHIFTED, bool NARROW, bool IN_PLACE>
inline void mixBlock(int16_t* out, const uint8_t* src, const Constants& k) {
  int16x8_t s = loadValues<IN_PLACE>(src);
  if (BACKWARD) s = reversed(s);
  int16x8_t a = scaledValues<NARROW>(s, k.left, k);
  int16x8_t b = scaledValues<NARROW>(s, k.right, k);
  int16x8x2_t o = vld2q_s16(out);
  if (SHIFTED) {
    // (o + a) >> n == floor((o + a) / 2) >> (n - 1); the halving sum is
    // exact in 16 bits, and a count of 15 leaves the sign as any larger one.
    o.val[0] = vshlq_s16(vhaddq_s16(o.val[0], a), k.shift);
    o.val[1] = vshlq_s16(vhaddq_s16(o.val[1], b), k.shift);
  } else {
    o.val[0] = vqaddq_s16(o.val[0], a);  // exactly the clamp of o + a
    o.val[1] = vqaddq_s16(o.val[1], b);
  }
  vst2q_s16(out, o);
}

// Not inlined into its caller below: each loop stays a function of its own,
// so that audio/bench/arm_loop_count.sh can find it by name.
template <bool BACKWARD, bool SHIFTED, bool NARROW, bool IN_PLACE>
[[gnu::noinline]] int32_t mixBlocksFrom(const Constants& constants, const VoiceMix& m, int32_t f,
                                        int32_t end) {
  // A copy of its own: the vector stores may alias anything, which would
  // have the compiler reload the constants every block.
  const Constants k = constants;
  constexpr int32_t ROUND = 2 * BLOCK_FRAMES;
  constexpr ptrdiff_t STEP = (BACKWARD ? -1 : 1) * BLOCK_FRAMES * FRAME_BYTES;
  // Backward, a block's load starts at its last frame.
  const uint8_t* src = m.data + (BACKWARD ? m.at(f) - (BLOCK_FRAMES - 1) * FRAME_BYTES : m.at(f));
  int16_t* out = m.frames + 2 * f;
  for (; f + ROUND <= end; f += ROUND, out += 2 * ROUND, src += 2 * STEP) {
    mixBlock<BACKWARD, SHIFTED, NARROW, IN_PLACE>(out, src, k);
    mixBlock<BACKWARD, SHIFTED, NARROW, IN_PLACE>(out + 2 * BLOCK_FRAMES, src + STEP, k);
  }
  if (f + BLOCK_FRAMES <= end) {
    mixBlock<BACKWARD, SHIFTED, NARROW, IN_PLACE>(out, src, k);
    f += BLOCK_FRAMES;
  }
  return f;
}

template <bool BACKWARD, bool SHIFTED, bool NARROW>
int32_t mixBlocks(const VoiceMix& m, int32_t f, int32_t end) {
  const int16_t gainScale = NARROW ? 128 : 1;
  const Constants k{
      vdupq_n_s16(static_cast<int16_t>(m.left * gainScale)),
      vdupq_n_s16(static_cast<int16_t>(m.right * gainScale)), vdupq_n_s16(1), vdupq_n_s32(-256),
      vdupq_n_s16(static_cast<int16_t>(-std::min(m.shift > 0 ? m.shift - 1 : 0, 15)))};
  // Every block of the voice has the offset of the first: all even or all odd.
  bool inPlace = ((m.at(f) | reinterpret_cast<uintptr_t>(m.data)) & 1) == 0;
  return inPlace ? mixBlocksFrom<BACKWARD, SHIFTED, NARROW, true>(k, m, f, end)
                 : mixBlocksFrom<BACKWARD, SHIFTED, NARROW, false>(k, m, f, end);
}

using BlockLoop = int32_t (*)(const VoiceMix&, int32_t, int32_t);
// By [backward][shifted][narrow].
constexpr BlockLoop blockLoops[2][2][2] = {
    {{mixBlocks<false, false, false>, mixBlocks<false, false, true>},
     {mixBlocks<false, true, false>, mixBlocks<false, true, true>}},
    {{mixBlocks<true, false, false>, mixBlocks<true, false, true>},
     {mixBlocks<true, true, false>, mixBlocks<true, true, true>}},
};

struct NeonBlocks {
  static constexpr int32_t FRAMES = BLOCK_FRAMES;
  static int32_t mix(const VoiceMix& m, int32_t f, int32_t end) {
    bool narrow = m.left >= -255 && m.left <= 255 && m.right >= -255 && m.right <= 255;
    return blockLoops[m.step < 0][m.shift != 0][narrow](m, f, end);
  }
};

}  // namespace

#if defined(__arm__)
#pragma GCC pop_options
#endif

void mixVoiceNeon(const VoiceMix& m, int32_t n) { mixVoiceInBlocks<NeonBlocks>(m, n); }

}  // namespace mixing
}  // namespace quorvel

#endif
