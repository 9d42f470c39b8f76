// The output formats: chosen by extension or --format, written through
// libsndfile, and carrying the same render whatever the format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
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
  ASSERT_GT(wavRms, 1000);

  const struct {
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
      {{"--format=flac"},
       "exports/song.flac",
       "FLAC",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       44100,
       true},
      {{"out.ogg"}, "out.ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false},
      {{"--quality", "0.1", "low.ogg"},
       "low.ogg",
       "Ogg Vorbis",
       SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       44100,
       false},
      {{"out.opus"}, "out.opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
      {{"out.mp3"}, "out.mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, false},
      // The smallest, as --help offers it; libsndfile alone refuses 0.
      {{"--quality", "0", "small.mp3"},
       "small.mp3",
       "MP3",
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
       44100,
       false},
      {{"--quality", "0", "small.ogg"},
       "small.ogg",
       "Ogg Vorbis",
       SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       44100,
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"song.plix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::RunResult r = test::runProgram(song.path(), args);
    const std::string what = c.file;
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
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
    EXPECT_NEAR(frames, wavFrames * c.rate / 44100, 1152) << what;
    const double db = 20 * std::log10(rms(got.values) / wavRms);
    EXPECT_LT(std::abs(db), 0.5) << what << ": level differs by " << db << " dB over " << frames
                                 << " frames (WAV: " << wavFrames << ")";
  }
}

// libsndfile draws an Ogg stream's serial at random; ours follows from the
// song, so that a bounce is the same file every time, to a file or a pipe,
// and decodes whole (libogg drops a page whose checksum is wrong).
TEST(PlixToWavFormats, OggBouncesAreTheSameBytesEveryRun) {
  ToneSong song;
  ASSERT_EQ(test::runProgram(song.path(), {"song.plix", "ref.wav"}).status, 0);
  const size_t wavValues = test::readWav(song.dir / "ref.wav").values.size();
  std::string serials[2];
  for (const char* format : {"ogg", "opus"}) {
    const std::string first = std::string("first.") + format;
    const std::string second = std::string("second.") + format;
    ASSERT_EQ(test::runProgram(song.path(), {"song.plix", first}).status, 0) << format;
    ASSERT_EQ(test::runProgram(song.path(), {"song.plix", second}).status, 0) << format;
    const test::RunResult piped =
        test::runProgram(song.path(), {"--format", format, "song.plix", "-"});
    ASSERT_EQ(piped.status, 0) << format;
    const std::string bytes = test::slurp(song.dir / first);
    EXPECT_TRUE(bytes == test::slurp(song.dir / second)) << format;
    EXPECT_TRUE(bytes == piped.out) << format;
    const test::WavContents got = test::readWav(song.dir / first);
    ASSERT_TRUE(got.read) << format;
    const double rate = std::string(format) == "opus" ? 48000 : 44100;
    EXPECT_NEAR(static_cast<double>(got.values.size()), wavValues * rate / 44100, 2 * 1152)
        << format;
    serials[std::string(format) == "opus"] = bytes.substr(14, 4);
  }
  EXPECT_NE(serials[0], serials[1]);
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
    const test::RunResult r = test::runProgram(song.path(), {"--format", format, "song.plix", "-"});
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    const std::string piped = song.dir / (std::string("piped.") + format);
    {
      std::ofstream out(piped, std::ios::binary);
      out << r.out;
    }
    const test::WavContents got = test::readWav(piped);
    ASSERT_TRUE(got.read) << format;
    // The MP3 keeps its delay tag, which only a file that can be sought
    // back in would otherwise get: the very bytes of the file render.
    if (std::string(format) == "mp3") {
      ASSERT_EQ(test::runProgram(song.path(), {"song.plix", "file.mp3"}).status, 0);
      const std::string file = test::slurp(song.dir / "file.mp3");
      EXPECT_TRUE(r.out == file) << "piped " << r.out.size() << " bytes, the file " << file.size();
    }
    if (std::string(format) == "wav" || std::string(format) == "flac") {
      EXPECT_EQ(got.values, wav.values) << format;
      continue;
    }
    const double db = 20 * std::log10(rms(got.values) / wavRms);
    EXPECT_LT(std::abs(db), 0.5) << format << ": level differs by " << db << " dB";
  }
}

// A FLAC written where nothing can be sought back in keeps the length and
// checksum its start first gave (unknown), instead of taking the corrected
// figures at its end, where they would break the stream: the reference
// decoder and libsndfile read it whole, through a pipe and a named pipe.
TEST(PlixToWavFormats, StreamedFlacDecodesWhole) {
  if (std::system("command -v flac >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "flac is not installed (Debian package flac)";
  }
  ToneSong song;
  ASSERT_EQ(test::runProgram(song.path(), {"song.plix", "ref.wav"}).status, 0);
  const test::WavContents wav = test::readWav(song.dir / "ref.wav");
  ASSERT_TRUE(wav.read);
  const std::string program = test::plixtowavCommand();
  ASSERT_EQ(::mkfifo((song.dir / "pipe").c_str(), 0644), 0);
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"standard output", program + " song.plix - --format flac 2>/dev/null | cat > got.flac"},
      // The reader first, bounded in time; the writer tried until it is there.
      {"named pipe",
       "{ timeout 60 cat pipe > got.flac & } && for i in $(seq 1000); do " + program +
           " --format flac song.plix pipe 2>/dev/null && break; sleep 0.01; done; wait $!"},
  };
  for (const auto& c : cases) {
    const std::string run = "cd " + test::shellQuote(song.path()) + " && " + c.line;
    ASSERT_EQ(std::system(run.c_str()), 0) << c.what;
    const std::string decode = "cd " + test::shellQuote(song.path()) +
                               " && flac -s -d -f -o decoded.wav got.flac 2>flac.err";
    EXPECT_EQ(std::system(decode.c_str()), 0)
        << c.what << ": " << test::slurp(song.dir / "flac.err");
    EXPECT_EQ(test::readWav(song.dir / "decoded.wav").values, wav.values) << c.what;
    EXPECT_EQ(test::readWav(song.dir / "got.flac").values, wav.values) << c.what;
  }
}

// A small tmpfs of its own, mounted where the test may (as root); unmounted
// and removed when done.
class FullDisk {
 public:
  explicit FullDisk(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path_);
    const std::string mount =
        "mount -t tmpfs -o size=8k,mode=0777 tmpfs " + test::shellQuote(path_) + " 2>/dev/null";
    mounted_ = std::system(mount.c_str()) == 0;
  }
  ~FullDisk() {
    if (mounted_) std::system(("umount " + test::shellQuote(path_)).c_str());
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Fills what is left, so that the next write finds no room.
  void fill() const {
    std::system(
        ("cat /dev/zero > " + test::shellQuote(path_ + "/filler") + " 2>/dev/null").c_str());
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Whatever the format and the output, a write that fails ends the render
// with the system's reason and status 1; a file it was to replace stays as
// it was, and no temporary file is left.
TEST(PlixToWavFormats, FailedWritesEndTheRenderAndReplaceNothing) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ToneSong song;
  const std::string program = test::plixtowavCommand();
  const std::string NO_SPACE = "write: No space left on device.\n";
  for (const char* format : {"wav", "flac", "ogg", "opus", "mp3"}) {
    const std::string label = format == std::string("wav")    ? "WAV"
                              : format == std::string("flac") ? "FLAC"
                              : format == std::string("ogg")  ? "Ogg Vorbis"
                              : format == std::string("opus") ? "Opus"
                                                              : "MP3";
    const std::string f = std::string(" --format ") + format + " song.plix";
    const struct {
      const char* what;
      std::string line;
      std::string output;  // as the message names it
    } cases[] = {
        {"the device /dev/full", program + f + " /dev/full", "/dev/full"},
        {"standard output on /dev/full", program + f + " - >/dev/full", "-"},
    };
    for (const auto& c : cases) {
      const std::string run = "cd " + test::shellQuote(song.path()) + " && { " + c.line +
                              "; } 2>said; echo $? > status";
      ASSERT_EQ(std::system(run.c_str()), 0);
      const std::string what = std::string(format) + " to " + c.what;
      EXPECT_EQ(test::slurp(song.dir / "status"), "1\n") << what;
      EXPECT_EQ(test::slurp(song.dir / "said"),
                "Error while writing " + label + " file '" + c.output + "': " + NO_SPACE)
          << what;
    }
  }
  std::filesystem::remove(song.dir / "said");
  std::filesystem::remove(song.dir / "status");
  EXPECT_EQ(song.dir.names(), (std::vector<std::string>{"samples", "song.plix"}));
}

TEST(PlixToWavFormats, AFullDiskReplacesNothing) {
  ToneSong song;
  FullDisk disk(song.dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string program = test::plixtowavCommand();
  for (const char* format : {"wav", "flac", "ogg", "opus", "mp3"}) {
    const std::string ext = format;
    const std::string old = "the song as it was\n";
    std::filesystem::remove(song.dir / "disk/filler");
    std::ofstream(song.dir / ("disk/song." + ext)) << old;
    disk.fill();
    struct Case {
      const char* what;
      std::string line;
    };
    std::vector<Case> cases = {
        {"a file replaced", program + " song.plix disk/song." + ext},
        {"standard output into a file", program + " --format " + ext + " song.plix - >disk/out"},
    };
    // MP3's stream is made whole in a temporary file first.
    if (ext == "mp3") {
      cases.push_back({"standard output, its temporary file on the disk",
                       "TMPDIR=disk " + program + " --format mp3 song.plix - >/dev/null"});
    }
    for (const Case& c : cases) {
      const std::string run = "cd " + test::shellQuote(song.path()) + " && { " + c.line +
                              "; } 2>said; echo $? > status";
      ASSERT_EQ(std::system(run.c_str()), 0);
      const std::string what = ext + ", " + c.what;
      EXPECT_EQ(test::slurp(song.dir / "status"), "1\n") << what;
      const std::string said = test::slurp(song.dir / "said");
      EXPECT_EQ(said.rfind("Error while writing ", 0), 0u) << what << ": " << said;
      EXPECT_NE(said.find(": No space left on device.\n"), std::string::npos)
          << what << ": " << said;
      EXPECT_EQ(test::slurp(song.dir / ("disk/song." + ext)), old) << what;
      std::filesystem::remove(song.dir / "disk/out");
    }
    std::filesystem::remove(song.dir / ("disk/song." + ext));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(song.dir / "disk")) {
      left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"filler"}) << ext << ": a temporary file was left";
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
