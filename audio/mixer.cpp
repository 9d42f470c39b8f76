// The mixing rule, the frame-by-frame reference, the portable loops and the
// choice of path. The vector loops are in mixer_x86.cpp and mixer_neon.cpp.
#include "audio/mixer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "audio/mixer_voice.h"

namespace quorvel {

using mixing::FrameRange;
using mixing::VoiceMix;

namespace {

int32_t clampShift(int32_t softClipping) { return std::clamp(softClipping, 0, 31); }

// Gains are 0..254 in any song the reader accepts; anything wider is held to
// the 16-bit range so the product with a sample value stays within 32 bits.
int32_t loadGain(const int32_t& gain) {
  return std::clamp(__atomic_load_n(&gain, __ATOMIC_RELAXED), -32768, 32767);
}

// The gains voice i is mixed with, its flag read once for both.
struct Gains {
  int32_t left, right;
};
Gains gainsOf(const Channel& channel, const uint8_t* silenced, int32_t voice) {
  if (silenced && __atomic_load_n(&silenced[voice], __ATOMIC_RELAXED) != 0) return {0, 0};
  return {loadGain(channel.left), loadGain(channel.right)};
}

int64_t usableLength(const Sample& sample) { return sample.data ? sample.length : 0; }

// The value at byte offset `position`; bytes outside the data read as zero.
int32_t readValue(const uint8_t* data, int64_t length, int64_t position) {
  if (position < 0 || position >= length) return 0;
  uint32_t lo = data[position];
  uint32_t hi = position + 1 < length ? data[position + 1] : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// KEPT: the scaled value is one below the product: the output stays sample for
// sample what this mixer has always produced (songs rendered and compared
// before keep matching), and the offset, one step in 65536 per voice, is far
// below hearing.
int32_t scaled(int32_t s, int32_t gain) { return static_cast<int16_t>(((s * gain) >> 8) - 1); }

// KEPT: the end-of-voice test is made once per buffer, after all of the
// voice's frames: a voice that runs out mid-buffer reads zeros (each still
// adding the scaled value's -1) up to the buffer's end, and goes idle after.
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

// KEPT: the soft-clipping shift applies to every addition, not to the
// finished frame, so the channel mixed last weighs most; every song heard with
// soft clipping on sounds that way.
int16_t mixSaturate(int32_t a, int32_t b, int32_t softClipping) {
  int64_t t = static_cast<int64_t>(b) + a;
  t >>= clampShift(softClipping);
  return static_cast<int16_t>(std::clamp<int64_t>(t, -32768, 32767));
}

void mixVoicesReference(int16_t* frames, int32_t frameCount, VoiceTable& voices,
                        const Channel* channels, int32_t channelCount, int32_t softClipping,
                        const uint8_t* silenced) {
  int32_t shift = clampShift(softClipping);
  int32_t count = std::min(channelCount, VOICE_COUNT);
  for (int32_t i = 0; i < count; ++i) {
    Voice& v = voices[static_cast<size_t>(i)];
    if (!v.sample) continue;
    const auto [left, right] = gainsOf(channels[i], silenced, i);
    const uint8_t* data = v.sample->data.get();
    int64_t length = usableLength(*v.sample);
    int64_t step = v.direction == 0 ? FRAME_BYTES : -FRAME_BYTES;
    int64_t position = v.position;
    // KEPT: both outputs take the one value at the position, each with its
    // own gain: a voice at a frame start plays the sample's left channel, one
    // two bytes on (an offset step) its right.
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

}  // namespace

FrameRange mixing::framesWithin(int64_t position, int64_t step, int64_t lo, int64_t hi,
                                int32_t frameCount) {
  if (lo > hi || frameCount <= 0) return {};
  int64_t a = step > 0 ? ceilDiv4(lo - position) : ceilDiv4(position - hi);
  int64_t b = step > 0 ? floorDiv4(hi - position) : floorDiv4(position - lo);
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, frameCount - 1);
  if (a > b) return {};
  return {static_cast<int32_t>(a), static_cast<int32_t>(b + 1)};
}

namespace {

// One frame of one voice; a and the running values are 16-bit, so the sum
// cannot overflow in 32 bits.
inline void mixFrame(int16_t* frame, int32_t s, int32_t left, int32_t right, int32_t shift) {
  int32_t l = (frame[0] + scaled(s, left)) >> shift;
  int32_t r = (frame[1] + scaled(s, right)) >> shift;
  frame[0] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
  frame[1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
}

// Frames whose read may fall outside the data.
void mixChecked(const VoiceMix& m, int32_t first, int32_t end) {
  for (int32_t f = first; f < end; ++f) {
    mixFrame(m.frames + 2 * f, readValue(m.data, m.length, m.at(f)), m.left, m.right, m.shift);
  }
}

// Frames known to read two bytes inside the data, at any byte offset and on
// any byte order.
void mixBytes(const VoiceMix& m, int32_t first, int32_t end) {
  for (int32_t f = first; f < end; ++f) {
    const uint8_t* src = m.data + m.at(f);
    int32_t s = static_cast<int16_t>(static_cast<uint16_t>(src[0] | (src[1] << 8)));
    mixFrame(m.frames + 2 * f, s, m.left, m.right, m.shift);
  }
}

// ---- The portable paths ----------------------------------------------------
//
// The sample data is stored little-endian. Where the processor is too, whole
// 16-bit values (or the 32-bit frames holding them) are read directly; other
// byte orders and odd offsets take mixBytes.

constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

// The data is a byte array read through wider types.
typedef uint32_t AliasedWord __attribute__((may_alias));
typedef int16_t AliasedHalf __attribute__((may_alias));

// One frame. With a shift of at least 1 the halved sum of two 16-bit values
// always fits, so only the plain sum needs the clamp. (x - 256) >> 8 is
// (x >> 8) - 1 in one operation fewer. With gains within +-255 (every song's)
// the scaled value already fits in 16 bits, which saves the narrowing.
template <bool SHIFTED, bool NARROW = false>
inline void mixOne(int16_t* __restrict out, int32_t s, int32_t left, int32_t right, int32_t shift) {
  int32_t a = (s * left - 256) >> 8;
  int32_t b = (s * right - 256) >> 8;
  if (!NARROW) {
    a = static_cast<int16_t>(a);
    b = static_cast<int16_t>(b);
  }
  int32_t l = out[0] + a;
  int32_t r = out[1] + b;
  if (SHIFTED) {
    l >>= shift;
    r >>= shift;
  } else {
    l = std::clamp(l, -32768, 32767);
    r = std::clamp(r, -32768, 32767);
  }
  out[0] = static_cast<int16_t>(l);
  out[1] = static_cast<int16_t>(r);
}

// The value a voice at a frame start (HIGH false) or at a frame start + 2
// (HIGH true) reads from the 32-bit frame word.
template <bool HIGH>
inline int32_t valueInWord(uint32_t word) {
  return static_cast<int16_t>(HIGH ? word >> 16 : word);
}

// Blocks of a fixed count with no overlap between input and output: the
// shape GCC vectorises at -O2, where it only takes loops it can cover
// completely with vector code. Everything is written in 16-bit lanes so that
// a vector holds as many frames as it can: the value is first put in both
// halves of its frame word, then left and right go through the same steps.
constexpr int32_t WORD_BLOCK = 8;

template <bool BACKWARD, bool HIGH, bool SHIFTED>
inline void mixWordBlock(int16_t* __restrict out, const AliasedWord* __restrict words,
                         const AliasedHalf* __restrict gains, int32_t halfShift) {
  constexpr int32_t DIR = BACKWARD ? -1 : 1;
  uint32_t both[WORD_BLOCK];
  for (int32_t f = 0; f < WORD_BLOCK; ++f) {
    uint32_t w = words[DIR * f];
    both[f] = HIGH ? (w >> 16) | (w & 0xFFFF0000u) : (w << 16) | (w & 0xFFFFu);
  }
  const AliasedHalf* s = reinterpret_cast<const AliasedHalf*>(both);
  for (int32_t j = 0; j < 2 * WORD_BLOCK; ++j) {
    // Bits 8..23 of the product, from its low and high 16 bits, less one.
    uint16_t low =
        static_cast<uint16_t>(static_cast<uint16_t>(s[j]) * static_cast<uint16_t>(gains[j]));
    int16_t high = static_cast<int16_t>((s[j] * gains[j]) >> 16);
    int16_t a = static_cast<int16_t>(
        static_cast<uint16_t>((low >> 8) | static_cast<uint16_t>(high << 8)) - 1);
    int16_t o = out[j];
    if (SHIFTED) {
      // floor((o + a) / 2) without leaving 16 bits; the rest of the shift
      // (15 for every larger count: both only leave the sign).
      int16_t half = static_cast<int16_t>((o & a) + (static_cast<int16_t>(o ^ a) >> 1));
      out[j] = static_cast<int16_t>(half >> (halfShift & 15));
    } else {
      // The wrapped sum, replaced by the limit on the side of o where the
      // signs show an overflow.
      int16_t t = static_cast<int16_t>(static_cast<uint16_t>(o) + static_cast<uint16_t>(a));
      int16_t overflow = static_cast<int16_t>(static_cast<int16_t>((o ^ t) & (a ^ t)) >> 15);
      int16_t limit = static_cast<int16_t>((o >> 15) ^ 0x7FFF);
      out[j] = static_cast<int16_t>((t & ~overflow) | (limit & overflow));
    }
  }
}

// n frames from 32-bit words, frame f reading words[f] (words[-f] backward).
template <bool BACKWARD, bool HIGH, bool SHIFTED>
void mixWords(int16_t* __restrict out, const AliasedWord* __restrict words, int32_t n, int32_t left,
              int32_t right, int32_t shift) {
  constexpr int32_t DIR = BACKWARD ? -1 : 1;
  int16_t gains[2 * WORD_BLOCK];
  for (int32_t j = 0; j < 2 * WORD_BLOCK; j += 2) {
    gains[j] = static_cast<int16_t>(left);
    gains[j + 1] = static_cast<int16_t>(right);
  }
  int32_t halfShift = std::min(shift - 1, 15);
  int32_t f = 0;
  for (; f + WORD_BLOCK <= n; f += WORD_BLOCK) {
    mixWordBlock<BACKWARD, HIGH, SHIFTED>(out + 2 * f, words + DIR * f, gains, halfShift);
  }
  for (; f < n; ++f) {
    mixOne<SHIFTED>(out + 2 * f, valueInWord<HIGH>(words[DIR * f]), left, right, shift);
  }
}

// n frames from 16-bit values two apart: on a core without vectors this is
// the shortest loop (one load and two multiplies per frame), two frames a
// round so that the loop's own work is shared.
template <bool BACKWARD, bool SHIFTED, bool NARROW>
void mixHalves(int16_t* __restrict out, const AliasedHalf* __restrict src, int32_t n, int32_t left,
               int32_t right, int32_t shift) {
  constexpr int32_t STEP = BACKWARD ? -2 : 2;
  int16_t* end = out + 2 * n;
  if (n & 1) {
    mixOne<SHIFTED, NARROW>(out, src[0], left, right, shift);
    out += 2;
    src += STEP;
  }
  for (; out != end; out += 4, src += 2 * STEP) {
    mixOne<SHIFTED, NARROW>(out, src[0], left, right, shift);
    mixOne<SHIFTED, NARROW>(out + 2, src[STEP], left, right, shift);
  }
}

using WordLoop = void (*)(int16_t*, const AliasedWord*, int32_t, int32_t, int32_t, int32_t);
// By [backward][high][shifted].
constexpr WordLoop wordLoops[2][2][2] = {
    {{mixWords<false, false, false>, mixWords<false, false, true>},
     {mixWords<false, true, false>, mixWords<false, true, true>}},
    {{mixWords<true, false, false>, mixWords<true, false, true>},
     {mixWords<true, true, false>, mixWords<true, true, true>}},
};
using HalfLoop = void (*)(int16_t*, const AliasedHalf*, int32_t, int32_t, int32_t, int32_t);
// By [backward][shifted][narrow].
constexpr HalfLoop halfLoops[2][2][2] = {
    {{mixHalves<false, false, false>, mixHalves<false, false, true>},
     {mixHalves<false, true, false>, mixHalves<false, true, true>}},
    {{mixHalves<true, false, false>, mixHalves<true, false, true>},
     {mixHalves<true, true, false>, mixHalves<true, true, true>}},
};

bool alignedTo(const void* p, uintptr_t bytes) {
  return (reinterpret_cast<uintptr_t>(p) & (bytes - 1)) == 0;
}

// Whether frames from `first` on can read whole 16-bit values in place: on a
// little-endian host, at even offsets, from data aligned for the word loads.
bool readsInPlace(const VoiceMix& m, int32_t first) {
  return LITTLE_ENDIAN_HOST && (m.at(first) & 1) == 0 && alignedTo(m.data, 4);
}

// Frames [first, end), all reading inside the data, on the halfword path.
void mixInsideHalves(const VoiceMix& m, int32_t first, int32_t end) {
  if (first >= end) return;
  if (!readsInPlace(m, first)) {
    mixBytes(m, first, end);
    return;
  }
  bool narrow = m.left >= -255 && m.left <= 255 && m.right >= -255 && m.right <= 255;
  halfLoops[m.step < 0][m.shift != 0][narrow](
      m.frames + 2 * first, reinterpret_cast<const AliasedHalf*>(m.data + m.at(first)), end - first,
      m.left, m.right, m.shift);
}

}  // namespace

void mixing::mixInsideWords(const VoiceMix& m, int32_t first, int32_t end) {
  if (first >= end) return;
  if (!readsInPlace(m, first)) {
    mixBytes(m, first, end);
    return;
  }
  // The whole frame word must lie in the data: a value at a frame start
  // needs the two bytes after it too (only a length of 4k + 2 lacks them).
  bool high = (m.at(first) & 2) != 0;
  FrameRange w = framesWithin(m.position, m.step, high ? 2 : 0, m.length - (high ? 2 : 4), end);
  w.first = std::max(w.first, first);
  w.end = std::min(w.end, end);
  if (w.first >= w.end) {
    mixBytes(m, first, end);
    return;
  }
  mixBytes(m, first, w.first);
  int64_t start = m.at(w.first) - (high ? 2 : 0);
  wordLoops[m.step < 0][high][m.shift != 0](m.frames + 2 * w.first,
                                            reinterpret_cast<const AliasedWord*>(m.data + start),
                                            w.end - w.first, m.left, m.right, m.shift);
  mixBytes(m, w.end, end);
}

// ---- One voice, one buffer -----------------------------------------------------

void mixing::mixVoiceAround(const VoiceMix& m, int32_t n, InsideLoop inside) {
  // Only the frames whose whole value lies inside the data need no checks;
  // before and after them the voice reads zeros (or a last odd byte).
  FrameRange within = framesWithin(m.position, m.step, 0, m.length - 2, n);
  mixChecked(m, 0, within.first);
  inside(m, within.first, within.end);
  mixChecked(m, std::max(within.end, within.first), n);
}

namespace {

template <bool WORDS>
void mixVoicePortable(const VoiceMix& m, int32_t n) {
  mixing::mixVoiceAround(m, n, WORDS ? mixing::mixInsideWords : mixInsideHalves);
}

// Starts loading the data a voice reads in this buffer, so that samples in
// main memory arrive while the voices before it are mixed.
void prefetchVoice(const Voice& v, int32_t n) {
  const Sample* s = v.sample;
  if (!s || !s->data) return;
  const int64_t position = v.position;
  int64_t lo = v.direction == 0 ? position : position - FRAME_BYTES * int64_t{n};
  int64_t hi = v.direction == 0 ? position + FRAME_BYTES * int64_t{n} : position + 4;
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, s->length);
  for (int64_t b = lo & ~int64_t{63}; b < hi; b += 64) __builtin_prefetch(s->data.get() + b);
}

int32_t nextActive(const VoiceTable& voices, int32_t from, int32_t count) {
  while (from < count && !voices[static_cast<size_t>(from)].sample) ++from;
  return from;
}

using VoiceLoop = void (*)(const VoiceMix& m, int32_t n);

template <VoiceLoop MIX_VOICE>
void mixAll(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
            int32_t channelCount, int32_t softClipping, const uint8_t* silenced) {
  int32_t shift = clampShift(softClipping);
  int32_t count = std::min(channelCount, VOICE_COUNT);
  int32_t n = std::max(frameCount, 0);
  // The data of the next two active voices is on its way while one is mixed;
  // the sample record of the one after is fetched a little earlier still.
  int32_t next = nextActive(voices, 0, count);
  int32_t afterNext = next < count ? nextActive(voices, next + 1, count) : count;
  if (next < count) prefetchVoice(voices[static_cast<size_t>(next)], n);
  if (afterNext < count) prefetchVoice(voices[static_cast<size_t>(afterNext)], n);
  for (int32_t i = next; i < count; i = next) {
    next = afterNext;
    afterNext = next < count ? nextActive(voices, next + 1, count) : count;
    if (afterNext < count) {
      prefetchVoice(voices[static_cast<size_t>(afterNext)], n);
      if (afterNext + 1 < count)
        __builtin_prefetch(voices[static_cast<size_t>(afterNext) + 1].sample);
    }
    Voice& v = voices[static_cast<size_t>(i)];
    const Gains gains = gainsOf(channels[i], silenced, i);
    VoiceMix m{frames,
               v.sample->data.get(),
               usableLength(*v.sample),
               v.position,
               v.direction != 0 ? -FRAME_BYTES : FRAME_BYTES,
               gains.left,
               gains.right,
               shift};
    MIX_VOICE(m, n);
    finishVoice(v, m.at(n), m.length);
  }
}

using MixAll = void (*)(int16_t*, int32_t, VoiceTable&, const Channel*, int32_t, int32_t,
                        const uint8_t*);

MixAll mixAllFor(MixPath path) {
  switch (path) {
#ifdef QUORVEL_MIXER_X86
    case MixPath::Sse2: return mixAll<mixing::mixVoiceSse2>;
    case MixPath::Avx2: return mixAll<mixing::mixVoiceAvx2>;
#endif
#ifdef QUORVEL_MIXER_NEON
    case MixPath::Neon: return mixAll<mixing::mixVoiceNeon>;
#endif
    case MixPath::PortableHalfwords: return mixAll<mixVoicePortable<false>>;
    default: return mixAll<mixVoicePortable<true>>;
  }
}

bool cpuHas(MixPath path) {
  if (path == MixPath::PortableWords || path == MixPath::PortableHalfwords) return true;
#ifdef QUORVEL_MIXER_X86
  return mixing::x86PathSupported(path);
#elif defined(QUORVEL_MIXER_NEON)
  return path == MixPath::Neon && mixing::neonSupported();
#else
  return false;
#endif
}

MixPath choosePath() {
  if (cpuHas(MixPath::Avx2)) return MixPath::Avx2;
  if (cpuHas(MixPath::Sse2)) return MixPath::Sse2;
  if (cpuHas(MixPath::Neon)) return MixPath::Neon;
    // Without vector units the halfword loop is the shorter one.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__) || defined(__ALTIVEC__) || \
    defined(__VX__)
  return MixPath::PortableWords;
#else
  return MixPath::PortableHalfwords;
#endif
}

// Chosen while the program loads, so that the audio callback never waits on
// a first-use guard.
const MixPath chosenPath = choosePath();
const MixAll chosenMix = mixAllFor(chosenPath);

}  // namespace

const char* mixPathName(MixPath path) {
  switch (path) {
    case MixPath::PortableWords: return "portable-words";
    case MixPath::PortableHalfwords: return "portable-halfwords";
    case MixPath::Sse2: return "sse2";
    case MixPath::Avx2: return "avx2";
    case MixPath::Neon: return "neon";
  }
  return "?";
}

bool mixPathAvailable(MixPath path) { return cpuHas(path); }

MixPath activeMixPath() { return chosenPath; }

void mixVoicesOn(MixPath path, int16_t* frames, int32_t frameCount, VoiceTable& voices,
                 const Channel* channels, int32_t channelCount, int32_t softClipping,
                 const uint8_t* silenced) {
  mixAllFor(mixPathAvailable(path) ? path : MixPath::PortableWords)(
      frames, frameCount, voices, channels, channelCount, softClipping, silenced);
}

void mixVoices(int16_t* frames, int32_t frameCount, VoiceTable& voices, const Channel* channels,
               int32_t channelCount, int32_t softClipping, const uint8_t* silenced) {
  chosenMix(frames, frameCount, voices, channels, channelCount, softClipping, silenced);
}

}  // namespace quorvel
