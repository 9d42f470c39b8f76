// The filename keyboard, saving and loading songs, the new song, and adding
// channels from the sample browser, on a started App in a temporary run folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/memory.h"
#include "song/song_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Drives the filename keyboard, song saving and loading, the new-song command and the sample
// browser on a running App, then checks both its fields and the files under saves/ and samples/.
// The helpers set the flags a dialog would have set and call the commands directly, so no input
// events are needed. buildSong makes the song that most save and load tests start from, and
// encodeSong's bytes serve as the equality test for whole songs. Two parameterised tables cover
// loads that fail and loads limited by memory. Paths are relative, so the tests need the fixture's
// run folder as working directory.
class DialogsTest : public test::AppFixture {
 protected:
  // keyboardClick takes its position from app->pointer, so the pointer has to be set before the
  // call.
  void keyAt(int x, int y) {
    app->pointer.x = x;
    app->pointer.y = y;
    keyboardClick(*app);
  }
  // Centre of key k of the keyboard alphabet.
  void typeKey(int k) {
    // The 40 keys stand in rows of 19, 11 and 10, starting at y 35, 51 and 67. Key 19 ('t') gives
    // column 0 and top 51, so the click lands at (17, 57); key 39 ('9') gives column 9 and top 67,
    // so (161, 73).
    const int column = k >= 30 ? k - 30 : k >= 19 ? k - 19 : k;
    const int top = k >= 30 ? 67 : k >= 19 ? 51 : 35;
    keyAt(17 + 16 * column, top + 6);
  }
  // The frame count matters only when the file does not exist yet: an existing WAV is kept, so a
  // later call with the default 100 does not shorten it.
  void addWavChannel(const std::string& entry, int frames = 100) {
    if (!fs::exists("samples/" + entry)) test::writeWav("samples/" + entry, frames);
    // Opened by hand so that a test finding the flag false afterwards knows the command closed the
    // browser.
    app->lines.sampleBrowser = true;
    addChannelFromFile(*app, entry);
  }
  // Opened in binary so the bytes can be compared one by one with encodeSong. A file that cannot
  // be opened gives an empty string, not an error.
  std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Both the keyboard flag and the menu mode are set because the save tests check that a finished
  // save resets the two of them.
  void openKeyboard() {
    app->screens.filenameKeyboard = true;
    app->screens.mode = ScreenMode::Menu;
  }
  // A song with two channels on two samples, a muted channel, notes and
  // offsets in two patterns, at 97 BPM.
  void buildSong() {
    // Three channels on two samples: the third call names kick.wav again and shares its bank
    // entry. The frame counts give lengths of 300 * 4 = 1200 and 901 * 4 = 3604 bytes, which the
    // load test looks for.
    addWavChannel("kick.wav", 300);
    addWavChannel("snare.wav", 901);
    addWavChannel("kick.wav");
    // Grown before any step is written, since pattern 1 has to exist for the write further down.
    app->song.growLastPattern();
    app->song.bpm = 97;
    app->song.linesPerBeat = 3;
    app->song.channels[1].changeLeft(40);
    app->song.channels[2].mute();
    app->editing.offsetPercent = 50;
    app->editor.writeStep(1, 4, Offset);
    // writeStep is given a channel and a step but no pattern, so the current pattern is switched
    // for this one write and put back to 0 afterwards.
    app->transport.currentPattern = 1;
    app->editor.writeStep(0, 15, NoteReverse);
    app->transport.currentPattern = 0;
  }
};

TEST_F(DialogsTest, TypingBackspaceClearAndTheLastLoadedName) {
  openKeyboard();
  // A started App already has a song name (saving without setting one writes mysong.plix), so
  // typing has to begin from a cleared name.
  app->song.songName.clear();
  typeKey(0);
  typeKey(1);
  EXPECT_EQ(app->song.songName, "ab");
  keyAt(188, 51);  // backspace, top-left corner
  EXPECT_EQ(app->song.songName, "a");
  keyAt(311, 64);  // clear, bottom-right corner
  EXPECT_EQ(app->song.songName, "");
  // Removing from an empty name must leave it empty rather than run below zero length.
  keyAt(188, 58);  // backspace on an empty name
  EXPECT_EQ(app->song.songName, "");

  // Nothing loaded yet: the label region is empty.
  keyAt(14, 110);
  EXPECT_EQ(app->song.songName, "");
  app->song.lastLoadedName = "abc";
  app->song.loadedOnce = true;  // "Last loaded file: abc": 21 characters, x 12 to 150
  keyAt(150, 121);
  EXPECT_EQ(app->song.songName, "abc");
  // A name different from the label makes a wrong copy visible: x 150 still hits the label, x 151
  // is one pixel past it.
  app->song.songName = "x";
  keyAt(151, 115);
  EXPECT_EQ(app->song.songName, "x");
  // A song loaded from ".plix" has an empty name but a label: the label copies it.
  app->song.lastLoadedName = "";
  app->song.loadedOnce = true;
  keyAt(129, 108);
  // The name was still "x" before this click, so an empty name proves that the empty label was
  // copied and the click was not ignored.
  EXPECT_EQ(app->song.songName, "");
}

TEST_F(DialogsTest, EveryKeyTypesItsCharacterAndGapsTypeNothing) {
  openKeyboard();
  app->song.songName.clear();
  // Typing keys 0 to 39 in order ties each position of the layout to its character, the space at
  // key 29 included.
  for (int k = 0; k < 40; ++k) typeKey(k);
  EXPECT_EQ(app->song.songName, "abcdefghijklmnopqrstuvwxyz-_. 0123456789");
  app->song.songName.clear();
  // Key edges: 'a' at (12, 35) and (23, 48); the gaps between keys and rows.
  const struct {
    // Keys are 12 pixels wide on a 16-pixel pitch and 14 high, edges included. Key 29, the space,
    // therefore covers x 172 to 183 and y 51 to 64, and (183, 64) is its last pixel; (168, 70) is
    // one pixel right of '9'.
    int x, y;
    const char* name;
  } cases[] = {{12, 35, "a"}, {23, 48, "a"},  {24, 40, ""},  {27, 40, ""},   {28, 40, "b"},
               {20, 49, ""},  {20, 50, ""},   {20, 51, "t"}, {183, 64, " "}, {167, 80, "9"},
               {168, 70, ""}, {311, 48, "s"}, {312, 40, ""}};
  for (const auto& c : cases) {
    // Cleared for each case so that an empty result means this click typed nothing.
    app->song.songName.clear();
    keyAt(c.x, c.y);
    EXPECT_EQ(app->song.songName, c.name) << c.x << "," << c.y;
  }
}

TEST_F(DialogsTest, SavingWritesTheSongAndListsIt) {
  buildSong();
  openKeyboard();
  app->song.songName = "first";
  saveSong(*app);
  EXPECT_EQ(app->status.text, "\"saves/first.plix\" saved.");
  EXPECT_FALSE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::None);
  // Encoded after the save: the file must hold exactly the bytes of the song as it now stands,
  // with nothing added before or behind.
  const std::vector<uint8_t> expected = encodeSong(app->song);
  EXPECT_EQ(readFile("saves/first.plix"), std::string(expected.begin(), expected.end()));
  // The whole list is compared, so the save must have listed the folder again and found just the
  // new file.
  EXPECT_EQ(app->browsers.songEntries, std::vector<std::string>{"first.plix"});
}

TEST_F(DialogsTest, AMissingSongsFolderIsCreated) {
  // Removes the folder the fixture provides, so the save has to create it before it can write. The
  // default name is used here.
  fs::remove_all("saves");
  addWavChannel("kick.wav");
  openKeyboard();
  saveSong(*app);
  EXPECT_EQ(app->status.text, "\"saves/mysong.plix\" saved.");
  EXPECT_TRUE(fs::is_regular_file("saves/mysong.plix"));
}

TEST_F(DialogsTest, OverwriteIsAskedFirstThenConfirmedOrDenied) {
  addWavChannel("kick.wav");
  folder->writeFile("saves/mysong.plix", "old");
  // Denying comes first because it leaves the old file in place. Each pass restores the file, the
  // keyboard and an empty status, so the second does not depend on what the first left behind.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirm" : "deny");
    folder->writeFile("saves/mysong.plix", "old");
    openKeyboard();
    app->status.text.clear();
    saveSong(*app);
    // The first call writes nothing and moves to Asked; the keyboard and menu stay open and no
    // status is set while the question stands.
    EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::Asked);
    EXPECT_TRUE(app->screens.filenameKeyboard);
    EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
    EXPECT_EQ(app->status.text, "");
    EXPECT_EQ(readFile("saves/mysong.plix"), "old");
    if (confirm) {
      // The same command, called while the question is in the Asked state, is the confirmation and
      // replaces the old bytes.
      saveSong(*app);
      EXPECT_EQ(app->status.text, "\"saves/mysong.plix\" saved.");
      const std::vector<uint8_t> bytes = encodeSong(app->song);
      EXPECT_EQ(readFile("saves/mysong.plix"), std::string(bytes.begin(), bytes.end()));
      EXPECT_FALSE(app->screens.filenameKeyboard);
    } else {
      app->lines.overwrite = OpenLines::Overwrite::None;  // what X does
      EXPECT_EQ(readFile("saves/mysong.plix"), "old");
    }
    EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::None);
  }
}

TEST_F(DialogsTest, AFailedWriteReportsAndKeepsWhatIsInTheWay) {
  addWavChannel("kick.wav");
  struct Case {
    std::string name;
    bool directoryInTheWay;
  };
  // A folder named taken.plix counts as an existing file, so the overwrite question comes first
  // and the write fails after it is confirmed. The 300-letter name exceeds the usual 255-byte
  // limit for a file name, and its one call goes straight to the failure.
  const Case cases[] = {{"taken", true}, {std::string(300, 'a'), false}};
  for (const Case& c : cases) {
    if (c.directoryInTheWay) fs::create_directory("saves/" + c.name + ".plix");
    openKeyboard();
    app->song.songName = c.name;
    saveSong(*app);
    if (c.directoryInTheWay) saveSong(*app);  // confirm the overwrite question
    // The failure text gives the bare file name, while the success text includes the saves/
    // folder. A failed save still closes the keyboard and returns to the grid.
    EXPECT_EQ(app->status.text, "Error occured while saving \"" + c.name + ".plix\"");
    EXPECT_FALSE(app->screens.filenameKeyboard);
    EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
    EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::None);
    if (c.directoryInTheWay) {
      EXPECT_TRUE(fs::is_directory("saves/" + c.name + ".plix"));
    }
  }
  EXPECT_TRUE(app->browsers.songEntries.empty());  // listed again only after a save
}

TEST_F(DialogsTest, DotNamesStayInTheSongsFolder) {
  addWavChannel("kick.wav");
  // The extension is appended to whatever was typed, so ".." becomes the ordinary file name
  // "...plix" and an empty name becomes ".plix". "../x" has to stay last, because the status
  // checked below is the one it leaves.
  for (const char* name : {"..", "", ". .", "../x"}) {
    openKeyboard();
    app->song.songName = name;
    saveSong(*app);
  }
  EXPECT_TRUE(fs::is_regular_file("saves/...plix"));
  EXPECT_TRUE(fs::is_regular_file("saves/.plix"));
  EXPECT_TRUE(fs::is_regular_file("saves/. ..plix"));
  // A name with a slash cannot be typed; given one anyway, nothing is written.
  EXPECT_EQ(app->status.text, "Error occured while saving \"../x.plix\"");
  // saves/../x.plix would resolve to x.plix in the run folder, so that is where an escaped write
  // would show up.
  EXPECT_FALSE(fs::exists("x.plix"));
}

TEST_F(DialogsTest, SaveThenLoadRestoresTheSong) {
  buildSong();
  // Taken while the song still had its default name. The loaded song is called "round" and yet
  // encodes to the same bytes, so the name is no part of the file's contents.
  const std::vector<uint8_t> saved = encodeSong(app->song);
  app->song.songName = "round";
  saveSong(*app);

  // From here to the load, the App is put into a state unlike the saved one, so that each check
  // below sees a value the load had to change.
  newSong(*app);
  addWavChannel("snare.wav");
  app->transport.currentPattern = 0;
  app->transport.currentStep = 9;
  app->transport.playing = true;
  app->screens.firstVisibleChannel = 0;
  app->lines.songBrowser = true;
  app->levels.right = 0;
  loadSong(*app, "round.plix");

  EXPECT_EQ(app->status.text, "Song loaded!");
  EXPECT_EQ(encodeSong(app->song), saved);
  ASSERT_EQ(app->song.sampleBank.size(), 2);
  EXPECT_EQ(app->song.sampleBank[0].path, "./samples/kick.wav");
  // Length is in bytes, 4 for each frame: 300 frames give 1200. The bank was emptied by newSong,
  // so the samples had to be read from disk again.
  EXPECT_EQ(app->song.sampleBank[0].length, 1200u);  // decoded again
  EXPECT_EQ(app->song.sampleBank[1].length, 3604u);
  EXPECT_EQ(app->song.bpm, 97);
  // 60000 / 97 is 618 in integer arithmetic and 618 >> 2 is 154 ms. The song has 3 lines per beat,
  // yet the shift stays 2: lines per beat does not enter the step duration.
  EXPECT_EQ(app->song.stepDuration(), (60000 / 97) >> 2);
  EXPECT_EQ(app->song.channels[2].id, 2);
  EXPECT_EQ(app->song.lastLoadedName, "round");
  EXPECT_TRUE(app->song.loadedOnce);
  EXPECT_EQ(app->song.songName, "round");
  EXPECT_EQ(app->transport.currentStep, 0);
  EXPECT_EQ(app->transport.currentPattern, 0);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_FALSE(app->lines.songBrowser);
  // -1 means no channel's right level is selected; channel 0's was before the load.
  EXPECT_EQ(app->levels.right, -1);

  // The muted channel comes back with its remembered gains.
  app->song.channels[2].unmute();
  // The gains from before the mute have to travel in the file, or unmuting after a load could not
  // bring back 254.
  EXPECT_EQ(app->song.channels[2].volume, 254);
}

TEST_F(DialogsTest, LoadStopsEveryVoiceAndKeepsTheSettings) {
  buildSong();
  app->song.songName = "v";
  saveSong(*app);
  app->audio.lock();  // the callback reads the voices
  // Both voices point into the bank that the load replaces; left alone, they would point at freed
  // samples. Voice 5 lies beyond the song's three channels, so clearing just the voices of
  // existing channels would not be enough.
  app->audio.voices[0].sample = &app->song.sampleBank[0];
  app->audio.voices[5].sample = &app->song.sampleBank[0];
  app->audio.unlock();
  app->lines.copy = test::choice(2);
  copyChannels(*app);
  app->transport.loopSong = true;
  app->transport.loopPattern = false;
  loadSong(*app, "v.plix");
  for (const Voice& v : app->audio.voices) EXPECT_EQ(v.sample, nullptr);
  // The clipboard and the loop settings belong to the session and not to the song, so a load
  // leaves them alone.
  EXPECT_EQ(app->editing.clipboard.size(), 1u);
  EXPECT_TRUE(app->transport.loopSong);
}

// A file the current song must survive: damaged bytes of a good song file,
// or no file at all.
struct FailedLoad {
  // The defaults describe an undamaged file: a row sets either a length to cut to or an offset to
  // overwrite. Folder and Missing rows use neither.
  const char* what;
  enum { Bytes, Folder, Missing } kind = Bytes;
  size_t keep = SIZE_MAX;    // bytes of the good file kept (SIZE_MAX: all)
  size_t offset = SIZE_MAX;  // where `value` is written (SIZE_MAX: nowhere)
  int32_t value = 0;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's description
// instead of the raw bytes of the struct.
void PrintTo(const FailedLoad& f, std::ostream* os) { *os << f.what; }

// The good file: header, "./samples/kick.wav\n./samples/snare.wav\n", three
// records of 28 + 2 * 128 bytes.
constexpr size_t FIRST_RECORD = 24 + 39;
// 284 bytes: 28 for the channel and 128 for each of buildSong's two patterns. With 63 bytes in
// front, the good file is 63 + 3 * 284 = 915 bytes long.
constexpr size_t RECORD = 28 + 2 * 128;
// Each damaged value is just out of bounds for this file: index 7 of two samples, last pattern 2
// where the records hold patterns 0 and 1, four channels against three records, level 255 where
// 254 is the top. Damage in the last record (offset 63 + 568 + 16 = 647) shows that the earlier,
// valid channels must not reach the current song.
const FailedLoad FAILED_LOADS[] = {
    {"empty file", FailedLoad::Bytes, 0},
    {"header cut short", FailedLoad::Bytes, 20},
    {"path line cut short", FailedLoad::Bytes, 24 + 10},
    {"last step cut short", FailedLoad::Bytes, FIRST_RECORD + 3 * RECORD - 1},
    {"sample index not listed", FailedLoad::Bytes, SIZE_MAX, FIRST_RECORD, 7},
    {"more patterns than the records hold", FailedLoad::Bytes, SIZE_MAX, 4, 2},
    {"more channels than records", FailedLoad::Bytes, SIZE_MAX, 16, 4},
    {"mute flag 2", FailedLoad::Bytes, SIZE_MAX, FIRST_RECORD + RECORD + 12, 2},
    {"level 255 in the last record", FailedLoad::Bytes, SIZE_MAX, FIRST_RECORD + 2 * RECORD + 16,
     255},
    {"a folder", FailedLoad::Folder},
    {"a missing file", FailedLoad::Missing},
};

class LoadThatFails : public DialogsTest, public ::testing::WithParamInterface<FailedLoad> {};

// Damages a copy of a good file as the row says, changes the current song so it no longer matches
// that file, and checks that the failed load altered only the status and the browser flag.
TEST_P(LoadThatFails, LeavesTheSongAsItWas) {
  const FailedLoad& f = GetParam();
  buildSong();
  app->song.songName = "good";
  saveSong(*app);
  std::string bytes = readFile("saves/good.plix");
  // The table's offsets hold for this layout alone. If the format or buildSong changes, the test
  // stops here instead of damaging the wrong field.
  ASSERT_EQ(bytes.size(), FIRST_RECORD + 3 * RECORD);
  if (f.keep != SIZE_MAX) bytes.resize(f.keep);
  // Writes the value as four bytes, lowest first: 255 becomes FF 00 00 00. Converting to unsigned
  // first keeps the shift well defined for negative values.
  if (f.offset != SIZE_MAX)
    for (int i = 0; i < 4; ++i)
      bytes[f.offset + i] = static_cast<char>(static_cast<uint32_t>(f.value) >> (8 * i));
  if (f.kind == FailedLoad::Bytes) folder->writeFile("saves/bad.plix", bytes);
  // For a Missing row neither branch runs, so no bad.plix exists when the load starts.
  if (f.kind == FailedLoad::Folder) fs::create_directory("saves/bad.plix");

  addWavChannel("snare.wav");  // a fourth channel: the current song differs from the file
  app->song.bpm = 133;
  const std::vector<uint8_t> before = encodeSong(app->song);
  const int32_t samples = app->song.sampleBank.size();
  app->transport.currentPattern = 1;
  app->transport.currentStep = 6;
  app->screens.firstVisibleChannel = 2;
  app->lines.songBrowser = true;

  loadSong(*app, "bad.plix");
  EXPECT_EQ(app->status.text, "Error occured while loading song \"saves/bad.plix\"");
  EXPECT_EQ(encodeSong(app->song), before);
  EXPECT_EQ(app->song.sampleBank.size(), samples);
  // Comparing encoded songs does not cover the sample data, so a bank whose samples were freed has
  // to be looked for separately.
  EXPECT_FALSE(app->song.sampleBank[0].empty());  // the samples were not freed
  EXPECT_FALSE(app->lines.songBrowser);
  EXPECT_EQ(app->transport.currentPattern, 1);
  EXPECT_EQ(app->transport.currentStep, 6);
  EXPECT_EQ(app->screens.firstVisibleChannel, 2);
  // Saving good.plix did not set the last loaded name, and neither may a failed load.
  EXPECT_EQ(app->song.lastLoadedName, "");
}

// GoogleTest accepts only letters, digits and underscores in test names, so "mute flag 2" becomes
// "mute_flag_2". Descriptions must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Table, LoadThatFails, ::testing::ValuesIn(FAILED_LOADS),
                         [](const ::testing::TestParamInfo<FailedLoad>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A song is loaded only when the memory left, with what the current song
// gives back, holds it and 1 MB besides; otherwise the current song stays.
struct MemoryCase {
  // The available memory is in bytes, and the status is the exact text shown, so it fixes the
  // rounding too: the need appears as whole megabytes, 2 MB for about one and a half.
  const char* what;
  uint64_t available;
  int32_t currentPatterns;  // of the current song's three channels
  const char* status;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

// At 128 bytes a pattern the file's song takes 8 * 500 * 128 = 512,000 bytes, which with 1 MB
// besides is about 1.5 MB. One MiB alone is too little, but a current song of 3 * 2000 * 128 =
// 768,000 bytes makes up the difference.
constexpr uint64_t MiB = uint64_t{1} << 20;
// The file: 8 channels of 500 patterns, half a megabyte once loaded.
const MemoryCase MEMORY_CASES[] = {
    {"no limit known", NO_MEMORY_LIMIT, 2, "Song loaded!"},
    {"room to spare", 2 * MiB, 2, "Song loaded!"},
    {"too little", MiB, 2, "Song too big: 2 MB, 1 MB free."},
    {"none at all", 0, 2, "Song too big: 2 MB, 0 MB free."},
    {"the current song gives back enough", MiB, 2000, "Song loaded!"},
};

class LoadWithMemory : public DialogsTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(LoadWithMemory, RefusesASongThatWouldNotFit) {
  const MemoryCase& m = GetParam();
  Song wide;
  // Set before the channels are added, since a new channel gets as many patterns as the song has.
  wide.lastPattern = 499;
  // Only the path is needed to encode this song. The file itself is written later by buildSong,
  // before the load looks for it.
  wide.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  for (int i = 0; i < 8; ++i) wide.addChannel(0);
  wide.channels[3].patterns[250][9] = {Note, 0};
  const std::vector<uint8_t> file = encodeSong(wide);
  folder->writeFile("saves/wide.plix", std::string(file.begin(), file.end()));

  buildSong();
  while (app->song.lastPattern + 1 < m.currentPatterns) app->song.growLastPattern();
  const std::vector<uint8_t> before = encodeSong(app->song);
  app->transport.currentPattern = 1;
  app->lines.songBrowser = true;
  // Set last, so that the limit is in force for the load but not while the songs are being built.
  seams.memory = m.available;

  loadSong(*app, "wide.plix");
  EXPECT_EQ(app->status.text, m.status);
  EXPECT_FALSE(app->lines.songBrowser);
  // The status has just been compared with the table; this branch checks that the song's state
  // agrees with it, replaced as a whole or left untouched.
  if (app->status.text == "Song loaded!") {
    EXPECT_EQ(encodeSong(app->song), file);
    EXPECT_EQ(app->transport.currentPattern, 0);
  } else {
    EXPECT_EQ(encodeSong(app->song), before);
    EXPECT_FALSE(app->song.sampleBank[0].empty());
    EXPECT_EQ(app->transport.currentPattern, 1);
    EXPECT_EQ(app->song.lastLoadedName, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LoadWithMemory, ::testing::ValuesIn(MEMORY_CASES),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(DialogsTest, AMissingSampleLoadsSilentlyAsAnEmptySample) {
  buildSong();
  app->song.songName = "lost";
  saveSong(*app);
  // Removed between saving and loading, and newSong empties the bank, so the load has neither the
  // file nor an earlier copy to use.
  fs::remove("samples/snare.wav");
  newSong(*app);
  loadSong(*app, "lost.plix");
  EXPECT_EQ(app->status.text, "Song loaded!");
  ASSERT_EQ(app->song.sampleBank.size(), 2);
  EXPECT_TRUE(app->song.sampleBank[1].empty());
  // The entry keeps its path although it has no data, so channel 1 still has its sample index and
  // the path is there for the next save.
  EXPECT_EQ(app->song.sampleBank[1].path, "./samples/snare.wav");
  EXPECT_FALSE(app->song.sampleBank[0].empty());
  EXPECT_EQ(app->song.channels.size(), 3u);
}

TEST_F(DialogsTest, NewSongResetsTheSongButKeepsNamesClipboardAndLoops) {
  buildSong();
  app->song.songName = "keep";
  app->song.lastLoadedName = "old";
  app->song.loadedOnce = true;
  // This choice copies all three channels. The clipboard must still hold them after the song they
  // came from has been emptied.
  app->lines.copy = test::choice(1);
  copyChannels(*app);
  app->transport.currentPattern = 1;
  app->transport.currentStep = 5;
  app->transport.latency = 12;
  app->transport.playing = true;
  app->transport.loopSong = true;
  app->transport.loopPattern = false;
  app->screens.firstVisibleChannel = 2;
  app->lines.newSongQuestion = true;
  app->audio.lock();
  // newSong frees the bank, so this voice must have been stopped by the time it returns.
  app->audio.voices[1].sample = &app->song.sampleBank[1];
  app->audio.unlock();
  newSong(*app);
  EXPECT_TRUE(app->song.channels.empty());
  EXPECT_EQ(app->song.sampleBank.size(), 0);
  EXPECT_EQ(app->song.bpm, 120);
  // 60000 / 120 = 500 and 500 >> 2 = 125 ms: the duration has to follow the tempo back to its
  // default.
  EXPECT_EQ(app->song.stepDuration(), 125);
  EXPECT_EQ(app->song.linesPerBeat, 4);
  EXPECT_EQ(app->song.lastPattern, 0);
  EXPECT_EQ(app->song.songName, "keep");
  EXPECT_EQ(app->song.lastLoadedName, "old");
  EXPECT_TRUE(app->song.loadedOnce);
  EXPECT_EQ(app->editing.clipboard.size(), 3u);
  EXPECT_EQ(app->transport.currentPattern, 0);
  // The step is kept while the pattern returns to 0: step 5 exists in any pattern, but pattern 1
  // is gone.
  EXPECT_EQ(app->transport.currentStep, 5);
  EXPECT_EQ(app->transport.latency, 0);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_TRUE(app->transport.loopSong);
  EXPECT_FALSE(app->transport.loopPattern);
  EXPECT_EQ(app->screens.firstVisibleChannel, 0);
  EXPECT_FALSE(app->lines.newSongQuestion);
  EXPECT_EQ(app->audio.voices[1].sample, nullptr);
}

TEST_F(DialogsTest, OneFileSpelledManyWaysIsDecodedOnce) {
  test::writeWav("samples/bass.wav", 300);
  // A relative link target is resolved from the link's own folder, hence bass.wav without
  // samples/.
  fs::create_symlink("bass.wav", "samples/link.wav");
  const std::vector<std::string> spellings = {"./samples/bass.wav", "././/./samples/bass.wav",
                                              ".//././samples/bass.wav", "./samples/link.wav",
                                              "./samples/bass.wav"};
  Song song;
  for (const std::string& path : spellings) {
    // Appended directly, so each spelling gets its own entry and its own line in the file, the
    // repeated last one included.
    song.sampleBank.append(std::make_unique<Sample>(path));
    song.addChannel(song.sampleBank.size() - 1);
  }
  ASSERT_TRUE(writeSongFile("saves/spelled.plix", song).ok);

  loadSong(*app, "spelled.plix");
  ASSERT_EQ(app->status.text, "Song loaded!");
  const SampleBank& bank = app->song.sampleBank;
  ASSERT_EQ(bank.size(), 5);
  for (int32_t i = 0; i < bank.size(); ++i) {
    // Equal addresses show that five entries share one decoded Sample, while path(i) still returns
    // the text of entry i. Merging the entries would change the sample indices and the saved
    // lines.
    EXPECT_EQ(&bank[i], &bank[0]) << spellings[static_cast<size_t>(i)];
    EXPECT_EQ(bank.path(i), spellings[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(bank[0].length, 1200u);
  // Saved back line for line as the file spelled them.
  EXPECT_EQ(encodeSong(app->song), encodeSong(song));
}

TEST_F(DialogsTest, AddingChannelsSharesSamplesByPath) {
  addWavChannel("kick.wav", 10);
  addWavChannel("kick.wav", 10);
  EXPECT_EQ(app->song.sampleBank.size(), 1);
  ASSERT_EQ(app->song.channels.size(), 2u);
  EXPECT_EQ(app->song.channels[1].sampleIndex, 0);
  EXPECT_EQ(app->song.channels[1].id, 1);
  EXPECT_EQ(app->song.sampleBank[0].name, "kick");
  // The name drops the extension, and 10 frames of 4 bytes give the length 40.
  EXPECT_EQ(app->song.sampleBank[0].length, 40u);
  EXPECT_FALSE(app->lines.sampleBrowser);

  // The same file reached through another directory text is another entry.
  app->browsers.samples.directory = "./samples/.";
  // Adding compares path text only: "./samples/./kick.wav" differs from "./samples/kick.wav", so a
  // second entry appears for the same file.
  addWavChannel("kick.wav", 10);
  EXPECT_EQ(app->song.sampleBank.size(), 2);
  EXPECT_EQ(app->song.sampleBank[1].path, "./samples/./kick.wav");
  // A new channel has as many patterns as the song.
  app->song.growLastPattern();
  app->song.growLastPattern();
  app->browsers.samples.directory = "./samples";
  addWavChannel("kick.wav", 10);
  EXPECT_EQ(app->song.channels[3].patterns.size(), 3u);
}

TEST_F(DialogsTest, AFileThatIsNotAWavClosesTheBrowserWithSdlsReason) {
  addWavChannel("kick.wav");
  folder->writeFile("samples/fake.wav", "this is not a wav file at all");
  // A cursor away from the top shows that a failed add also resets it to 0.
  app->browsers.samples.cursor = 3;
  app->lines.sampleBrowser = true;
  addChannelFromFile(*app, "fake.wav");
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_EQ(app->browsers.samples.cursor, 0);
  // The wording comes from SDL, so the test asks only that there is some text.
  EXPECT_FALSE(app->status.text.empty());
  EXPECT_EQ(app->song.channels.size(), 1u);
  EXPECT_EQ(app->song.sampleBank.size(), 1);

  app->lines.sampleBrowser = true;
  addChannelFromFile(*app, "missing.wav");
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_EQ(app->song.channels.size(), 1u);
}

TEST_F(DialogsTest, The513thChannelIsRefused) {
  test::writeWav("samples/kick.wav", 4);
  // Calls the command itself, without the browser flag, to fill the song to the limit; one sample
  // serves all 512 channels.
  for (int i = 0; i < MAX_CHANNELS; ++i) addChannelFromFile(*app, "kick.wav");
  ASSERT_EQ(app->song.channels.size(), 512u);
  app->lines.sampleBrowser = true;
  addChannelFromFile(*app, "kick.wav");
  EXPECT_EQ(app->song.channels.size(), 512u);
  EXPECT_EQ(app->status.text, "Too many channels (512 at most).");
  EXPECT_FALSE(app->lines.sampleBrowser);
}

TEST_F(DialogsTest, ConfirmAndBackWalkTheSampleFolders) {
  fs::create_directories("samples/drums/808");
  test::writeWav("samples/drums/snare01.wav", 10);
  listSampleDirectory(app->browsers.samples, "./samples");
  // The history holds the directory and cursor of each level, and depth is the index of the
  // present one, so the walk starts with one entry at depth 0.
  app->browsers.samples.history = {{"./samples", 0}};
  app->browsers.samples.depth = 0;
  // Folders are listed with their full path and files by bare name, which is why snare01.wav is
  // searched for without a folder below.
  ASSERT_EQ(app->browsers.samples.entries, std::vector<std::string>{"./samples/drums"});
  app->lines.sampleBrowser = true;
  // A scrolled marquee makes the reset visible: entering or leaving a folder puts it back to 2.
  app->marquee.x = -30;

  confirmSampleEntry(*app);  // enter drums
  EXPECT_EQ(app->browsers.samples.directory, "./samples/drums");
  EXPECT_EQ(app->browsers.samples.depth, 1);
  EXPECT_EQ(app->browsers.samples.cursor, 0);
  EXPECT_EQ(app->marquee.x, 2);
  auto& entries = app->browsers.samples.entries;
  // Searched for instead of indexed, because the 808 folder and possibly other entries share the
  // list and their order is not what this test is about.
  const auto wav = std::find(entries.begin(), entries.end(), "snare01.wav");
  ASSERT_NE(wav, entries.end());
  app->browsers.samples.cursor = static_cast<int32_t>(wav - entries.begin());
  confirmSampleEntry(*app);  // a WAV: a new channel
  ASSERT_EQ(app->song.channels.size(), 1u);
  EXPECT_EQ(app->song.sampleBank[0].path, "./samples/drums/snare01.wav");
  // The channel name loses the trailing digits as well as the extension: snare01.wav becomes
  // "snare".
  EXPECT_EQ(app->song.sampleBank[0].name, "snare");
  EXPECT_FALSE(app->lines.sampleBrowser);

  app->lines.sampleBrowser = true;
  app->marquee.x = -30;
  sampleBrowserBack(*app);
  EXPECT_EQ(app->browsers.samples.directory, "./samples");
  EXPECT_EQ(app->browsers.samples.depth, 0);
  EXPECT_EQ(app->marquee.x, 2);
  sampleBrowserBack(*app);  // at the top: closes
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_EQ(app->browsers.samples.depth, 0);
  // Closing from the top empties the history, so the next Back has no level to read and must not
  // index into it.
  EXPECT_TRUE(app->browsers.samples.history.empty());
  app->lines.sampleBrowser = true;
  app->marquee.x = -30;
  sampleBrowserBack(*app);  // nowhere to go back to: only closes
  EXPECT_FALSE(app->lines.sampleBrowser);
  EXPECT_EQ(app->marquee.x, -30);

  app->browsers.samples.entries.clear();
  confirmSampleEntry(*app);  // an empty list does nothing
  EXPECT_EQ(app->song.channels.size(), 1u);
}

}  // namespace
}  // namespace quorvel
