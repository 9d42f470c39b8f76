// The built program, run as a user would: messages, exit statuses, files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "song/song_file.h"
#include "tools/plixtomid/tests/test_support.h"

namespace quorvel {
namespace {

using test::Bytes;

// These texts are compared character for character with what the program prints, so a change of
// wording or spelling there has to be made here too.
const std::string USAGE = "Usage: plixtomid filename.plix [no note off mode]\n";
const std::string CANT_OPEN = "Can't open the .plix file.\n";
const std::string READ_ERROR = "Error occured while reading the .plix file.\n";
const std::string VERSION_WARNING = "WARNING: Versions do not match, possible crach can occur.\n";

std::string readFinished(const std::string& input) {
  return "Read finished, now exporting file \"" + input + "\" to .mid.\n";
}

// Overwrites four bytes of an encoded song in place, lowest byte first: 19 becomes 13 00 00 00 in
// hexadecimal. The vector does not grow, so at + 3 must already lie inside it.
void putInt(Bytes& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<size_t>(i)] =
        static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

TEST(PlixToMidProgram, WrongArgumentCountPrintsUsage) {
  // The counts leave out the program name. One and two arguments are the accepted numbers, so the
  // cases lie on both sides of them.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.plix", "x", "y"}, {"a", "b", "c", "d"}};
  for (const auto& args : cases) {
    const test::RunResult r = test::runPlixToMidProgram(args);
    EXPECT_EQ(r.status, 255) << args.size() << " arguments";
    EXPECT_EQ(r.output, USAGE) << args.size() << " arguments";
  }
}

// Exactly "--help" or "--version" alone answers and succeeds; every other
// argument, option-like or not, is still a song file name.
TEST(PlixToMidProgram, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;  // expected start of the output
  };
  // The refused cases rely on no file called "-h", "--help" or "--version" in the directory the
  // test runs in.
  const Case cases[] = {
      {{"--help"}, 0, USAGE},
      {{"--version"}, 0, std::string("plixtomid (quorvel) ") + QUORVEL_VERSION + "\n"},
      {{"-h"}, 255, CANT_OPEN},
      {{"--help", "x"}, 255, CANT_OPEN},
      {{"--version", "x"}, 255, CANT_OPEN},
  };
  for (const Case& c : cases) {
    const test::RunResult r = test::runPlixToMidProgram(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " (" << c.args.size() << " arguments)";
    // Only the start is compared, which lets the help text go on after the usage line.
    EXPECT_EQ(r.output.substr(0, c.output.size()), c.output)
        << c.args[0] << " (" << c.args.size() << " arguments)";
    // An answered option must not also be tried as a song file name.
    if (c.status == 0) {
      EXPECT_EQ(r.output.find("Can't open"), std::string::npos) << r.output;
    }
  }
  const test::RunResult help = test::runPlixToMidProgram({"--help"});
  EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
}

TEST(PlixToMidProgram, UnopenableSongFile) {
  testing::ScratchDir dir;
  std::filesystem::create_directory(dir / "folder.plix");
  // A directory exists under its name but cannot be read as a song, and it has to give the same
  // message as a missing file.
  for (const std::string& input : {dir / "missing.plix", dir / "folder.plix"}) {
    const test::RunResult r = test::runPlixToMidProgram({input});
    EXPECT_EQ(r.status, 255) << input;
    EXPECT_EQ(r.output, CANT_OPEN) << input;
  }
  // The unchanged listing shows that no output was made for either input.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder.plix"});
}

struct DamagedCase {
  const char* what;
  Bytes bytes;
  // The default suits damage that is found without a version warning; a case that expects more
  // output sets its own.
  std::string output = READ_ERROR;
};

// Each case damages one valid encoded song in a single respect, apart from the last, which
// combines two. The patched offsets are 0 for the version, 4 for the last pattern, 8 for the
// tempo, 16 for the channel count and 20 for the sample count, all inside the 24-byte header.
TEST(PlixToMidProgram, DamagedSongFileIsRefused) {
  Song one = test::makeSong(1, 1);
  const Bytes good = encodeSong(one);
  Bytes noChannelsLeft = good;
  // Cuts at 171 bytes. The song has to encode to more than that, because resize would otherwise
  // append zeros instead of cutting.
  noChannelsLeft.resize(24 + 19 + 28 + 100);  // ends inside the step cells
  Bytes hugeChannelCount = good;
  // One above the limit, the smallest count that has to be refused.
  putInt(hugeChannelCount, 16, MAX_CHANNELS + 1);
  Bytes negativePatterns = good;
  putInt(negativePatterns, 4, -1);
  Bytes hugePatterns = good;
  // The largest 32-bit value: adding one to get the number of patterns would overflow, and the
  // file holds nowhere near that many steps.
  putInt(hugePatterns, 4, 0x7FFFFFFF);
  Bytes zeroTempo = good;
  putInt(zeroTempo, 8, 0);
  Bytes hugeSampleCount = good;
  putInt(hugeSampleCount, 20, 0x7FFFFFFF);
  // Starts from the shortened bytes, so the run has to print the version warning first and the
  // read error after it.
  Bytes oldVersionCutShort = noChannelsLeft;
  putInt(oldVersionCutShort, 0, 19);
  const DamagedCase cases[] = {
      {"empty file", {}},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 23)},
      {"ends inside a channel record", noChannelsLeft},
      {"more channels than a song can have", hugeChannelCount},
      {"negative last pattern", negativePatterns},
      {"enormous last pattern", hugePatterns},
      {"tempo 0", zeroTempo},
      {"enormous sample count", hugeSampleCount},
      {"other version, cut short", oldVersionCutShort, VERSION_WARNING + READ_ERROR},
  };
  for (const DamagedCase& c : cases) {
    // A new directory for each case keeps one case's leftovers out of the next one's listing.
    testing::ScratchDir dir;
    testing::writeBytes(dir / "song.plix", c.bytes);
    const test::RunResult r = test::runPlixToMidProgram({dir / "song.plix"});
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.output, c.output) << c.what;
    // A refused song must leave neither an output nor a temporary file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"song.plix"}) << c.what;
  }
}

TEST(PlixToMidProgram, ConvertsAndReportsTheOutputName) {
  testing::ScratchDir dir;
  Song song = test::makeSong(2);
  test::setStep(song.channels[1], 3, Note);
  testing::writeBytes(dir / "song.plix", encodeSong(song));
  const test::RunResult r = test::runPlixToMidProgram({dir / "song.plix"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, readFinished(dir / "song.plix") + "Finished exporting MIDI file '" +
                          dir / "song.mid" + "'.\n");
  // The vectors are compared in order, so the names are listed alphabetically. A temporary file
  // left behind would show up as a third entry.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.mid", "song.plix"}));
}

// The output lands beside the input whatever the current directory is, and a
// relative name stays relative in the messages.
TEST(PlixToMidProgram, RelativeInputNamesTheOutputBesideIt) {
  testing::ScratchDir dir;
  // The dot in the directory name matters: a search for the extension over the whole path would
  // cut at "dir" and give "dir.mid".
  std::filesystem::create_directory(dir / "dir.v2");
  testing::writeBytes(dir / "dir.v2/song", encodeSong(test::makeSong(1)));
  // The command runs after the cd, so it must name the program in a way that works from any
  // directory.
  const test::RunResult r = test::runCommand("cd " + test::shellQuote(dir / "") + " && " +
                                             test::plixtomidCommand() + " dir.v2/song");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output,
            readFinished("dir.v2/song") + "Finished exporting MIDI file 'dir.v2/song.mid'.\n");
  // The listing covers the top level only. It shows that nothing landed in the current directory,
  // and the file inside dir.v2 needs the separate check below.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"dir.v2"});
  EXPECT_TRUE(std::filesystem::exists(dir / "dir.v2/song.mid"));
}

TEST(PlixToMidProgram, OtherVersionWarnsAndGoesOn) {
  testing::ScratchDir dir;
  Bytes bytes = encodeSong(test::makeSong(1));
  // Any version other than the current one would do; the rest of the file stays valid, so the
  // conversion can finish after the warning.
  putInt(bytes, 0, 19);
  testing::writeBytes(dir / "old.plix", bytes);
  const test::RunResult r = test::runPlixToMidProgram({dir / "old.plix"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, VERSION_WARNING + readFinished(dir / "old.plix") +
                          "Finished exporting MIDI file '" + dir / "old.mid" + "'.\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "old.mid"));
}

TEST(PlixToMidProgram, AnySecondArgumentSwitchesOnNoNoteOffMode) {
  // The values include "0", "no" and an empty string because the argument's presence decides, not
  // its content.
  for (const std::string second : {"x", "0", "", "no"}) {
    testing::ScratchDir dir;
    Song song = test::makeSong(1);
    test::setStep(song.channels[0], 1, Note);
    testing::writeBytes(dir / "s.plix", encodeSong(song));
    const test::RunResult r = test::runPlixToMidProgram({dir / "s.plix", second});
    EXPECT_EQ(r.status, 0) << "'" << second << "'";
    const Bytes midi = testing::readBytes(dir / "s.mid");
    // Pan 63 at tick 0, then at tick 1 a note-off with velocity 64 and, with delta 0, the note-on
    // with velocity 127. Without the mode the four note-off bytes would be missing.
    const Bytes track1Events = {0x00, 0xB1, 0x0A, 0x3F, 0x01, 0x81,
                                0x30, 0x40, 0x00, 0x91, 0x30, 0x7F};
    // Guards the iterator arithmetic below, which would step before the start of a shorter file.
    ASSERT_GE(midi.size(), 16u) << "'" << second << "'";
    // The last 16 bytes are the 12 event bytes and the 4 of the end-of-track event, which is left
    // out of the comparison.
    EXPECT_EQ(Bytes(midi.end() - 16, midi.end() - 4), track1Events) << "'" << second << "'";
  }
}

// The finished file cannot take the output name: reported, exit status 0, and
// no temporary file left behind.
TEST(PlixToMidProgram, UnwritableOutputIsReported) {
  testing::ScratchDir dir;
  testing::writeBytes(dir / "song.plix", encodeSong(test::makeSong(1)));
  // A directory under the output name cannot be replaced by a file, so the export fails at its
  // last step, after the song was read successfully.
  std::filesystem::create_directory(dir / "song.mid");
  const test::RunResult r = test::runPlixToMidProgram({dir / "song.plix"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, readFinished(dir / "song.plix") + "Error while writing MIDI file '" +
                          dir / "song.mid" + "'.\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.mid", "song.plix"}));
}

// The output as the user made it: a link stays a link (and one that leads
// to the song is refused), a named pipe is written into, and what a killed
// export left beside the file is removed.
TEST(PlixToMidProgram, OutputsAreWrittenAsTheyAre) {
  testing::ScratchDir dir;
  testing::writeBytes(dir / "song.plix", encodeSong(test::makeSong(1)));
  // The leftover has the form of a temporary name for song.mid: a dot, the output name, another
  // dot and six characters. Its content does not matter.
  testing::writeBytes(dir / ".song.mid.Ab12Cd", {1, 2, 3});
  ASSERT_EQ(test::runPlixToMidProgram({dir / "song.plix"}).status, 0);
  // This plain conversion is the reference that the link and the pipe below have to reproduce byte
  // for byte.
  const Bytes midi = testing::readBytes(dir / "song.mid");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.mid", "song.plix"}));

  std::filesystem::remove(dir / "song.mid");
  std::filesystem::create_directory(dir / "synced");
  // The target is relative to the link's directory and does not exist yet, so the converter has to
  // create the file behind the link.
  std::filesystem::create_symlink("synced/tune.mid", dir / "song.mid");
  ASSERT_EQ(test::runPlixToMidProgram({dir / "song.plix"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "song.mid"));
  EXPECT_EQ(testing::readBytes(dir / "synced/tune.mid"), midi);

  std::filesystem::remove(dir / "song.mid");
  ASSERT_EQ(::mkfifo((dir / "song.mid").c_str(), 0644), 0);
  // The reader in the background may open the pipe after the converter
  // looks for one (then refused at once, leaving nothing): tried until the
  // reader is there, and the reader itself bounded in time.
  const test::RunResult piped = test::runCommand(
      "cd " + test::shellQuote(dir / "") + " && { timeout 60 cat song.mid > got & } && " +
      "for i in $(seq 1000); do case $(" + test::plixtomidCommand() +
      " song.plix) in *Finished*) break;; esac; sleep 0.01; done; wait $!");
  // The status is that of the background reader, which wait returns: 0 when cat reached the end of
  // the pipe, not when it ran out of time. The converter's own success is judged by the word
  // "Finished" in its output.
  EXPECT_EQ(piped.status, 0);
  // Equality also shows that the refused attempts put no bytes into the pipe.
  EXPECT_EQ(testing::readBytes(dir / "got"), midi);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "song.mid"));

  std::filesystem::remove(dir / "song.mid");
  std::filesystem::create_symlink("song.plix", dir / "song.mid");
  // Read before the run, since a write through the link would change the song itself.
  const Bytes song = testing::readBytes(dir / "song.plix");
  const test::RunResult r = test::runPlixToMidProgram({dir / "song.plix"});
  EXPECT_EQ(r.output, readFinished(dir / "song.plix") + "Error while writing MIDI file '" +
                          dir / "song.mid" + "'.\n");
  EXPECT_EQ(testing::readBytes(dir / "song.plix"), song);
}

// A song file that already carries the extension "mid" would be overwritten by
// its own conversion.
TEST(PlixToMidProgram, NeverOverwritesItsInput) {
  testing::ScratchDir dir;
  const Bytes bytes = encodeSong(test::makeSong(1));
  testing::writeBytes(dir / "song.mid", bytes);
  const test::RunResult r = test::runPlixToMidProgram({dir / "song.mid"});
  // The exit status stays 0 although nothing was exported; only the message reports the failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, readFinished(dir / "song.mid") + "Error while writing MIDI file '" +
                          dir / "song.mid" + "'.\n");
  EXPECT_EQ(testing::readBytes(dir / "song.mid"), bytes);
}

// An independent reader must accept the file and find the events we mean.
TEST(PlixToMidProgram, MidicsvReadsTheFileBack) {
  if (access("/usr/bin/midicsv", X_OK) != 0)
    GTEST_SKIP() << "midicsv is not installed (Debian package midicsv)";
  testing::ScratchDir dir;
  // Seventeen channels are the fewest that make the MIDI channel wrap back to its first value. At
  // 90 BPM the tempo is 60000000 / 2880 = 20833, times 32 = 666656, where a plain division by 90
  // would give 666666.
  Song song = test::makeSong(17, 1, 90);
  song.channels[0].volume = 100;
  // Left 200 is halved to pan 100, and volume 100 passes unchanged as the velocity, so both appear
  // as 100 in the expected lines.
  song.channels[0].left = 200;
  test::setStep(song.channels[0], 0, Note);
  test::setStep(song.channels[0], 3, NoteOff);
  test::setStep(song.channels[0], 18, NoteReverseOffset);
  test::setStep(song.channels[1], 31, NoteOffset);
  test::setStep(song.channels[16], 5, NoteReverse);
  test::setStep(song.channels[16], 6, NoteOff);
  testing::writeBytes(dir / "song.plix", encodeSong(song));

  struct ModeCase {
    std::vector<std::string> args;
    std::vector<std::string> channel0;  // midicsv lines of track 2
  };
  // midicsv counts tracks from 1, so song channel 0 is track 2, behind the tempo track. The second
  // mode puts a note-off before each note-on at the same tick, even before the first note; the
  // stop at step 3 stays a single note-off.
  const ModeCase modes[] = {
      {{dir / "song.plix"},
       {"2, 0, Start_track", "2, 0, Control_c, 1, 10, 100", "2, 0, Note_on_c, 1, 48, 100",
        "2, 3, Note_off_c, 1, 48, 64", "2, 18, Note_on_c, 1, 48, 100", "2, 18, End_track"}},
      {{dir / "song.plix", "1"},
       {"2, 0, Start_track", "2, 0, Control_c, 1, 10, 100", "2, 0, Note_off_c, 1, 48, 64",
        "2, 0, Note_on_c, 1, 48, 100", "2, 3, Note_off_c, 1, 48, 64",
        "2, 18, Note_off_c, 1, 48, 64", "2, 18, Note_on_c, 1, 48, 100", "2, 18, End_track"}},
  };
  for (const ModeCase& mode : modes) {
    ASSERT_EQ(test::runPlixToMidProgram(mode.args).status, 0);
    // Error output is merged in so that a complaint from midicsv ends up among the lines and fails
    // the check on their first character.
    const test::RunResult csv =
        test::runCommand("/usr/bin/midicsv " + test::shellQuote(dir / "song.mid") + " 2>&1");
    ASSERT_EQ(csv.status, 0) << csv.output;
    std::vector<std::string> lines;
    std::istringstream in(csv.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u) << csv.output;
    // Every line is a record ("track, time, type, ..."); complaints would not be.
    for (const std::string& line : lines)
      EXPECT_TRUE(!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) << line;
    // Format 1, 18 tracks (the tempo and 17 channels) and 4 ticks per quarter note.
    EXPECT_EQ(lines.front(), "0, 0, Header, 1, 18, 4");
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
        (std::vector<std::string>{"1, 0, Start_track", "1, 0, Tempo, 666656", "1, 0, End_track"}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4,
                                       lines.begin() + 4 + static_cast<long>(mode.channel0.size())),
              mode.channel0)
        << csv.output;
    // Channel 1 plays on MIDI channel 2, the seventeenth channel wraps to MIDI channel 1.
    EXPECT_NE(csv.output.find("3, 31, Note_on_c, 2, 48, 127\n"), std::string::npos) << csv.output;
    // The text spans two neighbouring lines, so nothing may come between the note and its stop. It
    // fits both modes, because the extra note-off comes before the note-on.
    EXPECT_NE(csv.output.find("18, 5, Note_on_c, 1, 48, 127\n18, 6, Note_off_c, 1, 48, 64\n"),
              std::string::npos)
        << csv.output;
    // midicsv stops quietly at a missing track: every one must be there.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find(", End_track") != std::string::npos; }),
              18);
    EXPECT_EQ(lines.back(), "0, 0, End_of_file");
  }
}

}  // namespace
}  // namespace quorvel
