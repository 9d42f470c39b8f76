#include "audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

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

// The scaled value is one below the product: the output stays sample for
// sample what this mixer has always produced (songs rendered and compared
// before keep matching), and the offset, one step in 65536 per voice, is far
// below hearing.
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

namespace {

int64_t floorDiv4(int64_t x) { return x >= 0 ? x / 4 : -((-x + 3) / 4); }
int64_t ceilDiv4(int64_t x) { return -floorDiv4(-x); }

// The frames f in [0, frameCount) whose read position position + step * f
// lies in [lo, hi], as [first, end); empty as first == end.
struct FrameRange {
  int32_t first = 0;
  int32_t end = 0;
};

FrameRange framesWithin(int64_t position, int64_t step, int64_t lo, int64_t hi,
                        int32_t frameCount) {
  if (lo > hi || frameCount <= 0) return {};
  int64_t a = step > 0 ? ceilDiv4(lo - position) : ceilDiv4(position - hi);
  int64_t b = step > 0 ? floorDiv4(hi - position) : floorDiv4(position - lo);
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, frameCount - 1);
  if (a > b) return {};
  return {static_cast<int32_t>(a), static_cast<int32_t>(b + 1)};
}

// One frame of one voice; a and the running values are 16-bit, so the sum
// cannot overflow in 32 bits.
inline void mixFrame(int16_t* frame, int32_t s, int32_t left, int32_t right, int32_t shift) {
  int32_t l = (frame[0] + scaled(s, left)) >> shift;
  int32_t r = (frame[1] + scaled(s, right)) >> shift;
  frame[0] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
  frame[1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
}

// Frames whose read may fall outside the data.
void mixChecked(int16_t* frames, int32_t first, int32_t end, const uint8_t* data, int64_t length,
                int64_t position, int64_t step, int32_t left, int32_t right, int32_t shift) {
  for (int32_t f = first; f < end; ++f) {
    mixFrame(frames + 2 * f, readValue(data, length, position + step * f), left, right, shift);
  }
}

// Frames known to read two bytes inside the data: no checks in the loop, and
// with the direction and the shift fixed the compiler can unroll it.
template <int32_t STEP, bool SHIFTED>
void mixInsideLoop(int16_t* frames, int32_t first, int32_t end, const uint8_t* data,
                   int64_t position, int32_t left, int32_t right, int32_t shift) {
  const uint8_t* src = data + (position + static_cast<int64_t>(STEP) * first);
  int16_t* out = frames + 2 * first;
  for (int32_t f = first; f < end; ++f, out += 2) {
    int32_t s = static_cast<int16_t>(static_cast<uint16_t>(src[0] | (src[1] << 8)));
    int32_t l = out[0] + static_cast<int16_t>(((s * left) >> 8) - 1);
    int32_t r = out[1] + static_cast<int16_t>(((s * right) >> 8) - 1);
    if (SHIFTED) {
      l >>= shift;
      r >>= shift;
    }
    out[0] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
    out[1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
    // Not past the last frame: a backward pointer must not step below the data.
    if (f + 1 < end) src += STEP;
  }
}

void mixInside(int16_t* frames, int32_t first, int32_t end, const uint8_t* data,
               int64_t position, int64_t step, int32_t left, int32_t right, int32_t shift) {
  if (first >= end) return;
  if (step > 0) {
    (shift ? mixInsideLoop<FRAME_BYTES, true> : mixInsideLoop<FRAME_BYTES, false>)(
        frames, first, end, data, position, left, right, shift);
  } else {
    (shift ? mixInsideLoop<-FRAME_BYTES, true> : mixInsideLoop<-FRAME_BYTES, false>)(
        frames, first, end, data, position, left, right, shift);
  }
}

#ifdef __SSE2__
// Four frames of one voice at once. The 16 bytes loaded hold the four values
// at every other 16-bit lane (reversed for a backward voice); each is
// duplicated for left and right. (s * gain) >> 8 taken as 16 bits is bits
// 8..23 of the 32-bit product, put together from its low and high halves.
template <bool BACKWARD, bool SHIFTED>
inline void mixBlock(int16_t* out, const uint8_t* src, __m128i gains, __m128i shiftCount) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  if (BACKWARD) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0));
  v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 2, 0, 0));
  __m128i lo = _mm_mullo_epi16(v, gains);
  __m128i hi = _mm_mulhi_epi16(v, gains);
  __m128i a = _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
  a = _mm_sub_epi16(a, _mm_set1_epi16(1));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  if (SHIFTED) {
    // (a + b) >> k == floor((a + b) / 2) >> (k - 1); the halving sum is
    // exact in 16 bits, and so is the rest of the shift (counts of 16 or
    // more fill with the sign, as a wider shift would).
    __m128i half = _mm_add_epi16(_mm_and_si128(a, b), _mm_srai_epi16(_mm_xor_si128(a, b), 1));
    b = _mm_sra_epi16(half, shiftCount);
  } else {
    b = _mm_adds_epi16(b, a);  // exactly the clamp of a + b
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

template <bool BACKWARD, bool SHIFTED>
int32_t mixBlocks(int16_t* frames, int32_t f, int32_t end, const uint8_t* data, int64_t position,
                  int32_t left, int32_t right, int32_t shift) {
  __m128i gains = _mm_set_epi16(static_cast<int16_t>(right), static_cast<int16_t>(left),
                                static_cast<int16_t>(right), static_cast<int16_t>(left),
                                static_cast<int16_t>(right), static_cast<int16_t>(left),
                                static_cast<int16_t>(right), static_cast<int16_t>(left));
  __m128i shiftCount = _mm_cvtsi32_si128(shift > 0 ? shift - 1 : 0);
  for (; f + 4 <= end; f += 4) {
    int64_t p = BACKWARD ? position - 4 * static_cast<int64_t>(f) - 12
                         : position + 4 * static_cast<int64_t>(f);
    mixBlock<BACKWARD, SHIFTED>(frames + 2 * f, data + p, gains, shiftCount);
  }
  return f;
}

using BlockLoop = int32_t (*)(int16_t*, int32_t, int32_t, const uint8_t*, int64_t, int32_t,
                              int32_t, int32_t);
// By [backward][shifted].
constexpr BlockLoop blockLoops[2][2] = {
    {mixBlocks<false, false>, mixBlocks<false, true>},
    {mixBlocks<true, false>, mixBlocks<true, true>},
};
#endif

}  // namespace

void mixVoices(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
               int32_t channelCount, int32_t softClipping) {
  int32_t shift = clampShift(softClipping);
  int32_t count = std::min(channelCount, VOICE_COUNT);
  for (int32_t i = 0; i < count; ++i) {
    Voice& v = voices[static_cast<size_t>(i)];
    if (!v.sample) continue;
    int32_t left = loadGain(channels[i].left);
    int32_t right = loadGain(channels[i].right);
    const uint8_t* data = v.sample->data.get();
    int64_t length = usableLength(*v.sample);
    bool backward = v.direction != 0;
    int64_t step = backward ? -FRAME_BYTES : FRAME_BYTES;
    int64_t position = v.position;
    int32_t n = std::max(frameCount, 0);

    // Only the frames whose whole value lies inside the data need no checks;
    // before and after them the voice reads zeros (or a last odd byte).
    FrameRange inside = framesWithin(position, step, 0, length - 2, n);
    mixChecked(frames, 0, inside.first, data, length, position, step, left, right, shift);
    int32_t f = inside.first;
#ifdef __SSE2__
    // Whole 16-byte loads: forward from position, backward from 12 below it.
    FrameRange blocks = backward ? framesWithin(position, step, 12, length - 4, n)
                                 : framesWithin(position, step, 0, length - 16, n);
    if (blocks.first < blocks.end) {
      mixInside(frames, f, blocks.first, data, position, step, left, right, shift);
      // A block starting in range stays inside the data, so only the start is bounded.
      int32_t last = static_cast<int32_t>(std::min<int64_t>(blocks.end + 3LL, inside.end));
      f = blockLoops[backward][shift != 0](frames, blocks.first, last, data, position, left,
                                           right, shift);
    }
#endif
    mixInside(frames, f, inside.end, data, position, step, left, right, shift);
    mixChecked(frames, std::max(inside.end, inside.first), n, data, length, position, step, left,
               right, shift);
    finishVoice(v, position + step * n, length);
  }
}

}  // namespace quorvel
