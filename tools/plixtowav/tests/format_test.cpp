// The output formats: chosen by extension or --format, written through
// libsndfile, and carrying the same render whatever the format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tools/plixtowav/output_format.h"
#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

// Rows are compared in full, including the quality and sample rate that come with the format. A
// row whose expected format is empty must be refused: "a.wav" with --format oga fails, although
// .oga is accepted as an extension.
TEST(OutputFormat, ChosenByExtensionOrFormatOption) {
  const struct {
    const char* output;
    const char* format;
    // Empty means that no quality was asked for, which is not the same as 0: a.ogg then gets
    // DEFAULT_OGG_QUALITY, while a.opus and a.wav stay without one.
    std::optional<double> quality;
    std::optional<OutputFormat> expected;  // none: refused
    std::optional<double> expectedQuality;
  } cases[] = {
      {"a.wav", "", {}, OutputFormat::Wav, {}},
      {"dir.v2/a.FLAC", "", {}, OutputFormat::Flac, {}},
      {"a.ogg", "", {}, OutputFormat::Ogg, DEFAULT_OGG_QUALITY},
      {"a.oga", "", 0.2, OutputFormat::Ogg, 0.2},
      {"a.opus", "", {}, OutputFormat::Opus, {}},
      {"a.mp3", "", 1.0, OutputFormat::Mp3, 1.0},
      // No extension: WAV, as before there were formats.
      {"take", "", {}, OutputFormat::Wav, {}},
      {"dir.v2/take", "", {}, OutputFormat::Wav, {}},
      {"a.wav", "flac", {}, OutputFormat::Flac, {}},
      {"a.bin", "OGG", {}, OutputFormat::Ogg, DEFAULT_OGG_QUALITY},
      {"a.aiff", "", {}, {}, {}},
      {"a.wav", "aiff", {}, {}, {}},
      {"a.wav", "oga", {}, {}, {}},
      {"a.flac", "", 0.5, {}, {}},  // lossless: no quality
      {"a.wav", "", 0.5, {}, {}},
  };
  for (const auto& c : cases) {
    OutputEncoding encoding;
    std::string error;
    const bool ok = chooseOutputEncoding(c.output, c.format, c.quality, encoding, error);
    const std::string what = std::string(c.output) + " --format '" + c.format + "'";
    // An assertion, not an expectation: past this point *c.expected is read, which needs it to
    // hold a value whenever the choice succeeded.
    ASSERT_EQ(ok, c.expected.has_value()) << what << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << what;
      continue;
    }
    EXPECT_EQ(encoding.format, *c.expected) << what;
    EXPECT_EQ(encoding.quality, c.expectedQuality) << what;
    EXPECT_EQ(encoding.sampleRate, *c.expected == OutputFormat::Opus ? 48000 : 44100) << what;
  }
}

// A folder with a tone sample and a one-second song playing it four times:
// something the lossy encoders have to keep, unlike a constant value.
struct ToneSong {
  testing::ScratchDir dir;
  ToneSong() {
    testing::Frames tone;
    // 11025 frames are 250 ms, while the notes are four 62 ms steps apart at 240 bpm, 248 ms. The
    // next note starts just before the tone has run out, leaving no gap between them.
    for (int i = 0; i < 11025; ++i) {
      tone.emplace_back(static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * i / 44100.0)),
                        static_cast<int16_t>(7000 * std::sin(2 * M_PI * 660 * i / 44100.0)));
    }
    testing::writeWav(dir / "samples/tone.wav", 2, 44100, 16, testing::stereoBytes(tone));
    Song song = test::makeSong({"./samples/tone.wav"}, 1, 0, 240);
    song.channels[0].left = song.channels[0].right = MAX_LEVEL;
    for (int32_t n : {0, 4, 8, 12}) test::setStep(song.channels[0], n, Note);
    test::saveSong(dir / "song.plix", song);
  }
  std::string path() const { return dir.path(); }
};

// Takes interleaved left and right values together, so the result is one level for both. Being a
// mean, it does not depend on the number of frames, which lets a 48000 Hz file be compared with a
// 44100 Hz one. The squares are summed as doubles because an int32_t would overflow at the second
// value of -32768; an empty vector gives 0 instead of dividing by zero.
double rms(const std::vector<int16_t>& values) {
  double sum = 0;
  for (int16_t v : values) sum += static_cast<double>(v) * v;
  return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
}

TEST(PlixToWavFormats, EachFormatCarriesTheSameRender) {
  ToneSong song;
  const test::RunResult reference = test::runProgram(song.path(), {"song.plix", "ref.wav"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const test::WavContents wav = test::readWav(song.dir / "ref.wav");
  ASSERT_TRUE(wav.read);
  const double wavFrames = static_cast<double>(wav.values.size() / 2);
  const double wavRms = rms(wav.values);
  // A silent reference would make the comparison meaningless and the level ratio below a division
  // by zero, so the test stops here.
  ASSERT_GT(wavRms, 1000);

  const struct {
    // Arguments that follow song.plix. The row with only --format=flac names no output, so the
    // file is expected under the song's own name, song.flac.
    std::vector<std::string> args;
    const char* file;
    const char* label;
    int sndfileFormat;
    int rate;
    bool lossless;
  } cases[] = {
      {{"out.flac"}, "out.flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true},
      {{"--format", "flac", "out.bin"},
       "out.bin",
       "FLAC",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       44100,
       true},
      {{"--format=flac"}, "song.flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true},
      {{"out.ogg"}, "out.ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false},
      {{"--quality", "0.1", "low.ogg"},
       "low.ogg",
       "Ogg Vorbis",
       SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       44100,
       false},
      {{"out.opus"}, "out.opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
      {{"out.mp3"}, "out.mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"song.plix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult r = test::runProgram(song.path(), args);
    const std::string what = c.file;
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    // rfind with a start of 0 can only match at the very beginning, so this checks a prefix and
    // leaves the rest of the text free.
    EXPECT_EQ(r.out.rfind(std::string("Finished writing ") + c.label + " file '" + c.file + "'", 0),
              0u)
        << r.out;
    const test::WavContents got = test::readWav(song.dir / (c.file));
    ASSERT_TRUE(got.read) << what;
    EXPECT_EQ(got.format, c.sndfileFormat) << what;
    EXPECT_EQ(got.rate, c.rate) << what;
    EXPECT_EQ(got.channels, 2) << what;
    if (c.lossless) {
      EXPECT_EQ(got.values, wav.values) << what;
      continue;
    }
    // The length at the file's own rate, give or take an encoder frame.
    const double frames = static_cast<double>(got.values.size() / 2);
    // The reference length is scaled to the file's rate first: 44100 WAV frames correspond to
    // 48000 in Opus.
    EXPECT_NEAR(frames, wavFrames * c.rate / 44100, 1152) << what;
    // The level ratio in decibels: 0.5 dB either way allows a ratio from about 0.944 to 1.059. An
    // output that decodes to silence gives minus infinity and fails.
    const double db = 20 * std::log10(rms(got.values) / wavRms);
    EXPECT_LT(std::abs(db), 0.5) << what << ": level differs by " << db << " dB over " << frames
                                 << " frames (WAV: " << wavFrames << ")";
  }
}

// Standard output cannot be sought back in: the encoders that rewrite a
// header at the end must still leave a pipe a file that decodes whole.
TEST(PlixToWavFormats, StandardOutputCarriesEveryFormat) {
  ToneSong song;
  const test::RunResult reference = test::runProgram(song.path(), {"song.plix", "ref.wav"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const test::WavContents wav = test::readWav(song.dir / "ref.wav");
  ASSERT_TRUE(wav.read);
  const double wavRms = rms(wav.values);
  for (const char* format : {"wav", "flac", "ogg", "opus", "mp3"}) {
    // With - as the output there is no extension to go by, so --format has to name the format.
    const test::RunResult r = test::runProgram(song.path(), {"--format", format, "song.plix", "-"});
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    const std::string piped = song.dir / (std::string("piped.") + format);
    {
      // The inner block closes the stream, and with it flushes the last bytes, before the file is
      // read back. Binary mode keeps the captured bytes unchanged.
      std::ofstream out(piped, std::ios::binary);
      out << r.out;
    }
    const test::WavContents got = test::readWav(piped);
    ASSERT_TRUE(got.read) << format;
    if (std::string(format) == "wav" || std::string(format) == "flac") {
      EXPECT_EQ(got.values, wav.values) << format;
      continue;
    }
    const double db = 20 * std::log10(rms(got.values) / wavRms);
    EXPECT_LT(std::abs(db), 0.5) << format << ": level differs by " << db << " dB";
  }
}

TEST(PlixToWavFormats, RefusedOutputsLeaveNothing) {
  ToneSong song;
  // A folder already sitting at the output's name. It has to exist before the names are recorded,
  // or the comparison at the end would count it as left behind.
  std::filesystem::create_directory(song.dir / "taken.flac");
  const std::vector<std::string> before = song.dir.names();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"out.aiff"}, "plixtowav: \"out.aiff\" ends in .aiff, which names no format"},
      {{"--format", "aiff", "out.wav"}, "plixtowav: --format takes wav, flac, ogg, opus or mp3"},
      {{"--quality", "0.5", "out.flac"}, "plixtowav: --quality is for ogg, opus and mp3"},
      {{"--quality", "2", "out.ogg"}, "plixtowav: --quality takes a number from 0 to 1"},
      {{"no/such/folder/out.ogg"}, "Output cannot be created: no/such/folder/out.ogg: "},
      {{"taken.flac"}, "Output is a folder: taken.flac"},
      {{"no/such/folder/out.opus"}, "Output cannot be created: no/such/folder/out.opus: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"song.plix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult r = test::runProgram(song.path(), args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    // Only the start is compared, since text may follow, as after the closing colon of "Output
    // cannot be created".
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << c.args.back();
  }
  EXPECT_EQ(song.dir.names(), before);
  EXPECT_TRUE(std::filesystem::is_empty(song.dir / "taken.flac"));
}

}  // namespace
}  // namespace quorvel
