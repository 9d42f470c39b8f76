/*
 * Checks the mixer's sums, its limiter and the way voices move and end. Tables of hand-worked
 * cases run on the frame-by-frame reference and on the paths this processor can run, and a random
 * test then holds each path to the reference bit for bit. A voice reads one 16-bit value per
 * frame, scales it by its channel's left and right gains, adds -1 to each and steps four bytes.
 * The sums go onto what the buffer already holds, so each test chooses its starting contents.
 */
#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "audio/tests/test_support.h"

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace quorvel {

// Test names and messages show the path by name.
void PrintTo(MixPath path, std::ostream* os) { *os << mixPathName(path); }

namespace {

using Frames = std::vector<std::pair<int16_t, int16_t>>;

// 256 frames of four bytes move a voice by 1024 bytes, which is where end positions such as 1024,
// 1026 (from 2) and 1016 (from -8) come from.
constexpr int32_t BUFFER_FRAMES = 256;

// The samples the mixer cases play, by index.
enum SampleId { IDLE = -1, LOUD, SILENT, LOUDEST_NEGATIVE, RAMP, LEFT_RIGHT, EMPTY, THREE_BYTES };

// The order must match SampleId, since runCase uses those values as indexes. The ramp is 64 frames
// (256 bytes) with 100, 200 up to 6400 on the left, so an expected value tells which frame was
// read. The empty sample has no data at all, and the last one ends in half a 16-bit value.
std::vector<std::unique_ptr<Sample>> mixerSamples() {
  std::vector<std::unique_ptr<Sample>> s;
  s.push_back(testing::makeFrames(Frames(1024, {32767, 32767})));
  s.push_back(testing::makeFrames(Frames(1024, {0, 0})));
  s.push_back(testing::makeFrames(Frames(1024, {-32768, -32768})));
  Frames ramp;
  for (int16_t i = 1; i <= 64; ++i) ramp.push_back({static_cast<int16_t>(100 * i), 0});
  s.push_back(testing::makeFrames(ramp));
  s.push_back(testing::makeFrames(Frames(1024, {1000, 2000})));
  s.push_back(std::make_unique<Sample>());
  auto odd = std::make_unique<Sample>();
  odd->data = std::make_unique<uint8_t[]>(3);
  odd->data[0] = 0x34;
  odd->data[1] = 0x12;
  odd->data[2] = 0x7F;
  odd->length = 3;
  s.push_back(std::move(odd));
  return s;
}

// `position` is a byte offset and may lie outside the sample; `direction` is 0 for forward and 1
// for backward. `left` and `right` are the channel's gains out of 256. Both apply to the same
// value read: 2000 at gains 128 and 64 gives 999 and 499.
struct VoiceSetup {
  int32_t sample;
  int32_t position;
  int32_t direction;
  int32_t left;
  int32_t right;
};

// The expected output after limiting, at one frame of the buffer. A case lists the frames that
// tell something, such as the last one inside the data and the first one past it.
struct FrameCheck {
  int32_t frame;
  int16_t left;
  int16_t right;
};

// A voice that has ended has a null sample and position 0. One that goes on keeps its sample, with
// the position the next buffer starts from.
struct VoiceEnd {
  int32_t voice;
  bool active;
  int32_t position;
};

// A voice missing from `ends` is not checked, so an empty list says nothing about how the voices
// finish. `channelCount` can be set below the number of voices, to show that the extra ones
// neither sound nor move.
struct MixCase {
  const char* name;
  std::vector<VoiceSetup> voices;
  int32_t softClipping;
  std::vector<FrameCheck> frames;
  std::vector<VoiceEnd> ends;
  int32_t channelCount = -1;  // -1: one channel per voice
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

// ((32767 * 254) >> 8) - 1
constexpr int16_t LOUD_254 = 32510;

// The ramp cases can be traced by offset. Backward from 40, frame 0 reads 1100, frame 10 reads
// offset 0 (100) and frame 11 is before the data, leaving -1. Forward from 200, frame 0 reads
// 5100, frame 13 reads offset 252, the last frame (6400 * 128 >> 8, less 1, is 3199), and frame 14
// is past the end. A backward voice beyond the end stays active, as it is still heading for the
// data.
const MixCase mixCases[] = {
    {"one_voice_full_gain",
     {{LOUD, 0, 0, 254, 0}},
     0,
     {{0, LOUD_254, -1}, {255, LOUD_254, -1}},
     {{0, true, 1024}}},
    {"one_voice_soft_clipping",
     {{LOUD, 0, 0, 254, 0}},
     1,
     {{0, LOUD_254 / 2, -1}, {255, LOUD_254 / 2, -1}},
     {}},
    {"two_voices_clamp",
     {{LOUD, 0, 0, 254, 254}, {LOUD, 0, 0, 254, 254}},
     0,
     {{0, 32767, 32767}, {255, 32767, 32767}},
     {}},
    {"two_negative_voices_clamp",
     {{LOUDEST_NEGATIVE, 0, 0, 254, 254}, {LOUDEST_NEGATIVE, 0, 0, 254, 254}},
     0,
     {{0, -32768, -32768}},
     {}},
    // ((0 + a) >> 1) + a) >> 1: the channel mixed last weighs most.
    {"two_voices_soft_clipping",
     {{LOUD, 0, 0, 254, 0}, {LOUD, 0, 0, 254, 0}},
     1,
     {{0, (LOUD_254 / 2 + LOUD_254) >> 1, -1}},
     {}},
    {"silent_data_gives_minus_one_per_voice",
     {{SILENT, 0, 0, 254, 254}, {SILENT, 0, 0, 254, 254}},
     0,
     {{0, -2, -2}, {255, -2, -2}},
     {}},
    {"idle_voices_add_nothing",
     {{IDLE, 0, 0, 254, 254}, {SILENT, 0, 0, 254, 254}},
     0,
     {{0, -1, -1}},
     {{0, false, 0}, {1, true, 1024}}},
    {"backward_voice_passing_zero_ends_after_the_buffer",
     {{RAMP, 40, 1, 256 - 2, 0}},
     0,
     {{0, ((1100 * 254) >> 8) - 1, -1},
      {10, ((100 * 254) >> 8) - 1, -1},
      {11, -1, -1},
      {255, -1, -1}},
     {{0, false, 0}}},
    {"backward_voice_inside_keeps_going",
     {{LOUD, 2048, 1, 254, 254}},
     0,
     {{0, LOUD_254, LOUD_254}},
     {{0, true, 2048 - 1024}}},
    {"forward_voice_ending_mid_buffer",
     {{RAMP, 200, 0, 128, 128}},
     0,
     {{0, ((5100 * 128) >> 8) - 1, ((5100 * 128) >> 8) - 1}, {13, 3199, 3199}, {14, -1, -1}},
     {{0, false, 0}}},
    {"offset_4k_plus_2_plays_the_right_channel",
     {{LEFT_RIGHT, 2, 0, 128, 64}},
     0,
     {{0, 999, 499}, {255, 999, 499}},
     {{0, true, 1026}}},
    {"offset_4k_plays_the_left_channel", {{LEFT_RIGHT, 8, 0, 128, 64}}, 0, {{0, 499, 249}}, {}},
    {"empty_sample_sounds_minus_one_and_ends",
     {{EMPTY, 0, 0, 254, 254}},
     0,
     {{0, -1, -1}, {255, -1, -1}},
     {{0, false, 0}}},
    // Started at the length by a reverse note: one zero frame, then the last frame.
    {"reverse_from_the_length",
     {{RAMP, 256, 1, 128, 128}},
     0,
     {{0, -1, -1}, {1, 3199, 3199}, {64, 49, 49}, {65, -1, -1}},
     {{0, false, 0}}},
    {"forward_voice_past_the_end_ends",
     {{LOUD, 5000, 0, 254, 254}},
     0,
     {{0, -1, -1}},
     {{0, false, 0}}},
    {"negative_position_reads_zeros_then_data",
     {{LOUD, -8, 0, 254, 254}},
     0,
     {{0, -1, -1}, {1, -1, -1}, {2, LOUD_254, LOUD_254}},
     {{0, true, 1016}}},
    // Odd offsets read little-endian pairs; the byte past the end reads as 0.
    {"odd_positions_and_the_last_byte",
     {{THREE_BYTES, 1, 0, 256 - 2, 0}},
     0,
     {{0, ((0x7F12 * 254) >> 8) - 1, -1}, {1, -1, -1}},
     {{0, false, 0}}},
    {"last_odd_byte_alone",
     {{THREE_BYTES, 2, 0, 254, 0}},
     0,
     {{0, ((0x7F * 254) >> 8) - 1, -1}},
     {}},
    {"huge_position_backward_does_not_wrap",
     {{SILENT, INT_MAX, 1, 254, 254}},
     0,
     {{0, -1, -1}},
     {{0, true, INT_MAX - 1024}}},
    {"huge_position_forward_ends",
     {{SILENT, INT_MAX - 1, 0, 254, 254}},
     0,
     {{0, -1, -1}},
     {{0, false, 0}}},
    {"lowest_position_backward_ends",
     {{SILENT, INT_MIN, 1, 254, 254}},
     0,
     {{0, -1, -1}},
     {{0, false, 0}}},
    {"soft_clipping_above_31_is_31", {{LOUD, 0, 0, 254, 0}}, 40, {{0, 0, -1}}, {}},
    {"negative_soft_clipping_is_0",
     {{LOUD, 0, 0, 254, 254}, {LOUD, 0, 0, 254, 254}},
     -3,
     {{0, 32767, 32767}},
     {}},
    {"wide_soft_clipping_shifts_by_that_amount",
     {{LOUD, 0, 0, 254, 0}},
     4,
     {{0, LOUD_254 >> 4, -1}},
     {}},
    {"no_channels_leave_silence",
     {{LOUD, 0, 0, 254, 254}},
     0,
     {{0, 0, 0}, {255, 0, 0}},
     {{0, true, 0}},
     0},
    {"voices_beyond_the_channels_are_left_alone",
     {{LOUD, 0, 0, 254, 254}, {LOUD, 0, 0, 254, 254}},
     0,
     {{0, LOUD_254, LOUD_254}},
     {{1, true, 0}},
     1},
};

class MixerCases : public ::testing::TestWithParam<MixCase> {};

// Every path built into this program that the processor can run.
std::vector<MixPath> availablePaths() {
  std::vector<MixPath> paths;
  // Unavailable paths are left out because their instructions may not exist on this processor. The
  // list is not empty as long as the portable paths are available, which a test below asserts.
  for (MixPath p : ALL_MIX_PATHS) {
    if (mixPathAvailable(p)) paths.push_back(p);
  }
  return paths;
}

// Builds one voice and one channel per setup, mixes a single buffer and checks the listed frames
// and voices. `path` has no effect when `reference` is true. The samples are owned here because
// the voices hold raw pointers to them through the mix.
void runCase(const MixCase& c, bool reference, MixPath path = MixPath::PortableWords) {
  auto samples = mixerSamples();
  VoiceTable voices{};
  std::vector<Channel> channels;
  for (size_t i = 0; i < c.voices.size(); ++i) {
    const VoiceSetup& v = c.voices[i];
    // IDLE is -1 and has to be caught before the cast, which would turn it into a huge index.
    const Sample* sample =
        v.sample == IDLE ? nullptr : samples[static_cast<size_t>(v.sample)].get();
    voices[i] = Voice{sample, v.position, v.direction, v.direction};
    Channel channel(0, 0);
    channel.left = v.left;
    channel.right = v.right;
    channels.push_back(channel);
  }
  // The voice table keeps all its voices even when the count is smaller, so that a mixer reading
  // past the channels it was given would show.
  int32_t channelCount =
      c.channelCount >= 0 ? c.channelCount : static_cast<int32_t>(channels.size());
  // Starting from zero, the expected values are the voices' own sum: two silent voices give -2.
  std::vector<int16_t> out(2 * BUFFER_FRAMES, 0);
  if (reference) {
    mixVoicesReference(out.data(), BUFFER_FRAMES, voices, channels.data(), channelCount,
                       c.softClipping);
  } else {
    mixVoicesOn(path, out.data(), BUFFER_FRAMES, voices, channels.data(), channelCount,
                c.softClipping);
  }
  for (const FrameCheck& f : c.frames) {
    EXPECT_EQ(out[static_cast<size_t>(2 * f.frame)], f.left) << "frame " << f.frame;
    EXPECT_EQ(out[static_cast<size_t>(2 * f.frame + 1)], f.right) << "frame " << f.frame;
  }
  // A voice is updated once the whole buffer is done, so even one whose data ran out in mid-buffer
  // has added its -1 to the remaining frames.
  for (const VoiceEnd& e : c.ends) {
    const Voice& v = voices[static_cast<size_t>(e.voice)];
    EXPECT_EQ(v.sample != nullptr, e.active) << "voice " << e.voice;
    EXPECT_EQ(v.position, e.position) << "voice " << e.voice;
  }
}

TEST_P(MixerCases, Reference) { runCase(GetParam(), true); }
TEST_P(MixerCases, EveryPath) {
  for (MixPath path : availablePaths()) {
    SCOPED_TRACE(mixPathName(path));
    runCase(GetParam(), false, path);
  }
}

// The case name becomes part of the test's name, so it must be unique in the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mix, MixerCases, ::testing::ValuesIn(mixCases),
                         [](const ::testing::TestParamInfo<MixCase>& info) {
                           return info.param.name;
                         });

// The sum is shifted first and limited after: 32767 + 32767 shifted by 1 is 32767, where limiting
// first would give 16383. The shift rounds down, so -3 becomes -2, and its amount is held to
// 0..31, so 40 acts as 31 and -1 as 0. Adding INT_MAX to itself must not wrap to a negative
// number.
TEST(MixSaturate, ClampsAndShifts) {
  struct {
    int32_t a, b, shift;
    int16_t expected;
  } cases[] = {
      {100, 200, 0, 300},
      {32767, 1, 0, 32767},
      {-32768, -1, 0, -32768},
      {-3, 0, 1, -2},
      {32767, 32767, 1, 32767},
      {-32768, -32768, 1, -32768},
      {-1, 0, 31, -1},
      {32767, 0, 31, 0},
      {-32768, 0, 40, -1},
      {INT_MAX, INT_MAX, 0, 32767},
      {INT_MIN, INT_MIN, 0, -32768},
      {1000, 0, -1, 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mixSaturate(c.a, c.b, c.shift), c.expected) << c.a << " " << c.b << " " << c.shift;
  }
}

TEST(MixVoices, TakesTheFastestPathTheProcessorHas) {
  EXPECT_TRUE(mixPathAvailable(activeMixPath()));
  EXPECT_TRUE(mixPathAvailable(MixPath::PortableWords));
  EXPECT_TRUE(mixPathAvailable(MixPath::PortableHalfwords));
#if defined(QUORVEL_MIXER_NO_SIMD) || !(defined(__x86_64__) || defined(__i386__))
  // A build without SIMD, or for another processor family, must not offer these paths at all.
  EXPECT_FALSE(mixPathAvailable(MixPath::Sse2));
  EXPECT_FALSE(mixPathAvailable(MixPath::Avx2));
#else
  // AVX2 is looked up while running, so the same program may take either path depending on the
  // machine.
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(activeMixPath(), MixPath::Avx2);
  } else {
    EXPECT_EQ(activeMixPath(), MixPath::Sse2);
  }
#endif
  // NEON: on every arm64 core; on 32-bit ARM from ARMv7 on where the kernel
  // reports the unit, the halfword loop otherwise (run under
  // qemu-arm -cpu cortex-r5f for a core without it); on older cores never.
#if defined(QUORVEL_MIXER_NO_SIMD) || !(defined(__aarch64__) || defined(__arm__))
  EXPECT_FALSE(mixPathAvailable(MixPath::Neon));
#elif defined(__aarch64__)
  // No lookup is needed here, unlike on 32-bit ARM below.
  EXPECT_EQ(activeMixPath(), MixPath::Neon);
#elif __ARM_ARCH >= 7
  const bool neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
  EXPECT_EQ(mixPathAvailable(MixPath::Neon), neon);
  EXPECT_EQ(activeMixPath(), neon ? MixPath::Neon : MixPath::PortableHalfwords);
#else
  EXPECT_FALSE(mixPathAvailable(MixPath::Neon));
  EXPECT_EQ(activeMixPath(), MixPath::PortableHalfwords);
#endif
}

// The limiter at both of its bounds, on the reference and on every path, at
// every place a path can take a frame: whole vector blocks, the frames left
// after them, the offset of a right channel, odd byte offsets, and frames
// that read outside the data. Every frame starts at `running`; frames that
// read the data add the scaled sample value, frames outside it add the -1
// every voice adds. The data is one byte throughout, so that every offset
// reads the same value: 0x80 bytes read -32640 (scaled by 254: -32386), 0x7F
// bytes 32639 (scaled: 32383).
struct LimitCase {
  // `inside` and `outside` are the final values after shift and limit. Outside the data the
  // voice's -1 still counts: a start of -382 ends at -383, while -32768 is already at the floor
  // and stays.
  const char* name;
  int16_t running;
  uint8_t fill;
  int32_t softClipping;
  int16_t inside;   // where the voice reads its data
  int16_t outside;  // where it reads past either end
};
// The cases come in neighbouring pairs, so a limiter that is off by one fails one of them: -382 -
// 32386 is exactly -32768, and -381 gives -32767. With a shift of 1 the sum can exceed 16 bits
// before it is halved: (-32768 - 32386) >> 1 is -32577, which a path limiting too early would
// miss.
const LimitCase limitCases[] = {
    {"floor_holds", -32768, 0x80, 0, -32768, -32768},
    {"floor_reached_exactly", -382, 0x80, 0, -32768, -383},
    {"one_above_the_floor", -381, 0x80, 0, -32767, -382},
    {"ceiling_holds", 32767, 0x7F, 0, 32767, 32766},
    {"ceiling_reached_exactly", 384, 0x7F, 0, 32767, 383},
    {"one_below_the_ceiling", 383, 0x7F, 0, 32766, 382},
    // Halved sums never need the limiter, even from the bounds.
    {"soft_clipping_from_the_floor", -32768, 0x80, 1, -32577, -16385},
    {"soft_clipping_from_the_ceiling", 32767, 0x7F, 1, 32575, 16383},
    {"widest_shift_from_the_floor", -32768, 0x80, 31, -1, -1},
    {"widest_shift_from_the_ceiling", 32767, 0x7F, 31, 0, 0},
};

// Where one voice reads during a 256-frame buffer; frames [firstInside,
// endInside) read inside its sample.
struct Placement {
  // `position` is in bytes, while the other sizes are in frames. `endInside` can reach 256,
  // meaning the voice is still in its data when the buffer ends.
  const char* name;
  int32_t sampleFrames;
  int32_t position;
  int32_t direction;
  int32_t firstInside;
  int32_t endInside;
};
// 100 frames are 400 bytes. Forward from -12, frames 0 to 2 read -12, -8 and -4, frame 3 reads
// offset 0, and frame 103 reads 400, just past the end. Backward from 408, frame 3 reads 396 and
// frame 103 reads -4, so both directions give the same range.
const Placement placements[] = {
    {"whole_buffer_forward", 256, 0, 0, 0, 256},
    {"whole_buffer_backward", 256, 1020, 1, 0, 256},
    {"right_channel_offset", 300, 2, 0, 0, 256},
    {"odd_offset", 300, 1, 0, 0, 256},
    {"past_both_ends_forward", 100, -12, 0, 3, 103},
    {"past_both_ends_backward", 100, 408, 1, 3, 103},
};

using MixFunction =
    std::function<void(int16_t*, int32_t, VoiceTable&, const Channel*, int32_t, int32_t)>;

// The reference and every path this build and processor run, by name.
std::vector<std::pair<std::string, MixFunction>> everyMixer() {
  std::vector<std::pair<std::string, MixFunction>> mixers{
      {"reference", [](int16_t* frames, int32_t frameCount, VoiceTable& voices,
                       const Channel* channels, int32_t channelCount, int32_t shift) {
         mixVoicesReference(frames, frameCount, voices, channels, channelCount, shift);
       }}};
  // Each path is wrapped to the reference's signature, with `path` captured by value since the
  // functions outlive the loop.
  for (MixPath path : availablePaths()) {
    mixers.emplace_back(
        mixPathName(path), [path](int16_t* frames, int32_t frameCount, VoiceTable& voices,
                                  const Channel* channels, int32_t channelCount, int32_t shift) {
          mixVoicesOn(path, frames, frameCount, voices, channels, channelCount, shift);
        });
  }
  return mixers;
}

// A silenced voice sounds as its channel would muted (gains 0, the mixer's
// -1 included) and moves on as it would sounding, on every path; the others
// are untouched.
TEST(MixSilenced, SoundsAsMutedAndMovesOn) {
  Sample sample;
  sample.length = 4 * 600 + 2;  // an odd frame count's worth, and a stray half
  sample.data = std::make_unique<uint8_t[]>(sample.length);
  // Neighbouring bytes differ, so a voice read from the wrong offset changes the output.
  for (uint32_t b = 0; b < sample.length; ++b) sample.data[b] = static_cast<uint8_t>(b * 37 + 11);
  std::vector<MixPath> paths = availablePaths();
  // One turn more than there are paths; the last one runs the reference.
  for (size_t k = 0; k <= paths.size(); ++k) {
    const bool reference = k == paths.size();
    SCOPED_TRACE(reference ? "reference" : mixPathName(paths[k]));
    auto mix = [&](VoiceTable& voices, const Channel* channels, const uint8_t* silenced) {
      std::vector<int16_t> out(2 * BUFFER_FRAMES, 100);
      if (reference) {
        mixVoicesReference(out.data(), BUFFER_FRAMES, voices, channels, 3, 0, silenced);
      } else {
        mixVoicesOn(paths[k], out.data(), BUFFER_FRAMES, voices, channels, 3, 0, silenced);
      }
      return out;
    };
    VoiceTable voices{};
    // From 6, 1200 and 40 the voices reach 1030, 176 and 1064, all within the 2402 bytes, so none
    // of them ends during the buffer.
    voices[0] = Voice{&sample, 6, 0, 0};
    voices[1] = Voice{&sample, 1200, 1, 1};
    voices[2] = Voice{&sample, 40, 0, 0};
    std::vector<Channel> channels(3);
    for (Channel& c : channels) c.left = 200, c.right = 90;
    std::vector<Channel> muted = channels;
    // The comparison run gets gains of 0 for the same voices that are marked silenced. Each still
    // adds its -1, so a mixer that skipped silenced voices outright would differ here.
    muted[0].left = muted[0].right = 0;
    muted[2].left = muted[2].right = 0;
    const uint8_t silenced[VOICE_COUNT] = {1, 0, 1};
    // Mixing moves the voices, so each run needs its own copy of the same start.
    VoiceTable silencedVoices = voices, mutedVoices = voices;
    EXPECT_EQ(mix(silencedVoices, channels.data(), silenced),
              mix(mutedVoices, muted.data(), nullptr));
    for (int v = 0; v < 3; ++v) EXPECT_EQ(silencedVoices[v].position, mutedVoices[v].position);
    // Equal positions would also hold if neither run had moved the voice, so this checks that it
    // did.
    EXPECT_NE(silencedVoices[0].position, voices[0].position);
  }
}

TEST(MixLimiter, HoldsBothBoundsOnEveryPathWhereverTheVoiceReads) {
  for (const auto& [mixerName, mix] : everyMixer()) {
    for (const Placement& p : placements) {
      Sample sample;
      sample.length = static_cast<uint32_t>(4 * p.sampleFrames);
      sample.data = std::make_unique<uint8_t[]>(sample.length);
      for (const LimitCase& c : limitCases) {
        SCOPED_TRACE(mixerName + " " + p.name + " " + c.name);
        // The buffer is refilled for each case, and the voice below is set up again, since the
        // previous mix moved it or ended it.
        std::fill_n(sample.data.get(), sample.length, c.fill);
        VoiceTable voices{};
        voices[0] = Voice{&sample, p.position, p.direction, p.direction};
        Channel channel(0, 0);
        channel.left = 254;
        channel.right = 254;
        std::vector<int16_t> out(2 * BUFFER_FRAMES, c.running);
        mix(out.data(), BUFFER_FRAMES, voices, &channel, 1, c.softClipping);
        for (int32_t f = 0; f < BUFFER_FRAMES; ++f) {
          // With equal gains and constant data, left and right share one expected value, chosen by
          // whether the frame falls in the placement's half-open range.
          int16_t want = f >= p.firstInside && f < p.endInside ? c.inside : c.outside;
          auto left = out[static_cast<size_t>(2 * f)];
          auto right = out[static_cast<size_t>(2 * f + 1)];
          if (left != want || right != want) {
            ADD_FAILURE() << "frame " << f << ": " << left << ", " << right << " instead of "
                          << want;
            break;  // one frame tells; the rest would repeat it
          }
        }
      }
    }
  }
}

// Every mixer path against the frame-by-frame one, bit for bit, over voices
// placed anywhere: odd offsets, near both edges, outside the data, on empty
// samples and at the ends of the 32-bit range.
class EveryMixPath : public ::testing::TestWithParam<MixPath> {};

TEST_P(EveryMixPath, EqualsTheReference) {
  // The suite is set up for all paths, so one that cannot run here shows up as skipped rather than
  // going missing unnoticed.
  if (!mixPathAvailable(GetParam())) GTEST_SKIP() << "not on this processor or build";
  // The fixed seed repeats the same draws on each run with the same standard library, so the round
  // number in a failure is enough to find it again.
  std::mt19937 rng(20240613);
  // Both bounds are included. The 64-bit type lets a range run over the whole 32-bit span or be
  // computed from a length without overflow.
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  std::vector<std::unique_ptr<Sample>> samples;
  // The lengths sit on and around small multiples of a frame, where a path working in blocks has
  // to change over to single frames, and include odd ones that end in half a value.
  for (int32_t length : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 30, 64, 66, 1021, 4096}) {
    auto s = std::make_unique<Sample>();
    s->length = static_cast<uint32_t>(length);
    // Allocated at exactly the sample's length, so a memory checker can catch a read past it.
    // Length 0 gives an empty block here, unlike the sample without data added last.
    s->data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    for (int32_t b = 0; b < length; ++b) s->data[b] = static_cast<uint8_t>(pick(0, 255));
    // Now and then full-scale values, so that the clamps are exercised.
    if (length >= 4 && pick(0, 1)) {
      // Writes whole little-endian values: FF 7F is 32767 and 00 80 is -32768. A stray last byte
      // keeps its random value.
      for (int32_t b = 0; b + 1 < length; b += 2) {
        s->data[b] = pick(0, 1) ? 0xFF : 0x00;
        s->data[b + 1] = s->data[b] ? 0x7F : 0x80;
      }
    }
    samples.push_back(std::move(s));
  }
  samples.push_back(std::make_unique<Sample>());  // no data at all

  for (int round = 0; round < 3000; ++round) {
    // Voices are indexed by channel below, so the upper bound must not exceed the size of the
    // voice table.
    int32_t channelCount = static_cast<int32_t>(pick(0, 40));
    std::vector<Channel> channels(static_cast<size_t>(channelCount));
    VoiceTable voices{};
    for (int32_t i = 0; i < channelCount; ++i) {
      Channel& ch = channels[static_cast<size_t>(i)];
      // About one gain in eleven lies outside the usual 0..254: the left one anywhere in 32 bits,
      // the right one slightly negative or above 256.
      ch.left = static_cast<int32_t>(pick(0, 10) == 0 ? pick(INT_MIN, INT_MAX) : pick(0, 254));
      ch.right = static_cast<int32_t>(pick(0, 10) == 0 ? pick(-300, 300) : pick(0, 254));
      Voice& v = voices[static_cast<size_t>(i)];
      if (pick(0, 5) == 0) continue;  // idle
      auto which = static_cast<size_t>(pick(0, static_cast<int64_t>(samples.size()) - 1));
      const Sample* s = samples[which].get();
      int64_t length = s->length;
      v.sample = s;
      v.direction = static_cast<int32_t>(pick(0, 1));
      // The cases aim at places uniform draws would rarely reach: around both edges, and at the
      // ends of the 32-bit range, where stepping 1024 bytes could overflow. The default picks left
      // or right channel offsets up to just past the end.
      switch (pick(0, 5)) {
        case 0: v.position = static_cast<int32_t>(pick(-40, length + 40)); break;
        case 1: v.position = static_cast<int32_t>(length - pick(0, 20)); break;
        case 2: v.position = static_cast<int32_t>(pick(-3, 20)); break;
        case 3: v.position = static_cast<int32_t>(pick(INT_MAX - 40, INT_MAX)); break;
        case 4: v.position = static_cast<int32_t>(pick(INT_MIN, INT_MIN + 40)); break;
        default: v.position = static_cast<int32_t>(pick(0, length / 4) * 4 + pick(0, 1) * 2);
      }
    }
    // Mostly the shifts 0 and 1, otherwise -5..40, which also covers amounts that have to be held
    // to 0..31.
    int32_t softClipping = static_cast<int32_t>(pick(0, 3) ? pick(0, 1) : pick(-5, 40));
    // Counts other than 256 leave frames over after whole blocks, and 0 must change nothing in the
    // buffer.
    int32_t frameCount = static_cast<int32_t>(pick(0, 3) ? 256 : pick(0, 300));
    std::vector<int16_t> start(static_cast<size_t>(2 * frameCount));
    // About half the values start at zero and the rest anywhere in 16 bits, so the sums meet the
    // limiter from both sides.
    for (int16_t& x : start) x = static_cast<int16_t>(pick(0, 1) ? 0 : pick(-32768, 32767));

    std::vector<int16_t> fast = start;
    std::vector<int16_t> reference = start;
    VoiceTable fastVoices = voices;
    VoiceTable referenceVoices = voices;
    mixVoicesOn(GetParam(), fast.data(), frameCount, fastVoices, channels.data(), channelCount,
                softClipping);
    mixVoicesReference(reference.data(), frameCount, referenceVoices, channels.data(), channelCount,
                       softClipping);
    ASSERT_EQ(fast, reference) << "round " << round;
    // The whole table is compared, including voices beyond the channel count. The sample pointer
    // shows whether both mixers ended the same voices.
    for (size_t i = 0; i < voices.size(); ++i) {
      ASSERT_EQ(fastVoices[i].sample, referenceVoices[i].sample) << "round " << round;
      ASSERT_EQ(fastVoices[i].position, referenceVoices[i].position) << "round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mix, EveryMixPath, ::testing::ValuesIn(ALL_MIX_PATHS),
                         [](const ::testing::TestParamInfo<MixPath>& info) {
                           std::string name = mixPathName(info.param);
                           // GoogleTest does not accept a dash in a test name, so it is replaced.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quorvel
