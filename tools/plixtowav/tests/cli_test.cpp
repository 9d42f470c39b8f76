// The built program, run as a user would: messages, exit statuses, files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "tools/plixtowav/tests/test_support.h"

namespace quorvel {
namespace {

// Drives the command-line program as a separate process inside scratch folders and compares its
// exit status, its two output streams and the files left behind with exact expectations. A test
// lays out samples and a saved song, often through SongFolder, then calls test::runProgram; where
// a pipe, a signal, a closed descriptor or a terminal is needed it builds a shell line instead.
// Sound is checked by first sample values, frame counts or byte equality with a reference render.
// Refusals are checked by listing the folder, so a stray temporary file or exports folder fails
// the test.
const std::string CANT_OPEN = "Can't open the .plix file.\n";
// Compared with the whole of standard error, so wording, spelling and the final newline must match
// what the program prints byte for byte.
const std::string VERSION_WARNING = "WARNING: Versions do not match, possible crach can occur.\n";

// A folder with samples/a.wav (loud constant frames) and song.plix playing it
// on step 0 of a one-pattern song with 7 ms steps.
struct SongFolder {
  testing::ScratchDir dir;
  // lastPattern counts from zero: 0 is one pattern, 400 is 401 patterns. A step is a quarter of a
  // beat in whole milliseconds, so 2000 bpm gives 60000 / 2000 / 4 = 7.5, cut to 7.
  SongFolder(int32_t lastPattern = 0, int32_t bpm = 2000,
             const std::string& samplePath = "./samples/a.wav") {
    // Written whatever samplePath says. A test that passes the path of a sample that is not there
    // still gets a samples folder in its listing, holding a file the song does not name.
    testing::writeWav(dir / "samples/a.wav", 2, 44100, 16,
                      testing::stereoBytes(testing::Frames(600, {20000, -20000})));
    Song song = test::makeSong({samplePath}, 1, lastPattern, bpm);
    // Tests that check the first value of a render rely on this level: 20000 comes out as ((20000
    // * 254) >> 8) - 1 = 19842.
    song.channels[0].left = song.channels[0].right = MAX_LEVEL;
    test::setStep(song.channels[0], 0, Note);
    test::saveSong(dir / "song.plix", song);
  }
  std::string path() const { return dir.path(); }
};

struct UsageCase {
  // A label for failure messages; it is not passed to the program.
  const char* what;
  std::vector<std::string> args;
};

// No a.plix exists in the folder, so the usage text also shows that the arguments are judged
// before the song is opened; otherwise the message would be that the file can't be opened.
TEST(PlixToWavProgram, ArgumentMistakesShowTheUsage) {
  const std::vector<UsageCase> cases = {
      {"nothing", {}},
      {"three names", {"a.plix", "b.wav", "c.wav"}},
      {"unknown option", {"--speed", "2", "a.plix"}},
      {"loops zero", {"--loops", "0", "a.plix"}},
      {"loops not a number", {"--loops=two", "a.plix"}},
      {"negative tail", {"--tail", "-1", "a.plix"}},
      {"tail not a number", {"--tail", "1s", "a.plix"}},
      {"soft clipping beyond a shift", {"--soft-clipping", "32", "a.plix"}},
      {"tail in hexadecimal", {"--tail", "0x10", "a.plix"}},
      {"tail with an exponent", {"--tail", "1e3", "a.plix"}},
      {"option without value", {"a.plix", "--root"}},
  };
  testing::ScratchDir dir;
  for (const UsageCase& c : cases) {
    const test::RunResult r = test::runProgram(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(r.err.rfind("plixtowav: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("Usage: plixtowav [options] SONG.plix [OUT.wav]\n"), std::string::npos)
        << c.what;
  }
  // The cases share one folder, so a single look at the end catches a file left by whichever of
  // them made it.
  EXPECT_TRUE(dir.names().empty());
}

TEST(PlixToWavProgram, HelpAndVersion) {
  testing::ScratchDir dir;
  const test::RunResult help = test::runProgram(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  // Help that was asked for goes to standard output with status 0, while the same usage text after
  // a mistake goes to standard error with status 1.
  EXPECT_EQ(help.out.rfind("Usage: plixtowav [options] SONG.plix [OUT.wav]\n", 0), 0u);
  for (const char* option :
       {"--loops N", "--tail S", "--soft-clipping N", "--root DIR", "--stems", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // Wherever it stands, even where a value or a mistake came first.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--loops", "--help"},
                                               std::vector<std::string>{"--bogus", "--help"},
                                               std::vector<std::string>{"a.plix", "--help"}}) {
    const test::RunResult r = test::runProgram(dir.path(), args);
    EXPECT_EQ(r.status, 0) << args[0];
    // Compared with the plain --help text as a whole, so a complaint about the other argument
    // mixed into it would fail.
    EXPECT_EQ(r.out, help.out) << args[0];
  }
  const test::RunResult version = test::runProgram(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("plixtowav (quorvel) ") + QUORVEL_VERSION + "\n");
}

TEST(PlixToWavProgram, UnreadableOrDamagedSongLeavesNoOutput) {
  SongFolder folder;
  // On Linux a folder can be opened for reading and fails at the first read, so this case needs
  // more than a check that the open succeeded.
  std::filesystem::create_directory(folder.dir / "folder.plix");
  const std::string whole = test::slurp(folder.dir / "song.plix");
  // Ends inside the step cells.
  std::ofstream(folder.dir / "short.plix", std::ios::binary) << whole.substr(0, whole.size() - 10);
  // Listed after the broken inputs are made, so the comparison at the end shows just what the
  // program added, such as an exports folder.
  const std::vector<std::string> before = folder.dir.names();
  const struct {
    std::string input;
    std::string message;
  } cases[] = {{"missing.plix", CANT_OPEN},
               {"folder.plix", CANT_OPEN},
               {"short.plix",
                "Error occured while reading the .plix file: file is shorter than its channel "
                "records.\n"}};
  for (const auto& c : cases) {
    const test::RunResult r = test::runProgram(folder.path(), {c.input});
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.err, c.message) << c.input;
    EXPECT_EQ(r.out, "") << c.input;
  }
  EXPECT_EQ(folder.dir.names(), before);
}

// Without an output name the bounce goes to exports/ of the run folder,
// made for it, and never beside the song, where the song list would show it.
TEST(PlixToWavProgram, WritesIntoTheExportsFolderAndSaysHowLong) {
  SongFolder folder;
  const test::RunResult r = test::runProgram(folder.path(), {"song.plix"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar on a pipe
  const test::WavContents wav = test::readWav(folder.dir / "exports/song.wav");
  ASSERT_TRUE(wav.read);
  // 16 steps of 308.7 frames; the note has long ended by then.
  const size_t frames = wav.values.size() / 2;
  // A 7 ms step is 7 * 44.1 = 308.7 frames and 16 of them are 4939.2, kept as 4939. Rounding each
  // step on its own would give 16 * 308 = 4928 or 16 * 309 = 4944, so the fraction has to be
  // carried from step to step.
  EXPECT_EQ(frames, 4939u);
  char seconds[32];
  // The expected time is worked out from the frames found in the file, 4939 / 44100 = 0.112, so
  // the message is held to what was really written.
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(frames) / 44100);
  EXPECT_EQ(r.out,
            "Finished writing WAV file 'exports/song.wav' (" + std::string(seconds) + " s).\n");
  // The listing covers the top level alone, so it shows that exports was added and that nothing
  // was put beside the song.
  EXPECT_EQ(folder.dir.names(), (std::vector<std::string>{"exports", "samples", "song.plix"}));
}

TEST(PlixToWavProgram, MissingSampleWarnsAndRendersSilence) {
  testing::ScratchDir dir;
  testing::writeWav(dir / "samples/a.wav", 2, 44100, 16,
                    testing::stereoBytes(testing::Frames(600, {20000, -20000})));
  // The second sample does load, which keeps this song out of the case where no sample can be
  // loaded and the program refuses to render.
  Song song = test::makeSong({"./samples/gone.wav", "./samples/a.wav"}, 2, 0, 2000);
  test::setStep(song.channels[0], 0, Note);
  test::saveSong(dir / "song.plix", song);
  const test::RunResult r = test::runProgram(dir.path(), {"song.plix", "out.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: Sample \"./samples/gone.wav\" cannot be loaded"),
            std::string::npos)
      << r.err;
  const test::WavContents wav = test::readWav(dir / "out.wav");
  ASSERT_TRUE(wav.read);
  // The note's voice reads nothing: -1 to the end of its first buffer.
  for (size_t i = 0; i < wav.values.size(); ++i) {
    // The file interleaves left and right, so 256 frames are values 0 to 511, expected to be -1;
    // from value 512 on the output must be exactly 0.
    ASSERT_EQ(wav.values[i], i < 2 * 256 ? -1 : 0) << "value " << i;
  }
}

// Pure silence with exit 0 would look like a good render.
TEST(PlixToWavProgram, EverySampleMissingFailsWithoutAFile) {
  // samples/a.wav is there, but the song names gone.wav alone, so not one of its samples can be
  // loaded.
  SongFolder folder(0, 2000, "./samples/gone.wav");
  const test::RunResult r = test::runProgram(folder.path(), {"song.plix", "out.wav"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("WARNING: Sample \"./samples/gone.wav\" cannot be loaded"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("None of the song's samples could be loaded"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // Neither out.wav nor a temporary file may remain: a listing of just these two names rules out
  // both.
  EXPECT_EQ(folder.dir.names(), (std::vector<std::string>{"samples", "song.plix"}));
}

// A song saved by quorvel names its samples relative to its run folder;
// rendered from elsewhere, it finds them there, and says so.
TEST(PlixToWavProgram, SamplesNotHereAreReadFromTheSongsRunFolder) {
  // The beginning of the note without its ending, since the test looks for it anywhere in standard
  // error.
  const std::string RUN_NOTE = "Read 1 sample from the song's run folder";
  const struct {
    const char* what;
    std::vector<std::string> args;
    // Puts a quieter sample of the same name under the current folder, so the level heard tells
    // which of the two files was read.
    bool sampleHereToo;
    int status;
    bool runNote;
    // Not compared when the run is expected to fail, as there is no output to read then.
    int16_t first;  // the level of the sample that should sound
  } cases[] = {
      {"from the run folder", {"run/saves/song.plix", "out.wav"}, false, 0, true, 20000},
      {"the current folder first", {"run/saves/song.plix", "out.wav"}, true, 0, false, 9000},
      {"--root is followed alone",
       {"--root", ".", "run/saves/song.plix", "out.wav"},
       false,
       1,
       false,
       0},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that a sample or an out.wav from one case cannot decide the
    // next.
    testing::ScratchDir dir;
    testing::writeWav(dir / "run/samples/a.wav", 2, 44100, 16,
                      testing::stereoBytes(testing::Frames(600, {20000, -20000})));
    if (c.sampleHereToo) {
      testing::writeWav(dir / "samples/a.wav", 2, 44100, 16,
                        testing::stereoBytes(testing::Frames(600, {9000, -9000})));
    }
    Song song = test::makeSong({"./samples/a.wav"}, 1, 0, 2000);
    song.channels[0].left = song.channels[0].right = MAX_LEVEL;
    test::setStep(song.channels[0], 0, Note);
    // The song lies one level below the run folder, in saves, while its sample path starts from
    // the run folder itself.
    std::filesystem::create_directories(dir / "run/saves");
    test::saveSong(dir / "run/saves/song.plix", song);
    const test::RunResult r = test::runProgram(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    // Compares presence with the expected flag, so a note printed when the sample was found in the
    // current folder fails as well.
    EXPECT_EQ(r.err.find(RUN_NOTE) != std::string::npos, c.runNote) << c.what << ": " << r.err;
    if (c.status != 0) continue;
    const test::WavContents wav = test::readWav(dir / "out.wav");
    ASSERT_TRUE(wav.read) << c.what;
    // Which file sounded: the two differ in level (mixed, a little under).
    EXPECT_NEAR(wav.values.at(0), c.first, 500) << c.what;
  }
}

TEST(PlixToWavProgram, SamplePathsFollowTheRootFolder) {
  SongFolder folder;
  testing::ScratchDir elsewhere;
  const test::RunResult withoutRoot =
      test::runProgram(elsewhere.path(), {folder.dir / "song.plix", "a.wav"});
  // The samples folder lies right beside the song here, not one level above it as in a run folder,
  // so without --root the sample is not found from elsewhere.
  EXPECT_NE(withoutRoot.err.find("WARNING: Sample \"./samples/a.wav\""), std::string::npos);
  const test::RunResult withRoot = test::runProgram(
      elsewhere.path(), {"--root", folder.path(), folder.dir / "song.plix", "b.wav"});
  // Empty, so there is neither a warning about the sample nor a note that it was read from a run
  // folder.
  EXPECT_EQ(withRoot.err, "");
  EXPECT_EQ(test::readWav(elsewhere / "b.wav").values.at(0), ((20000 * 254) >> 8) - 1);
}

TEST(PlixToWavProgram, SoftClippingComesFromTheConfigurationUnlessGiven) {
  // 20000 * 254 is 5080000, shifted right by 8 is 19843, less 1 is 19842. Soft clipping of 1
  // halves it to 9921.
  constexpr int16_t FULL = ((20000 * 254) >> 8) - 1;
  // The second line of the configuration is the soft clipping. The broken one also has 1 there but
  // stops short of four lines, and the full level expected shows that it is then ignored as a
  // whole.
  const struct {
    const char* what;
    const char* config;  // nullptr: no file
    std::vector<std::string> options;
    int16_t first;
  } cases[] = {
      {"no configuration", nullptr, {}, FULL},
      {"configuration says 1", "128\n1\n0\n0", {}, FULL / 2},
      {"option overrides it", "128\n1\n0\n0", {"--soft-clipping", "0"}, FULL},
      {"broken configuration", "128\n1\n", {}, FULL},
  };
  for (const auto& c : cases) {
    SongFolder folder;
    // The program looks for its configuration in the folder it is run from, which is this one.
    if (c.config) std::ofstream(folder.dir / "quorvel.conf") << c.config;
    std::vector<std::string> args = c.options;
    args.push_back("song.plix");
    const test::RunResult r = test::runProgram(folder.path(), args);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(test::readWav(folder.dir / "exports/song.wav").values.at(0), c.first) << c.what;
  }
}

TEST(PlixToWavProgram, OutputThatCannotBeWrittenLeavesNothing) {
  // The sample is missing: its warning would show that the refusal came
  // only after the samples were loaded.
  SongFolder folder(0, 2000, "./samples/missing.wav");
  // A folder with the name of an output file. It is kept empty so that the last check can tell
  // whether a temporary file was left inside it.
  std::filesystem::create_directory(folder.dir / "taken.wav");
  const std::vector<std::string> before = folder.dir.names();
  const struct {
    std::string output;
    std::string message;
  } cases[] = {
      {"no/such/folder/out.wav",
       "Output cannot be created: no/such/folder/out.wav: No such file or directory\n"},
      {"taken.wav", "Output is a folder: taken.wav\n"},
      {"taken.wav/", "Output is a folder: taken.wav/\n"},
      {".", "Output is a folder: .\n"},
  };
  for (const auto& c : cases) {
    const test::RunResult r = test::runProgram(folder.path(), {"song.plix", c.output});
    EXPECT_EQ(r.status, 1) << c.output;
    // The whole of standard error is compared, so a warning about the missing sample ahead of the
    // refusal would fail here.
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder.dir.names(), before);
  // The listing above does not look into subfolders, so the inside of taken.wav is checked
  // separately.
  EXPECT_TRUE(std::filesystem::is_empty(folder.dir / "taken.wav"));
}

TEST(PlixToWavProgram, SongIsNeverItsOwnOutput) {
  SongFolder folder;
  // A song in exports/ named as its bounce would be.
  std::filesystem::create_directory(folder.dir / "exports");
  // The default output name is the song's name with .wav, in exports. For exports/tune.wav that is
  // the input itself, although no output was named.
  std::filesystem::copy_file(folder.dir / "song.plix", folder.dir / "exports/tune.wav");
  const std::string before = test::slurp(folder.dir / "song.plix");
  // The second pair spells one file in two ways, so comparing the names as text would not be
  // enough to refuse it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"exports/tune.wav"},
        std::vector<std::string>{"song.plix", "./song.plix"}}) {
    const test::RunResult r = test::runProgram(folder.path(), args);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_NE(r.err.find("it is the song file itself"), std::string::npos) << r.err;
  }
  // The message alone would not show that the song was refused before its file was replaced, so
  // the contents are compared too.
  EXPECT_EQ(test::slurp(folder.dir / "song.plix"), before);
  EXPECT_EQ(test::slurp(folder.dir / "exports/tune.wav"), before);
}

TEST(PlixToWavProgram, TooLongIsRefusedBeforeRendering) {
  // bpm 1: 15 s steps, 4 minutes a pattern.
  const struct {
    const char* what;
    // With 240 s a pattern, 401 patterns are 96240 s and 400 passes of one pattern 96000 s, both
    // 26.7 hours. 105 patterns are 25200 s, under the 24 hours, but 25200 * 44100 * 4 = 4445280000
    // bytes, over the WAV limit.
    int32_t lastPattern;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"over 24 hours",
       400,
       {},
       "The song is too long to render: 26.7 hours of audio, more than 24.\n"},
      {"over 24 hours by passes",
       0,
       {"--loops", "400"},
       "The song is too long to render: 26.7 hours of audio, more than 24.\n"},
      {"over the WAV limit",
       104,
       {"--tail", "0"},
       "The song is too long for a WAV file: 4445280000 bytes of sound, more than the 4294963199 "
       "a WAV file can hold.\n"},
  };
  for (const auto& c : cases) {
    SongFolder folder(c.lastPattern, 1);
    std::vector<std::string> args = c.options;
    args.push_back("song.plix");
    const test::RunResult r = test::runProgram(folder.path(), args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, c.message) << c.what;
    // No exports folder either: the length is refused before the place for the output is made.
    EXPECT_EQ(folder.dir.names(), (std::vector<std::string>{"samples", "song.plix"})) << c.what;
  }
}

TEST(PlixToWavProgram, OtherVersionWarnsAndRenders) {
  SongFolder folder;
  std::string bytes = test::slurp(folder.dir / "song.plix");
  // The first byte of the file holds the song's version; the rest stays as saved, so the song can
  // still be read.
  bytes[0] = 19;
  std::ofstream(folder.dir / "song.plix", std::ios::binary) << bytes;
  const test::RunResult r = test::runProgram(folder.path(), {"song.plix"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, VERSION_WARNING);
  EXPECT_TRUE(test::readWav(folder.dir / "exports/song.wav").read);
}

// The shell line starts the render in the background and polls until its temporary file shows in
// exports, or until the process is gone, so that a program that fails early cannot hang the test.
// 64000 passes of 0.112 s are 7168 s of sound.
TEST(PlixToWavProgram, EndedWhileRenderingLeavesNothing) {
  SongFolder folder;
  const std::vector<std::string> before = folder.dir.names();
  // Two hours of sound: far longer than the wait for its temporary file.
  const std::string run = "cd " + test::shellQuote(folder.path()) + " && { " +
                          test::plixtowavCommand() + " --loops 64000 song.plix & pid=$!; " +
                          "until ls -A exports 2>/dev/null | grep -q '^[.]song[.]wav[.]' || "
                          "! kill -0 $pid "
                          "2>/dev/null; do sleep 0.02; done; " +
                          "kill -TERM $pid; wait $pid; echo $? > status; }";
  // The last command of the line is the echo, so this 0 says that the line ran; the program's own
  // status is in the file it wrote.
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(test::slurp(folder.dir / "status"), std::to_string(128 + SIGTERM) + "\n");
  std::filesystem::remove(folder.dir / "status");
  EXPECT_TRUE(std::filesystem::is_empty(folder.dir / "exports"));
  // The exports folder made for the run stays behind, empty. It is removed here so that the
  // listing can be compared with the one taken before.
  std::filesystem::remove(folder.dir / "exports");
  EXPECT_EQ(folder.dir.names(), before);
}

// Runs a shell line in `folder`; returns its exit status.
int shell(const std::string& folder, const std::string& line) {
  const std::string run = "cd " + test::shellQuote(folder) + " && " + line;
  const int status = std::system(run.c_str());
  // A line ended by a signal gives 128 plus the signal's number, as a shell reports it, so it
  // cannot be mistaken for the program's own status of 0 or 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PlixToWavOutputs, PipedBytesAreTheFileRender) {
  // Without a tail the ring-out decides the length, which a pipe needs first.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--tail", "0.25"}}) {
    // Two patterns, so that the render goes on past the end of the first one.
    SongFolder folder(1);
    std::string args;
    for (const std::string& o : options) args += " " + o;
    const std::string program = test::plixtowavCommand() + args;
    ASSERT_EQ(shell(folder.path(), program + " song.plix file.wav >/dev/null"), 0);
    // The pipe into cat makes standard output a real pipe, which cannot be sought in; sent
    // straight to a file it would be seekable. The status is that of cat, so a failure of the
    // program shows in the comparisons below.
    ASSERT_EQ(shell(folder.path(), program + " song.plix - 2>said | cat > piped.wav"), 0);
    const std::string file = test::slurp(folder.dir / "file.wav");
    // The header is 44 bytes, so this makes sure that there is sound to compare and not two empty
    // renders.
    EXPECT_GT(file.size(), 44u);
    // The piped header is written before the first frame, from a length worked out ahead; equal
    // bytes show that this length matched what was rendered.
    EXPECT_EQ(test::slurp(folder.dir / "piped.wav"), file) << args;
    EXPECT_EQ(test::slurp(folder.dir / "said").rfind("Finished writing WAV file '-'", 0), 0u)
        << "messages go to standard error";
  }
}

TEST(PlixToWavOutputs, PipeDeviceAndLinkAreWrittenAsTheyAre) {
  SongFolder folder;
  ASSERT_EQ(shell(folder.path(), test::plixtowavCommand() + " song.plix file.wav"), 0);
  const std::string file = test::slurp(folder.dir / "file.wav");

  ASSERT_EQ(::mkfifo((folder.dir / "pipe").c_str(), 0644), 0);
  // The reader in the background may open the pipe after plixtowav looks
  // for one (then refused at once, leaving nothing): tried until the reader
  // is there, and the reader itself bounded in time.
  ASSERT_EQ(
      shell(folder.path(), "{ timeout 60 cat pipe > got.wav & } && for i in $(seq 1000); do " +
                               test::plixtowavCommand() +
                               " song.plix pipe 2>/dev/null && break; sleep 0.01; done; "
                               "wait $!"),
      0);
  // The line above ended by waiting for the reader, so got.wav is complete here and a reader
  // stopped by its time limit has already failed the test.
  EXPECT_EQ(test::slurp(folder.dir / "got.wav"), file);
  // A regular output is renamed into place; done to a pipe, that would have left an ordinary file
  // under its name.
  EXPECT_TRUE(std::filesystem::is_fifo(folder.dir / "pipe"));

  // Nobody reading: refused at once instead of waiting for ever.
  const test::RunResult lonely = test::runProgram(folder.path(), {"song.plix", "pipe"});
  EXPECT_EQ(lonely.status, 1);
  EXPECT_EQ(lonely.err, "Output is a named pipe that nobody reads: pipe\n");

  std::filesystem::create_directory(folder.dir / "synced");
  std::ofstream(folder.dir / "synced/tune.wav") << "old";
  // The link's target is relative and is resolved from the folder of the link, not from that of
  // the file it leads to.
  std::filesystem::create_symlink("synced/tune.wav", folder.dir / "tune.wav");
  ASSERT_EQ(test::runProgram(folder.path(), {"song.plix", "tune.wav"}).status, 0);
  // Both halves matter: the link must survive, and the old contents of the file it leads to must
  // be replaced by the render.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.dir / "tune.wav"));
  EXPECT_EQ(test::slurp(folder.dir / "synced/tune.wav"), file);

  // A private copy of /dev/null, where this test may make one.
  if (::mknod((folder.dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const test::RunResult r = test::runProgram(folder.path(), {"song.plix", "null"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_character_file(folder.dir / "null"));
  }
  // And of /dev/full, which no write fits on: one full stop, not two.
  if (::mknod((folder.dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    const test::RunResult r = test::runProgram(folder.path(), {"song.plix", "full"});
    EXPECT_EQ(r.status, 1);
    // The device is written as a stream, so the 44 header bytes are the first write and the one
    // that fails. writeWavFile strips full stops from the end of the reason, and the caller adds
    // the one seen here.
    EXPECT_EQ(r.err, "Error while writing WAV file 'full': write: No space left on device.\n");
    EXPECT_TRUE(std::filesystem::is_character_file(folder.dir / "full"));
  }
}

// Started with standard input, output or error closed (as some launchers and
// cron lines do), the program must not hand their numbers to its files: the
// warnings printed while samples load would be written into the output.
TEST(PlixToWavOutputs, ClosedStandardStreamsNeverReachTheOutput) {
  testing::ScratchDir dir;
  testing::writeWav(dir / "samples/a.wav", 2, 44100, 16,
                    testing::stereoBytes(testing::Frames(600, {20000, -20000})));
  Song song = test::makeSong({"./samples/gone.wav", "./samples/a.wav"}, 2, 0, 2000);
  // The channel with the good sample plays, while the missing one still causes a warning as the
  // samples load.
  test::setStep(song.channels[1], 0, Note);
  test::saveSong(dir / "song.plix", song);
  const std::string program = test::plixtowavCommand() + " song.plix";
  for (const char* format : {"wav", "flac", "mp3"}) {
    const std::string ext = format;
    // The reference is made with all three standard streams open; the name's ending picks the
    // format.
    ASSERT_EQ(shell(dir.path(), program + " ref." + ext + " >/dev/null 2>&1"), 0) << format;
    const std::string reference = test::slurp(dir / ("ref." + ext));
    ASSERT_GT(reference.size(), 44u) << format;
    // The system gives a newly opened file the lowest free descriptor. With 2 closed, an output
    // file could become descriptor 2 and take in whatever is printed to standard error.
    for (const char* closed : {"0<&-", "1>&-", "2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
      const std::string what = ext + " with " + closed;
      const std::string out = "out." + ext;
      EXPECT_EQ(shell(dir.path(), "{ " + program + " " + out + "; } " + closed), 0) << what;
      const std::string written = test::slurp(dir / out);
      EXPECT_EQ(written.find("WARNING"), std::string::npos) << what;
      // MP3 carries no text of its own that differs from run to run either.
      EXPECT_TRUE(written == reference)
          << what << ": " << written.size() << " bytes, not " << reference.size();
      // Removed so that a run that writes nothing cannot pass on the bytes of the run before it.
      std::filesystem::remove(dir / out);
    }
  }
}

TEST(PlixToWavOutputs, LeftoversOfAKilledRunAreRemoved) {
  SongFolder folder;
  std::filesystem::create_directory(folder.dir / "exports");
  std::ofstream(folder.dir / "exports/.song.wav.Ab12Cd") << "half a render";
  // It has the same shape, a dot, a name and six characters, but belongs to another output, so the
  // cleanup must match the name of its own output.
  std::ofstream(folder.dir / "exports/.notes.txt.Ab12Cd") << "someone else's";
  ASSERT_EQ(test::runProgram(folder.path(), {"song.plix"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.dir / "exports/.song.wav.Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(folder.dir / "exports/.notes.txt.Ab12Cd"));
}

TEST(PlixToWavOutputs, ZeroLengthStepsAreCountedAsWork) {
  // 20 000 BPM: steps of 0 ms, a render 0 s long whatever the passes. The
  // processor-time cap ends a run that would take them all.
  SongFolder folder(0, 20000);
  const std::string run =
      "ulimit -t 20; " + test::plixtowavCommand() + " --loops 2147483647 song.plix 2>said";
  // Status 1 is the program's own refusal; a run stopped by the time cap would end by a signal and
  // give a status above 128. The count in the message is 2147483647 * 16 = 34359738352 steps.
  EXPECT_EQ(shell(folder.path(), run), 1);
  EXPECT_EQ(test::slurp(folder.dir / "said"),
            "The song is too long to render: 34359738352 steps, more than 86400000.\n");
  EXPECT_FALSE(std::filesystem::exists(folder.dir / "song.wav"));
}

TEST(PlixToWavProgram, ProgressBarOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  // Four patterns of 16 steps of 500 ms are 32 s.
  SongFolder folder(3, 30);  // half-second steps: half a minute of sound
  // script(1) gives the program a terminal and copies what it shows.
  const std::string command = test::plixtowavCommand() + " song.plix";
  const std::string shown = folder.dir / "shown.txt";
  const std::string run = "cd " + test::shellQuote(folder.path()) + " && script -qec " +
                          test::shellQuote(command) + " /dev/null > " + test::shellQuote(shown);
  // With -e script passes on the status of the command it ran, so 0 means that the render itself
  // succeeded.
  ASSERT_EQ(std::system(run.c_str()), 0);
  const std::string text = test::slurp(shown);
  EXPECT_NE(text.find("%"), std::string::npos) << text;
  EXPECT_NE(text.find(" left"), std::string::npos) << text;
  // Searched for in pieces, since the redrawn bar and both output streams arrive mixed in one
  // text, and a terminal turns a newline into a carriage return and a newline.
  EXPECT_NE(text.find("Finished writing WAV file 'exports/song.wav'"), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvel
