// The mixer's x86 vector paths: SSE2 mixes four frames a block, AVX2 eight.
// Both run the one block below; only the instructions differ, each compiled
// for its own instruction set, so that the program still starts on a
// processor without AVX2 and takes the path it has (see activeMixPath).
#include "audio/mixer_voice.h"

#ifdef QUORVEL_MIXER_X86

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

namespace quorvel {
namespace mixing {
namespace {

// The shift of the soft clipping as the vector shifts take their count.
struct ShiftCount {
  __m128i v;
};

// The instructions of one set. Vectors travel in one-field structs: the
// shared block is compiled for no instruction set of its own, and a bare
// vector passed by value to a function compiled for another set changes the
// calling convention, which clang refuses and GCC warns about. Inlined into
// its set's loop, the struct is a register again.
struct Sse2 {
  struct Vec {
    __m128i v;
  };
  static constexpr int32_t FRAMES = 4;
  static constexpr int32_t BLOCKS_PER_ROUND = 1;

  [[gnu::target("sse2")]] static Vec load(const void* p) {
    return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
  }
  [[gnu::target("sse2")]] static void store(void* p, Vec x) {
    _mm_storeu_si128(static_cast<__m128i*>(p), x.v);
  }
  [[gnu::target("sse2")]] static Vec fill32(uint32_t x) {
    return {_mm_set1_epi32(static_cast<int32_t>(x))};
  }
  [[gnu::target("sse2")]] static Vec fill16(int16_t x) { return {_mm_set1_epi16(x)}; }
  [[gnu::target("sse2")]] static ShiftCount count(int32_t n) { return {_mm_cvtsi32_si128(n)}; }
  // The 32-bit frames in the opposite order.
  [[gnu::target("sse2")]] static Vec reverseFrames(Vec x) {
    return {_mm_shuffle_epi32(x.v, _MM_SHUFFLE(0, 1, 2, 3))};
  }
  // The 16-bit value at the start of each frame, in both halves of it.
  [[gnu::target("sse2")]] static Vec spreadFirstValue(Vec x) {
    return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(x.v, _MM_SHUFFLE(2, 2, 0, 0)),
                                _MM_SHUFFLE(2, 2, 0, 0))};
  }
  [[gnu::target("sse2")]] static Vec mulLow(Vec a, Vec b) { return {_mm_mullo_epi16(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec mulHigh(Vec a, Vec b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec shiftLeft8(Vec x) { return {_mm_slli_epi16(x.v, 8)}; }
  [[gnu::target("sse2")]] static Vec shiftRight8(Vec x) { return {_mm_srli_epi16(x.v, 8)}; }
  [[gnu::target("sse2")]] static Vec halve(Vec x) { return {_mm_srai_epi16(x.v, 1)}; }
  [[gnu::target("sse2")]] static Vec shiftSigned(Vec x, ShiftCount n) {
    return {_mm_sra_epi16(x.v, n.v)};
  }
  [[gnu::target("sse2")]] static Vec bitOr(Vec a, Vec b) { return {_mm_or_si128(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec bitAnd(Vec a, Vec b) { return {_mm_and_si128(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec bitXor(Vec a, Vec b) { return {_mm_xor_si128(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec add(Vec a, Vec b) { return {_mm_add_epi16(a.v, b.v)}; }
  [[gnu::target("sse2")]] static Vec sub(Vec a, Vec b) { return {_mm_sub_epi16(a.v, b.v)}; }
  // The sum held to -32768..32767: the limiter of the unshifted mix.
  [[gnu::target("sse2")]] static Vec addLimited(Vec a, Vec b) { return {_mm_adds_epi16(a.v, b.v)}; }
};

struct Avx2 {
  struct Vec {
    __m256i v;
  };
  static constexpr int32_t FRAMES = 8;
  // Two blocks a round: the loop's own work is then a small share.
  static constexpr int32_t BLOCKS_PER_ROUND = 2;

  [[gnu::target("avx2")]] static Vec load(const void* p) {
    return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
  }
  [[gnu::target("avx2")]] static void store(void* p, Vec x) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), x.v);
  }
  [[gnu::target("avx2")]] static Vec fill32(uint32_t x) {
    return {_mm256_set1_epi32(static_cast<int32_t>(x))};
  }
  [[gnu::target("avx2")]] static Vec fill16(int16_t x) { return {_mm256_set1_epi16(x)}; }
  [[gnu::target("avx2")]] static ShiftCount count(int32_t n) { return {_mm_cvtsi32_si128(n)}; }
  // Across the two 128-bit halves, which the SSE2 shuffle cannot cross.
  [[gnu::target("avx2")]] static Vec reverseFrames(Vec x) {
    return {_mm256_permutevar8x32_epi32(x.v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0))};
  }
  [[gnu::target("avx2")]] static Vec spreadFirstValue(Vec x) {
    return {_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x.v, _MM_SHUFFLE(2, 2, 0, 0)),
                                   _MM_SHUFFLE(2, 2, 0, 0))};
  }
  [[gnu::target("avx2")]] static Vec mulLow(Vec a, Vec b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec mulHigh(Vec a, Vec b) {
    return {_mm256_mulhi_epi16(a.v, b.v)};
  }
  [[gnu::target("avx2")]] static Vec shiftLeft8(Vec x) { return {_mm256_slli_epi16(x.v, 8)}; }
  [[gnu::target("avx2")]] static Vec shiftRight8(Vec x) { return {_mm256_srli_epi16(x.v, 8)}; }
  [[gnu::target("avx2")]] static Vec halve(Vec x) { return {_mm256_srai_epi16(x.v, 1)}; }
  [[gnu::target("avx2")]] static Vec shiftSigned(Vec x, ShiftCount n) {
    return {_mm256_sra_epi16(x.v, n.v)};
  }
  [[gnu::target("avx2")]] static Vec bitOr(Vec a, Vec b) { return {_mm256_or_si256(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec bitAnd(Vec a, Vec b) { return {_mm256_and_si256(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec bitXor(Vec a, Vec b) { return {_mm256_xor_si256(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec add(Vec a, Vec b) { return {_mm256_add_epi16(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec sub(Vec a, Vec b) { return {_mm256_sub_epi16(a.v, b.v)}; }
  [[gnu::target("avx2")]] static Vec addLimited(Vec a, Vec b) {
    return {_mm256_adds_epi16(a.v, b.v)};
  }
};

// One block of one voice. The bytes loaded hold the block's values at every
// other 16-bit lane (reversed for a backward voice); each is put in both
// lanes of its frame for left and right. (s * gain) >> 8 taken as 16 bits is
// bits 8..23 of the 32-bit product, put together from its low and high halves.
template <class Isa, bool BACKWARD, bool SHIFTED>
[[gnu::always_inline]] inline void mixBlock(int16_t* out, const uint8_t* src,
                                            const typename Isa::Vec& gains,
                                            const typename Isa::Vec& one, ShiftCount shift) {
  typename Isa::Vec v = Isa::load(src);
  if (BACKWARD) v = Isa::reverseFrames(v);
  v = Isa::spreadFirstValue(v);
  typename Isa::Vec a =
      Isa::bitOr(Isa::shiftRight8(Isa::mulLow(v, gains)), Isa::shiftLeft8(Isa::mulHigh(v, gains)));
  a = Isa::sub(a, one);
  typename Isa::Vec b = Isa::load(out);
  if (SHIFTED) {
    // (a + b) >> k == floor((a + b) / 2) >> (k - 1); the halving sum is
    // exact in 16 bits, and so is the rest of the shift (counts of 16 or
    // more fill with the sign, as a wider shift would).
    b = Isa::shiftSigned(Isa::add(Isa::bitAnd(a, b), Isa::halve(Isa::bitXor(a, b))), shift);
  } else {
    b = Isa::addLimited(b, a);  // exactly the clamp of a + b
  }
  Isa::store(out, b);
}

// Mixes whole blocks of frames from f while they fit before end; returns the
// first frame not mixed. The fields are copied out first: vector stores may
// alias anything, which would make the compiler reload them every block.
template <class Isa, bool BACKWARD, bool SHIFTED>
[[gnu::always_inline]] inline int32_t mixBlocks(const VoiceMix& m, int32_t f, int32_t end) {
  constexpr int32_t FRAMES = Isa::FRAMES;
  constexpr int32_t ROUND = FRAMES * Isa::BLOCKS_PER_ROUND;
  constexpr ptrdiff_t STEP = (BACKWARD ? -1 : 1) * FRAMES * FRAME_BYTES;
  const auto gains = Isa::fill32((static_cast<uint32_t>(m.right) << 16) |
                                 (static_cast<uint32_t>(m.left) & 0xFFFF));
  const auto one = Isa::fill16(1);
  const ShiftCount shift = Isa::count(m.shift > 0 ? m.shift - 1 : 0);
  // Backward, a block's load starts at its last frame.
  const uint8_t* src = m.data + (BACKWARD ? m.at(f) - (FRAMES - 1) * FRAME_BYTES : m.at(f));
  int16_t* out = m.frames + 2 * f;
  for (; f + ROUND <= end; f += ROUND, out += 2 * ROUND, src += Isa::BLOCKS_PER_ROUND * STEP) {
    for (int32_t k = 0; k < Isa::BLOCKS_PER_ROUND; ++k) {
      mixBlock<Isa, BACKWARD, SHIFTED>(out + 2 * FRAMES * k, src + STEP * k, gains, one, shift);
    }
  }
  // Whole blocks left after the last full round.
  for (; f + FRAMES <= end; f += FRAMES, out += 2 * FRAMES, src += STEP) {
    mixBlock<Isa, BACKWARD, SHIFTED>(out, src, gains, one, shift);
  }
  return f;
}

// Each loop compiled for its own set: the shared templates above are inlined
// into these, where the set's instructions are allowed.
template <bool BACKWARD, bool SHIFTED>
[[gnu::target("sse2")]] int32_t mixBlocksSse2(const VoiceMix& m, int32_t f, int32_t end) {
  return mixBlocks<Sse2, BACKWARD, SHIFTED>(m, f, end);
}
template <bool BACKWARD, bool SHIFTED>
[[gnu::target("avx2")]] int32_t mixBlocksAvx2(const VoiceMix& m, int32_t f, int32_t end) {
  return mixBlocks<Avx2, BACKWARD, SHIFTED>(m, f, end);
}

using BlockLoop = int32_t (*)(const VoiceMix&, int32_t, int32_t);
using BlockLoops = BlockLoop[2][2];  // by [backward][shifted]

template <class Isa>
constexpr BlockLoops blockLoops = {};
template <>
constexpr BlockLoops blockLoops<Sse2> = {
    {mixBlocksSse2<false, false>, mixBlocksSse2<false, true>},
    {mixBlocksSse2<true, false>, mixBlocksSse2<true, true>},
};
template <>
constexpr BlockLoops blockLoops<Avx2> = {
    {mixBlocksAvx2<false, false>, mixBlocksAvx2<false, true>},
    {mixBlocksAvx2<true, false>, mixBlocksAvx2<true, true>},
};

template <class Isa>
struct Blocks {
  static constexpr int32_t FRAMES = Isa::FRAMES;
  static int32_t mix(const VoiceMix& m, int32_t f, int32_t end) {
    return blockLoops<Isa>[m.step < 0][m.shift != 0](m, f, end);
  }
};

}  // namespace

void mixVoiceSse2(const VoiceMix& m, int32_t n) { mixVoiceInBlocks<Blocks<Sse2>>(m, n); }
void mixVoiceAvx2(const VoiceMix& m, int32_t n) { mixVoiceInBlocks<Blocks<Avx2>>(m, n); }

bool x86PathSupported(MixPath path) {
  __builtin_cpu_init();  // may run before the library's own constructors
  if (path == MixPath::Sse2) return __builtin_cpu_supports("sse2");
  if (path == MixPath::Avx2) return __builtin_cpu_supports("avx2");
  return false;
}

}  // namespace mixing
}  // namespace quorvel

#endif
