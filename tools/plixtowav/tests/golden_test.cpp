// Whole renders (song file in, WAV file out) against a mix worked out here,
// frame by frame, from the step table and the mixing rule.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

#include "audio/sample_loader.h"
#include "tools/plixtowav/plixtowav.h"
#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

using testing::Frames;

// ---- The expected mix -------------------------------------------------------

struct ModelVoice {
  bool sounding = false;
  int32_t sample = 0;
  // A byte offset into the sample, four bytes to a stereo frame. It may go below 0 or past the
  // end, because voices that run out are only retired between buffers.
  int64_t position = 0;
  int32_t direction = 0;
  // The state that kind 3 toggles, kept apart from direction because kind 7 turns the voice
  // backward without touching it.
  int32_t reversed = 0;
};

using SampleBytes = std::vector<std::vector<uint8_t>>;

// Applies one step to the voice of its channel before the next buffer is mixed. Kinds 1, 5, 6 and
// 8 can set the voice sounding; kinds 3, 4 and 7 only change flags or position, so an idle voice
// stays idle. ch.sampleIndex must be a valid index into samples, whatever the kind, since the
// length is looked up first.
void applyStep(ModelVoice& v, const Channel& ch, const Step& step, const SampleBytes& samples) {
  const int64_t length = static_cast<int64_t>(samples[static_cast<size_t>(ch.sampleIndex)].size());
  auto start = [&](int64_t position, int32_t direction) {
    v.sounding = true;
    v.sample = ch.sampleIndex;
    v.position = position;
    v.direction = v.reversed = direction;
  };
  switch (step.kind) {
    case 1:
      // Volume is consulted for this kind alone: the other starting kinds make the voice sound
      // whatever it is.
      if (ch.volume == 0) {
        v.sounding = false;
        v.position = 0;
      } else {
        start(0, 0);
      }
      break;
    case 2:
      v.sounding = false;
      v.position = 0;
      break;
    // direction follows the toggled flag, not its own old value. After kind 7 on a forward voice
    // direction is 1 and reversed 0, so the first toggle gives 1 and 1, still backward, and the
    // second gives 0 and 0.
    case 3: v.direction = v.reversed = v.reversed == 0 ? 1 : 0; break;
    case 4:
      v.position = step.param;
      v.direction = v.reversed = 0;
      break;
    // The start is one frame past the last one. For 500 frames that is byte 2000, which reads as
    // 0; the next position, 1996, is the last frame.
    case 5: start(length, 1); break;
    case 6: start(step.param, 0); break;
    case 7:
      v.position = step.param;
      v.direction = 1;
      break;
    case 8: start(step.param, 1); break;
    default: break;
  }
}

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Works in rounds: apply the steps that are due, test for the end, mix one buffer, then retire the
// voices that ran out. That order shapes the output, since a voice that runs out inside a buffer
// still adds -1 to each frame until the buffer ends. Needs at least one sample, because voices
// that never started look up sample 0 as well.
std::vector<int16_t> expectedMix(const Song& song, const SampleBytes& samples, int32_t loops,
                                 std::optional<double> tail, int32_t softClipping) {
  // Integer arithmetic drops fractions twice: 2000 bpm gives 30 >> 2 = 7 ms, and 15000 bpm gives 4
  // >> 2 = 1 ms.
  const int64_t stepMs = (60000 / song.bpm) >> 2;
  // Each start is worked out from the step number, so rounding does not add up: with 7 ms steps,
  // steps 1, 2 and 3 start at frames 308, 617 and 926, not at multiples of 308.
  auto stepStart = [&](int64_t n) { return n * stepMs * 44100 / 1000; };
  const int64_t total = int64_t{loops} * (song.lastPattern + 1) * 16;
  const int64_t songEnd = stepStart(total);
  // A given tail fixes the length exactly; without one this is only the limit of ten seconds for
  // samples that keep ringing.
  const int64_t end = songEnd + (tail ? std::llround(*tail * 44100) : 10 * 44100);
  std::vector<ModelVoice> voices(song.channels.size());
  std::vector<int16_t> out;
  int64_t frame = 0;
  int64_t n = 0;
  for (;;) {
    for (; n < total && stepStart(n) <= frame; ++n) {
      const int32_t pattern = static_cast<int32_t>(n / 16 % (song.lastPattern + 1));
      for (size_t c = 0; c < song.channels.size(); ++c) {
        applyStep(voices[c], song.channels[c], song.channels[c].patterns[pattern][n % 16], samples);
      }
    }
    const bool anySounding =
        std::any_of(voices.begin(), voices.end(), [](const ModelVoice& v) { return v.sounding; });
    // Silence is tested only here, between buffers and after the steps have been applied. A render
    // without a tail can therefore run on past the last audible value to a buffer end, while one
    // with a tail goes on to its end even if no voice sounds.
    if (frame >= end || (!tail && frame >= songEnd && !anySounding)) break;
    // The buffer ends at the next multiple of 256, a step start, the end of
    // the last step or the end.
    int64_t bufferEnd = std::min((frame / 256 + 1) * 256, end);
    // Once the last step has been applied n equals total, so stepStart(n) is songEnd and the
    // buffer is cut there. Past songEnd that value would no longer lie ahead of frame and the loop
    // would not advance, hence the condition. At 2000 bpm the first buffers are 0 to 256, 256 to
    // 308 and 308 to 512.
    if (frame < songEnd) bufferEnd = std::min(bufferEnd, stepStart(n));
    for (; frame < bufferEnd; ++frame) {
      int32_t left = 0;
      int32_t right = 0;
      for (size_t c = 0; c < voices.size(); ++c) {
        ModelVoice& v = voices[c];
        if (!v.sounding) continue;
        const std::vector<uint8_t>& bytes = samples[static_cast<size_t>(v.sample)];
        int32_t s = 0;
        if (v.position >= 0 && v.position + 1 < static_cast<int64_t>(bytes.size())) {
          // One 16-bit little-endian value feeds both outputs. At a position of 4k that is the
          // frame's left value, and the right one is not used; at 4k + 2 it is the right value.
          s = static_cast<int16_t>(bytes[v.position] | (bytes[v.position + 1] << 8));
        }
        const Channel& ch = song.channels[c];
        // The running sum is shifted after each voice, so with a softClipping of 1 earlier voices
        // are halved again by later ones. Two voices of 499 give 249, then (249 + 499) >> 1 = 374.
        // Clamping happens per voice too, so the order of channels matters.
        left = clamp16((left + static_cast<int16_t>(((s * ch.left) >> 8) - 1)) >> softClipping);
        right = clamp16((right + static_cast<int16_t>(((s * ch.right) >> 8) - 1)) >> softClipping);
        v.position += v.direction == 0 ? 4 : -4;
      }
      out.push_back(static_cast<int16_t>(left));
      out.push_back(static_cast<int16_t>(right));
    }
    for (size_t c = 0; c < voices.size(); ++c) {
      ModelVoice& v = voices[c];
      const int64_t length = static_cast<int64_t>(samples[static_cast<size_t>(v.sample)].size());
      // A 400-frame sample started at frame 0 runs out at frame 400, but at 2000 bpm the buffer
      // goes on to 512, so the voice adds -1 to frames 400 to 511 and only then falls silent.
      if (v.sounding && (v.direction == 0 ? v.position >= length : v.position <= 0)) {
        v.sounding = false;
        v.position = 0;
      }
    }
  }
  return out;
}

