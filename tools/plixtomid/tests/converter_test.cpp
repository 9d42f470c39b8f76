#include "tools/plixtomid/converter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/plixtomid/tests/test_support.h"

namespace quorvel {
namespace {

using test::Bytes;

// Runs the converter on `song` written to dir/name and returns the MIDI bytes.
struct Converted {
  int status;
  std::string output;
  Bytes midi;
};

Converted convertSong(const testing::ScratchDir& dir, const Song& song, bool noNoteOffMode,
                      const std::string& name = "song.plix") {
  const std::string input = dir / name;
  testing::writeBytes(input, encodeSong(song));
  std::vector<const char*> argv = {"plixtomid", input.c_str()};
  if (noNoteOffMode) argv.push_back("x");
  std::ostringstream out;
  const int status = runPlixToMid(static_cast<int>(argv.size()), argv.data(), out);
  return {status, out.str(), testing::readBytes(midiOutputName(input))};
}

SongFileData songData(int channels, int32_t lastPattern = 0) {
  SongFileData data;
  data.lastPattern = lastPattern;
  for (int c = 0; c < channels; ++c) {
    data.channels.emplace_back(0, lastPattern);
    data.channels.back().id = c;
  }
  return data;
}

const Bytes MIDI_HEADER_START = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
const Bytes TEMPO_TRACK_120 = {'M',  'T',  'r',  'k',  0,    0,    0,    0x0B, 0x00, 0xFF,
                               0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};

TEST(PlixToMid, SongWithoutChannelsGivesOneTempoTrack) {
  testing::ScratchDir dir;
  const Converted c = convertSong(dir, test::makeSong(0), false);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.midi, test::concat({MIDI_HEADER_START, {0, 1, 0, 4}, TEMPO_TRACK_120}));
}

// Default levels: left 127 gives pan 63; with no note or stop steps the track
// holds only the pan event and the end of track.
TEST(PlixToMid, ChannelWithoutNoteStepsGetsPanAndEndOfTrack) {
  testing::ScratchDir dir;
  Song song = test::makeSong(1, 2);
  test::setStep(song.channels[0], 7, ReverseOffset);
  test::setStep(song.channels[0], 20, Offset);
  for (bool mode : {false, true}) {
    const Converted c = convertSong(dir, song, mode);
    EXPECT_EQ(c.midi, test::concat({MIDI_HEADER_START,
                                    {0, 2, 0, 4},
                                    TEMPO_TRACK_120,
                                    {'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x00, 0xB1, 0x0A, 0x3F, 0x00,
                                     0xFF, 0x2F, 0x00}}));
  }
}

// At 5 BPM, 60000000 / 160 * 32 = 12000000 = 0xB71B00 microseconds.
TEST(PlixToMid, SlowTempoIsExact) {
  testing::ScratchDir dir;
  const Converted c = convertSong(dir, test::makeSong(0, 0, 5), false);
  ASSERT_EQ(c.midi.size(), 33u);
  EXPECT_EQ(Bytes(c.midi.begin() + 22, c.midi.begin() + 29),
            (Bytes{0x00, 0xFF, 0x51, 0x03, 0xB7, 0x1B, 0x00}));
}

struct TempoCase {
  int32_t bpm;
  uint32_t microseconds;
};

TEST(PlixToMid, TempoInMicrosecondsPerQuarterNote) {
  const TempoCase cases[] = {
      {120, 500000},  {5, 12000000},
      {7, 8571424},   // 60000000 / 224 = 267857, times 32: a little short of 60000000 / 7
      {4, 15000000},  // the slowest tempo that fits three bytes
      {3, 0xFFFFFF},  // 20000000 does not fit: the slowest MIDI can hold
      {1, 0xFFFFFF},  {0, 0xFFFFFF},    // never a division by zero
      {-5, 0xFFFFFF}, {2047, 29280},    // last bpm whose 32-fold fits 16 bits
      {2048, 29296},                    // beyond: 60000000 / bpm
      {60000000, 1},  {2147483647, 1},  // at least 1
  };
  for (const TempoCase& c : cases)
    EXPECT_EQ(tempoMicroseconds(c.bpm), c.microseconds) << "bpm " << c.bpm;
}

struct KindCase {
  int32_t kind;
  Bytes normal;     // events after the pan event, note-off mode off
  Bytes noNoteOff;  // the same with the automatic note-off
};

// One step of each kind at step 2 of a channel with volume 100.
TEST(PlixToMid, StepKindsInBothModes) {
  const Bytes NOTE = {0x02, 0x91, 0x30, 0x64};
  const Bytes NOTE_AFTER_OFF = {0x02, 0x81, 0x30, 0x40, 0x00, 0x91, 0x30, 0x64};
  const Bytes STOP = {0x02, 0x81, 0x30, 0x40};
  const KindCase cases[] = {
      {Empty, {}, {}},
      {Note, NOTE, NOTE_AFTER_OFF},
      {NoteOff, STOP, STOP},
      {Reverse, {}, {}},
      {Offset, {}, {}},
      {NoteReverse, NOTE, NOTE_AFTER_OFF},
      {NoteOffset, NOTE, NOTE_AFTER_OFF},
      {ReverseOffset, {}, {}},
      {NoteReverseOffset, NOTE, NOTE_AFTER_OFF},
      {9, {}, {}},
      {15, {}, {}},
      {16, {}, {}},
      {-1, {}, {}},
  };
  for (const KindCase& c : cases) {
    SongFileData data = songData(1);
    data.channels[0].volume = 100;
    test::setStep(data.channels[0], 2, c.kind);
    for (bool mode : {false, true}) {
      const midi::MidiMultiTrack tracks = buildMultiTrack(data, mode);
      EXPECT_EQ(tracks.getTrack(1)->bytes(),
                test::concat({{0x00, 0xB1, 0x0A, 0x3F}, mode ? c.noNoteOff : c.normal}))
          << "kind " << c.kind << (mode ? ", no note off mode" : "");
    }
  }
}

// Every event of step n sits at tick n, across patterns; repeated statuses are
// left out.
TEST(PlixToMid, EventsSitAtTheirStepsTick) {
  SongFileData data = songData(1, 1);
  data.channels[0].volume = 100;
  test::setStep(data.channels[0], 0, Note);
  test::setStep(data.channels[0], 1, Note);
  test::setStep(data.channels[0], 5, NoteOff);
  test::setStep(data.channels[0], 19, Note);
  EXPECT_EQ(buildMultiTrack(data, false).getTrack(1)->bytes(),
            (Bytes{0x00, 0xB1, 0x0A, 0x3F, 0x00, 0x91, 0x30, 0x64, 0x01, 0x30, 0x64, 0x04, 0x81,
                   0x30, 0x40, 0x0E, 0x91, 0x30, 0x64}));
  EXPECT_EQ(buildMultiTrack(data, true).getTrack(1)->bytes(),
            (Bytes{0x00, 0xB1, 0x0A, 0x3F,                          //
                   0x00, 0x81, 0x30, 0x40, 0x00, 0x91, 0x30, 0x64,  // step 0
                   0x01, 0x81, 0x30, 0x40, 0x00, 0x91, 0x30, 0x64,  // step 1
                   0x04, 0x81, 0x30, 0x40,                          // step 5, stop
                   0x0E, 0x30, 0x40, 0x00, 0x91, 0x30, 0x64}));     // step 19
}

// A channel whose first note is late and one whose first note is at step 0
// stay in step with each other.
TEST(PlixToMid, ChannelsShareOneTimeline) {
  SongFileData data = songData(2);
  test::setStep(data.channels[0], 0, Note);
  test::setStep(data.channels[0], 4, Note);
  test::setStep(data.channels[1], 4, Note);
  const midi::MidiMultiTrack tracks = buildMultiTrack(data, false);
  EXPECT_EQ(tracks.getTrack(1)->bytes(),
            (Bytes{0x00, 0xB1, 0x0A, 0x3F, 0x00, 0x91, 0x30, 0x7F, 0x04, 0x30, 0x7F}));
  EXPECT_EQ(tracks.getTrack(2)->bytes(), (Bytes{0x00, 0xB2, 0x0A, 0x3F, 0x04, 0x92, 0x30, 0x7F}));
}

struct LevelCase {
  int32_t volume;
  int32_t left;
  uint8_t velocity;
  uint8_t pan;
};

TEST(PlixToMid, VelocityFromVolumeAndPanFromLeft) {
  const LevelCase cases[] = {
      {0, 0, 0, 0},  // a muted channel: velocity 0
      {1, 1, 1, 0},        {100, 50, 100, 25},   {127, 127, 127, 63},
      {128, 128, 127, 64}, {254, 254, 127, 127},
  };
  for (const LevelCase& c : cases) {
    SongFileData data = songData(1);
    data.channels[0].volume = c.volume;
    data.channels[0].left = c.left;
    test::setStep(data.channels[0], 0, Note);
    EXPECT_EQ(buildMultiTrack(data, false).getTrack(1)->bytes(),
              (Bytes{0x00, 0xB1, 0x0A, c.pan, 0x00, 0x91, 0x30, c.velocity}))
        << "volume " << c.volume << ", left " << c.left;
  }
}

// Channel c plays on MIDI channel c + 1, wrapping to 0 after 15, so that a
// note-off never turns into a note-on of the next status kind.
TEST(PlixToMid, EveryChannelGetsATrackAndChannelsWrapAfterFifteen) {
  SongFileData data = songData(MAX_CHANNELS);
  for (Channel& ch : data.channels) test::setStep(ch, 0, NoteOff);
  const midi::MidiMultiTrack tracks = buildMultiTrack(data, false);
  ASSERT_EQ(tracks.getNumTracks(), MAX_CHANNELS + 1);
  const std::pair<int, uint8_t> expected[] = {{0, 0x1},  {1, 0x2},  {14, 0xF},
                                              {15, 0x0}, {16, 0x1}, {511, 0x0}};
  for (const auto& [c, midiCh] : expected) {
    const Bytes& bytes = tracks.getTrack(c + 1)->bytes();
    ASSERT_EQ(bytes.size(), 8u) << "channel " << c;
    EXPECT_EQ(bytes[1], 0xB0 | midiCh) << "channel " << c;
    EXPECT_EQ(bytes[5], 0x80 | midiCh) << "channel " << c;
  }
}

TEST(PlixToMid, FullSizeSongIsWrittenWithAllItsTracks) {
  testing::ScratchDir dir;
  Song song = test::makeSong(MAX_CHANNELS, 3);
  for (Channel& ch : song.channels) test::setStep(ch, 63, Note);
  const Converted c = convertSong(dir, song, false);
  EXPECT_EQ(c.status, 0);
  // Header, tempo track, 512 tracks of pan, one note and end of track.
  ASSERT_EQ(c.midi.size(), 14u + 19u + 512u * (8u + 4u + 4u + 4u));
  EXPECT_EQ(Bytes(c.midi.begin() + 10, c.midi.begin() + 12), (Bytes{0x02, 0x01}));
  EXPECT_EQ(Bytes(c.midi.end() - 12, c.midi.end()),
            (Bytes{0x00, 0xB0, 0x0A, 0x3F, 0x3F, 0x90, 0x30, 0x7F, 0x00, 0xFF, 0x2F, 0x00}));
}

// Written track by track, the file is the one the whole multitrack gives.
TEST(PlixToMid, TrackByTrackWritingEqualsTheWholeMultitrack) {
  testing::ScratchDir dir;
  SongFileData data = songData(20, 2);
  data.bpm = 97;
  const int32_t kinds[] = {Note, NoteOff, NoteReverse, Empty, NoteOffset, 12, NoteReverseOffset};
  for (int c = 0; c < 20; ++c) {
    data.channels[static_cast<size_t>(c)].volume = c * 13;
    data.channels[static_cast<size_t>(c)].left = 250 - c * 11;
    for (int32_t step = c % 3; step < 48; step += 1 + c % 4)
      test::setStep(data.channels[static_cast<size_t>(c)], step, kinds[(step + c) % 7]);
  }
  for (bool mode : {false, true}) {
    ASSERT_TRUE(writeMidiFile(dir / "whole.mid", buildMultiTrack(data, mode)));
    ASSERT_TRUE(writeSongAsMidi(dir / "tracks.mid", data, mode));
    EXPECT_EQ(testing::readBytes(dir / "tracks.mid"), testing::readBytes(dir / "whole.mid"))
        << "no-note-off mode " << mode;
  }
}

// The longest name a directory entry can have still converts: the temporary
// file must not need a longer one.
TEST(PlixToMid, LongestFileNameConverts) {
  testing::ScratchDir dir;
  const std::string name = std::string(250, 'n') + ".plix";
  const Converted c = convertSong(dir, test::makeSong(0), false, name);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.midi, test::concat({MIDI_HEADER_START, {0, 1, 0, 4}, TEMPO_TRACK_120}));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{std::string(250, 'n') + ".mid", name}));
}

struct NameCase {
  const char* input;
  const char* output;
};

TEST(PlixToMid, OutputNameReplacesTheExtensionOfTheLastComponent) {
  const NameCase cases[] = {
      {"song.plix", "song.mid"},
      {"a.b.plix", "a.b.mid"},
      {"dir.v2/song", "dir.v2/song.mid"},
      {"song", "song.mid"},
      {"saves/song.plix", "saves/song.mid"},
      {"/tmp/x.y/song.plix", "/tmp/x.y/song.mid"},
      {"./song", "./song.mid"},
      {"../song.plix", "../song.mid"},
      {"song.", "song.mid"},
      {".plix", ".plix.mid"},  // a hidden file, not an extension
      {"dir/.hidden", "dir/.hidden.mid"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(midiOutputName(c.input), c.output) << c.input;
}

TEST(PlixToMid, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  testing::ScratchDir dir;
  const midi::MidiMultiTrack tracks(1);
  // The target is a directory: the finished file cannot take its place.
  std::filesystem::create_directory(dir / "out.mid");
  EXPECT_FALSE(writeMidiFile(dir / "out.mid", tracks));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.mid"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out.mid"));
  // A directory that does not exist.
  EXPECT_FALSE(writeMidiFile(dir / "missing/out.mid", tracks));
  // An existing file is replaced whole.
  testing::writeBytes(dir / "old.mid", Bytes(1000, 0xAA));
  EXPECT_TRUE(writeMidiFile(dir / "old.mid", tracks));
  EXPECT_EQ(testing::readBytes(dir / "old.mid").size(), 14u + 12u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"old.mid", "out.mid"}));
}

}  // namespace
}  // namespace quorvel
