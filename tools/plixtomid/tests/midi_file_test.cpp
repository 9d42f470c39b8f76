/*
 * Compares the bytes that MidiTrack and MidiFileWriteMultiTrack produce with sequences written out
 * by hand. The track tests put events into a MidiTrack and look at its bytes; the file tests go
 * through writeTo and then read the file back or check the returned success. Delta times and
 * running status depend on earlier events, so the order of the putEvent calls is part of each
 * expectation.
 */
#include "tools/plixtomid/midi_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tools/plixtomid/tests/test_support.h"

namespace quorvel::midi {
namespace {

using test::Bytes;

struct DeltaCase {
  uint32_t time;
  Bytes encoded;
};

// Delta times are variable-length quantities: seven bits a byte, high groups
// first, continuation bit on all bytes but the last.
TEST(MidiTrack, WritesDeltaTimesAsVariableLengthQuantities) {
  // The values sit around the length changes: 0x7F is the last to fit one byte, 0x3FFF two and
  // 0x1FFFFF three. 0x2000 is 64 * 128 + 0, so the high group 64 gets the continuation bit and
  // becomes 0xC0, followed by 0x00.
  const DeltaCase cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const DeltaCase& c : cases) {
    MidiTrack track;
    track.putEvent(c.time, MidiMessage::noteOn(0, 48, 100));
    EXPECT_EQ(track.bytes(), test::concat({c.encoded, {0x90, 0x30, 0x64}})) << "time " << c.time;
  }
}

TEST(MidiTrack, DeltaIsTheDistanceToThePreviousEventAndNeverNegative) {
  MidiTrack track;
  track.putEvent(5, MidiMessage::noteOn(0, 48, 1));
  track.putEvent(205, MidiMessage::noteOn(0, 48, 2));
  track.putEvent(200, MidiMessage::noteOn(0, 48, 3));  // earlier: delta 0, new reference 200
  track.putEvent(201, MidiMessage::noteOn(0, 48, 4));
  // The second delta is 205 - 5 = 200 = 1 * 128 + 72, hence 0x81 0x48. The last is 201 - 200 = 1;
  // it would be 0 if the reference had stayed at 205. Running status leaves a single 0x90.
  EXPECT_EQ(track.bytes(), (Bytes{0x05, 0x90, 0x30, 0x01, 0x81, 0x48, 0x30, 0x02, 0x00, 0x30, 0x03,
                                  0x01, 0x30, 0x04}));
  EXPECT_EQ(track.eventCount(), 4u);
}

// The status byte is left out while it repeats; a meta event in between makes
// the next channel event write it again.
TEST(MidiTrack, UsesRunningStatusUntilAStatusChangeOrMetaEvent) {
  MidiTrack track;
  track.putEvent(0, MidiMessage::controlChange(3, 10, 63));
  track.putEvent(0, MidiMessage::noteOn(3, 48, 100));
  track.putEvent(1, MidiMessage::noteOn(3, 48, 100));
  track.putEvent(1, MidiMessage::noteOff(3, 48, 64));
  track.putEvent(2, MidiMessage::tempoEvent(500000));
  track.putEvent(2, MidiMessage::noteOff(3, 48, 64));
  EXPECT_EQ(track.bytes(), (Bytes{0x00, 0xB3, 0x0A, 0x3F,                    //
                                  0x00, 0x93, 0x30, 0x64, 0x01, 0x30, 0x64,  //
                                  0x00, 0x83, 0x30, 0x40,                    //
                                  0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  //
                                  0x00, 0x83, 0x30, 0x40}));
}

TEST(MidiMessage, KeepsChannelAndDataWithinTheirBitsAndTempoWithinThreeBytes) {
  // Channel 17 does not fit four bits: 17 - 16 = 1 gives 0x91. A data byte with its top bit set
  // would read as a status byte.
  const MidiMessage m = MidiMessage::noteOn(17, 200, 255);
  EXPECT_EQ(m.status, 0x91);
  EXPECT_LT(m.data1, 0x80);
  EXPECT_LT(m.data2, 0x80);
  MidiTrack track;
  // One more than three bytes can hold: it becomes the largest value, not the zeros left by
  // dropping the top byte.
  track.putEvent(0, MidiMessage::tempoEvent(0x1000000));
  EXPECT_EQ(track.bytes(), (Bytes{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}));
}

class MidiFileWriter : public ::testing::Test {
 protected:
  bool writeTo(const std::string& path, const MidiMultiTrack& tracks, int count, int division) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    MidiFileWriteStreamFile stream(f);
    MidiFileWriteMultiTrack writer(&tracks, &stream);
    // The result is taken before fclose, so write itself has to bring out an error still waiting
    // in the stdio buffer.
    const bool ok = writer.write(count, division);
    std::fclose(f);
    return ok;
  }
  testing::ScratchDir dir;
};

TEST_F(MidiFileWriter, WritesHeaderAndTracksEachClosedByEndOfTrack) {
  MidiMultiTrack tracks(3);
  tracks.getTrack(0)->putEvent(0, MidiMessage::tempoEvent(500000));
  tracks.getTrack(1)->putEvent(3, MidiMessage::noteOn(1, 48, 127));
  const std::string path = dir / "out.mid";
  ASSERT_TRUE(writeTo(path, tracks, 3, 4));
  // Format 1, three tracks, division 4. The first length is 7 bytes of tempo event plus 4 of
  // end-of-track, 0x0B; the untouched third track still gets a chunk.
  EXPECT_EQ(
      testing::readBytes(path),
      (Bytes{'M',  'T',  'h',  'd',  0, 0, 0, 6,    0,    1,    0,    3,    0,    4,           //
             'M',  'T',  'r',  'k',  0, 0, 0, 0x0B, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  //
             0x00, 0xFF, 0x2F, 0x00,                                                           //
             'M',  'T',  'r',  'k',  0, 0, 0, 0x08, 0x03, 0x91, 0x30, 0x7F, 0x00, 0xFF, 0x2F,
             0x00,  //
             'M',  'T',  'r',  'k',  0, 0, 0, 0x04, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST_F(MidiFileWriter, WritesOnlyTheTracksAskedFor) {
  MidiMultiTrack tracks(64);
  const std::string path = dir / "out.mid";
  ASSERT_TRUE(writeTo(path, tracks, 2, 96));
  const Bytes bytes = testing::readBytes(path);
  EXPECT_EQ(bytes.size(), 14u + 2 * 12u);
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 14), (Bytes{0, 2, 0, 96}));
}

TEST_F(MidiFileWriter, RefusesCountsTheMultitrackOrHeaderCannotHold) {
  MidiMultiTrack tracks(2);
  EXPECT_FALSE(writeTo(dir / "a.mid", tracks, 3, 4));
  EXPECT_FALSE(writeTo(dir / "b.mid", tracks, 0, 4));
  EXPECT_FALSE(writeTo(dir / "c.mid", tracks, 2, 0));
  // The top bit of the 16-bit division marks SMPTE time in a MIDI file, so tick counts end at
  // 0x7FFF.
  EXPECT_FALSE(writeTo(dir / "d.mid", tracks, 2, 0x8000));
  EXPECT_EQ(tracks.getTrack(2), nullptr);
  EXPECT_EQ(tracks.getTrack(-1), nullptr);
}

// A device that is full fails every write once the buffer is handed over:
// the failure has to reach the caller.
TEST_F(MidiFileWriter, ReportsAFailedWrite) {
  MidiMultiTrack tracks(2);
  // About 300 KB at three bytes an event, more than a usual stdio buffer, so writes fail before
  // the final flush.
  for (uint32_t t = 0; t < 100000; ++t)
    tracks.getTrack(1)->putEvent(t, MidiMessage::noteOn(1, 48, 1));
  EXPECT_FALSE(writeTo("/dev/full", tracks, 2, 4));
  MidiMultiTrack small(1);
  EXPECT_FALSE(writeTo("/dev/full", small, 1, 4));  // fails only at the flush
}

}  // namespace
}  // namespace quorvel::midi