// ---- The cases --------------------------------------------------------------

// A sample file under samples/ in the song's folder. `alreadyOutputFormat`:
// 16-bit stereo 44 100 Hz, whose loaded bytes are the file's own.
struct SampleFile {
  std::string name;
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  std::string pcm;
  bool alreadyOutputFormat() const { return channels == 2 && rate == 44100 && bits == 16; }
};

SampleFile stereo(const std::string& name, const Frames& frames) {
  return {name, 2, 44100, 16, testing::stereoBytes(frames)};
}

Frames constant(int count, int16_t left, int16_t right) {
  return Frames(static_cast<size_t>(count), {left, right});
}

struct GoldenCase {
  const char* name;
  std::vector<SampleFile> files;
  std::vector<std::string> bankPaths;  // as the song lists them
  int channels = 1;
  int32_t lastPattern = 0;
  int32_t bpm = 2000;  // 7 ms steps: 308.7 frames, so steps start inside buffers
  std::function<void(Song&)> steps;
  int32_t loops = 1;
  // Empty leaves out --tail; 0.0 is a given tail of no length.
  std::optional<double> tail;
  int32_t softClipping = 0;
};

// loops, tail and softClipping keep their defaults. A case that needs others sets them on the
// result before adding it to the list, which takes a copy.
GoldenCase make(const char* name, std::vector<SampleFile> files, std::vector<std::string> bankPaths,
                int channels, int32_t lastPattern, int32_t bpm, std::function<void(Song&)> steps) {
  GoldenCase c;
  c.name = name;
  c.files = std::move(files);
  c.bankPaths = std::move(bankPaths);
  c.channels = channels;
  c.lastPattern = lastPattern;
  c.bpm = bpm;
  c.steps = std::move(steps);
  return c;
}

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

const std::string A = "./samples/a.wav";
const std::string B = "./samples/b.wav";
const std::string C = "./samples/c.wav";

std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> cases;
  cases.push_back(make("note", {stereo("a.wav", test::ramp(400))}, {A}, 1, 0, 2000, [](Song& s) {
    test::setStep(s.channels[0], 0, Note);
    test::setStep(s.channels[0], 5, Note);
  }));
  cases.push_back(
      make("note_off", {stereo("a.wav", test::ramp(3000))}, {A}, 1, 0, 2000, [](Song& s) {
        test::setStep(s.channels[0], 0, Note);
        test::setStep(s.channels[0], 3, NoteOff);
        test::setStep(s.channels[0], 4, NoteOff);  // on an idle voice
      }));
  cases.push_back(
      make("reverse_toggles", {stereo("a.wav", test::ramp(3000))}, {A}, 2, 0, 2000, [](Song& s) {
        test::setStep(s.channels[0], 0, Note);
        test::setStep(s.channels[0], 2, Reverse);
        test::setStep(s.channels[0], 4, Reverse);
        test::setStep(s.channels[1], 1, Reverse);  // idle: flags only
        test::setStep(s.channels[1], 3, Note);     // forward again
      }));
  cases.push_back(make("offset_left_and_right_values", {stereo("a.wav", test::ramp(3000))}, {A}, 2,
                       0, 2000, [](Song& s) {
                         test::setStep(s.channels[0], 0, Note);
                         test::setStep(s.channels[0], 2, Offset, 4000);
                         test::setStep(s.channels[0], 5, Offset,
                                       4002);  // 4k + 2 reads the right value
                         test::setStep(s.channels[1], 0, Offset, 800);  // idle voice stays idle
                       }));
  cases.push_back(make("note_reverse_from_the_end", {stereo("a.wav", test::ramp(500))}, {A}, 1, 0,
                       2000, [](Song& s) {
                         test::setStep(s.channels[0], 0, NoteReverse);
                         test::setStep(s.channels[0], 6, NoteReverse);
                       }));
  cases.push_back(
      make("note_offset", {stereo("a.wav", test::ramp(2000))}, {A}, 1, 0, 2000, [](Song& s) {
        test::setStep(s.channels[0], 0, NoteOffset, 2002);
        test::setStep(s.channels[0], 3, NoteOffset, 0);
        test::setStep(s.channels[0], 7, NoteOffset, 9000);  // past the end
      }));
  cases.push_back(make("reverse_offset_keeps_the_reverse_flag", {stereo("a.wav", test::ramp(3000))},
                       {A}, 1, 0, 2000, [](Song& s) {
                         test::setStep(s.channels[0], 0, Note);
                         test::setStep(s.channels[0], 2, ReverseOffset, 8000);
                         test::setStep(s.channels[0], 4, Reverse);  // flag was 0: backward still
                         test::setStep(s.channels[0], 6, Reverse);  // now forward
                       }));
  cases.push_back(make("note_reverse_offset_beyond_the_end", {stereo("a.wav", test::ramp(1000))},
                       {A}, 1, 0, 2000, [](Song& s) {
                         test::setStep(s.channels[0], 0, NoteReverseOffset, 1000);
                         // 6000 is 2000 bytes past the end of this 4000-byte sample. A backward
                         // voice is retired only at 0 or below, so it gives 501 frames of -1 and
                         // then reaches the last frame at 3996.
                         test::setStep(s.channels[0], 4, NoteReverseOffset, 6000);
                       }));
  cases.push_back(make("muted_channel",
                       {stereo("a.wav", test::ramp(900)), stereo("b.wav", test::ramp(900, 3))},
                       {A, B}, 2, 0, 2000, [](Song& s) {
                         s.channels[0].mute();
                         test::setStep(s.channels[0], 0, Note);         // volume 0: stops the voice
                         test::setStep(s.channels[0], 2, NoteReverse);  // plays at gain 0
                         test::setStep(s.channels[0], 5, NoteOffset, 400);
                         test::setStep(s.channels[1], 1, Note);
                       }));
  cases.push_back(make("unused_kinds_change_nothing", {stereo("a.wav", test::ramp(3000))}, {A}, 1,
                       0, 2000, [](Song& s) {
                         test::setStep(s.channels[0], 0, Note);
                         // Places kinds 9 to 15 on steps 1 to 7 while the note rings, so that an
                         // effect on the voice would show in the mix.
                         for (int32_t k = 9; k <= 15; ++k)
                           test::setStep(s.channels[0], k - 8, k, 44);
                       }));
  auto loud = [](Song& s) {
    for (Channel& c : s.channels) {
      c.left = c.right = MAX_LEVEL;
      c.volume = MAX_LEVEL;
      test::setStep(c, c.id, Note);
    }
    s.channels.back().left = 60;  // mixed last: weighs most with soft clipping
  };
  cases.push_back(
      make("channels_clamp",
           {stereo("a.wav", constant(2000, 30000, -30000)), stereo("b.wav", test::ramp(2000, 5))},
           {A, B}, 3, 0, 2000, loud));
  GoldenCase soft =
      make("soft_clipping",
           {stereo("a.wav", constant(2000, 30000, -30000)), stereo("b.wav", test::ramp(2000, 5))},
           {A, B}, 3, 0, 2000, loud);
  soft.softClipping = 1;
  cases.push_back(soft);
  {
    std::string pcm;
    for (int i = 0; i < 700; ++i) pcm.push_back(static_cast<char>(128 + (i * 7) % 100 - 50));
    cases.push_back(make("eight_bit_mono_22050", {SampleFile{"c.wav", 1, 22050, 8, pcm}}, {C}, 1, 0,
                         2000, [](Song& s) {
                           test::setStep(s.channels[0], 0, Note);
                           test::setStep(s.channels[0], 6, NoteReverse);
                         }));
  }
  cases.push_back(make(
      "rate_48000", {SampleFile{"c.wav", 2, 48000, 16, testing::stereoBytes(test::ramp(1500, 2))}},
      {C}, 1, 0, 2000, [](Song& s) {
        test::setStep(s.channels[0], 0, Note);
        test::setStep(s.channels[0], 4, Offset, 2000);
      }));
  cases.push_back(
      make("missing_sample", {stereo("b.wav", test::ramp(1000))}, {A, B}, 2, 0, 2000, [](Song& s) {
        test::setStep(s.channels[0], 0, Note);  // one buffer of -1, then idle
        test::setStep(s.channels[0], 3, NoteReverse);
        test::setStep(s.channels[1], 1, Note);
      }));
  // At 1 ms a step is 44.1 frames, so one stretch of 256 frames holds several step starts. Three
  // passes of two patterns make 96 steps.
  GoldenCase loops =
      make("loops", {stereo("a.wav", test::ramp(1200)), stereo("b.wav", test::ramp(300, 9))},
           {A, B}, 2, 1, 15000, [](Song& s) {
             test::setStep(s.channels[0], 3, Note);          // rings into the next pattern
             test::setStep(s.channels[1], 16, Note);         // pattern 1
             test::setStep(s.channels[1], 31, NoteReverse);  // rings into the next pass
             test::setStep(s.channels[0], 20, Reverse);
           });
  loops.loops = 3;
  cases.push_back(loops);
  GoldenCase cut = make("tail_cuts_a_ringing_sample", {stereo("a.wav", test::ramp(30000))}, {A}, 1,
                        0, 2000, [](Song& s) { test::setStep(s.channels[0], 14, Note); });
  // The song ends at frame 4939 and 0.05 s adds 2205, so the render stops at 7144, long before the
  // 30000 frames have played.
  cut.tail = 0.05;
  cases.push_back(cut);
  GoldenCase none = make("no_tail", {stereo("a.wav", test::ramp(30000))}, {A}, 1, 0, 2000,
                         [](Song& s) { test::setStep(s.channels[0], 15, Note); });
  none.tail = 0.0;
  cases.push_back(none);
  // The note starts at 15 ms and lasts 11 seconds. The song ends at frame 705, so the render stops
  // at 705 + 441000 = 441705 with the voice still sounding.
  cases.push_back(make("tail_stops_after_ten_seconds",
                       {stereo("a.wav", constant(11 * 44100, 1000, -1000))}, {A}, 1, 0, 15000,
                       [](Song& s) { test::setStep(s.channels[0], 15, Note); }));
  cases.push_back(make("steps_half_a_frame_apart_at_120_bpm",
                       {stereo("a.wav", test::ramp(6000)), stereo("b.wav", test::ramp(5000, 4))},
                       {A, B}, 2, 0, 120, [](Song& s) {
                         // A step is 125 ms or 5512.5 frames, so the odd steps fall on half frames
                         // and are rounded down: step 1 to 5512, step 3 to 16537.
                         for (int32_t n = 1; n < 16; n += 2)
                           test::setStep(s.channels[n % 4 == 1 ? 0 : 1], n, Note);
                       }));
  return cases;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RenderEqualsTheMixWorkedOutByHand) {
  const GoldenCase& c = GetParam();
  testing::ScratchDir dir;
  for (const SampleFile& f : c.files) {
    testing::writeWav(dir / ("samples/" + f.name), f.channels, f.rate, f.bits, f.pcm);
  }
  Song song = test::makeSong(c.bankPaths, c.channels, c.lastPattern, c.bpm);
  c.steps(song);
  test::saveSong(dir / "song.plix", song);

  // The expected bytes of each sample: a file already in the output format
  // is taken as written; others as the shared import decodes them.
  SDL_AudioSpec format;
  std::memset(&format, 0, sizeof format);
  format.freq = 44100;
  format.format = AUDIO_S16LSB;
  format.channels = 2;
  SampleBytes samples;
  for (const std::string& path : c.bankPaths) {
    const std::string name = path.substr(path.rfind('/') + 1);
    auto file = std::find_if(c.files.begin(), c.files.end(),
                             [&](const SampleFile& f) { return f.name == name; });
    // Stays empty when no file matches, and is still pushed, so that samples keeps the order of
    // the bank and sampleIndex finds the right entry.
    std::vector<uint8_t> bytes;
    if (file != c.files.end() && file->alreadyOutputFormat()) {
      bytes.assign(file->pcm.begin(), file->pcm.end());
    } else if (file != c.files.end()) {
      Sample decoded;
      ASSERT_EQ(loadSample(decoded, dir / ("samples/" + name), format), 0);
      bytes.assign(decoded.data.get(), decoded.data.get() + decoded.length);
    }
    samples.push_back(bytes);
  }
  const std::vector<int16_t> expected = expectedMix(song, samples, c.loops, c.tail, c.softClipping);

  std::vector<std::string> args = {"plixtowav",
                                   "--root",
                                   dir.path(),
                                   "--soft-clipping",
                                   std::to_string(c.softClipping),
                                   "--loops",
                                   std::to_string(c.loops)};
  if (c.tail) {
    std::ostringstream tail;
    tail << *c.tail;
    args.insert(args.end(), {"--tail", tail.str()});
  }
  args.insert(args.end(), {dir / "song.plix", dir / "out.wav"});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  ASSERT_EQ(runPlixToWav(static_cast<int>(argv.size()), argv.data(), out, err, false), 0)
      << err.str();

  const test::WavContents wav = test::readWav(dir / "out.wav");
  ASSERT_TRUE(wav.read);
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // std::mismatch below walks expected for as many values as the file has, so unequal lengths have
  // to stop the test first.
  ASSERT_EQ(wav.values.size(), expected.size()) << "frames";
  const auto mismatch = std::mismatch(wav.values.begin(), wav.values.end(), expected.begin());
  EXPECT_TRUE(mismatch.first == wav.values.end())
      << "first difference at frame " << (mismatch.first - wav.values.begin()) / 2 << " ("
      << ((mismatch.first - wav.values.begin()) % 2 ? "right" : "left") << "): " << *mismatch.first
      << " instead of " << *mismatch.second;
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Songs, Golden, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorvel
