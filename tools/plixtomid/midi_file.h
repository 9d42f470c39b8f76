// A small Standard MIDI File writer: a multitrack of timed messages, a byte
// stream over a FILE and a writer that turns the multitrack into a format-1
// file. Multi-byte numbers are big-endian and written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quorvel::midi {

// The largest tempo a tempo event can hold (three bytes of microseconds per
// quarter note): the slowest tempo a MIDI file can express.
constexpr uint32_t MAX_TEMPO = 0xFFFFFF;

// One channel message or the tempo meta event.
struct MidiMessage {
  enum class Type : uint8_t { Channel, Tempo };

  Type type = Type::Channel;
  uint8_t status = 0;  // kind | channel, for channel messages
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t tempo = 0;  // microseconds per quarter note, for tempo events

  // Channel numbers are taken modulo 16; data bytes are kept to seven bits.
  static MidiMessage controlChange(int channel, int controller, int value);
  static MidiMessage noteOn(int channel, int note, int velocity);
  static MidiMessage noteOff(int channel, int note, int velocity);
  // Values above MAX_TEMPO are written as MAX_TEMPO.
  static MidiMessage tempoEvent(uint32_t microsecondsPerQuarter);
};

// One track's events, already encoded as they will appear in the track chunk
// (delta times and running status applied), without the end-of-track event.
class MidiTrack {
 public:
  // Appends a message at `time` ticks. The delta written is the time minus the
  // previous event's time, or 0 when that is negative.
  void putEvent(uint32_t time, const MidiMessage& message);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t eventCount() const { return events_; }
  // Empty again, as newly made, keeping the memory for the next events.
  void clear();

 private:
  void putVariableLength(uint32_t value);

  std::vector<uint8_t> bytes_;
  uint32_t lastTime_ = 0;
  uint8_t runningStatus_ = 0;  // 0: none, the next channel event writes its status
  size_t events_ = 0;
};

// Owns its tracks, all created empty.
class MidiMultiTrack {
 public:
  explicit MidiMultiTrack(int trackCount);

  int getNumTracks() const { return static_cast<int>(tracks_.size()); }
  // nullptr when `i` names no track.
  MidiTrack* getTrack(int i);
  const MidiTrack* getTrack(int i) const;

 private:
  std::vector<MidiTrack> tracks_;
};

// Byte output over a FILE opened for binary writing. Remembers the first error.
class MidiFileWriteStreamFile {
 public:
  explicit MidiFileWriteStreamFile(FILE* file) : file_(file) {}

  bool writeBytes(const uint8_t* bytes, size_t count);
  bool writeU16(uint16_t value);
  bool writeU32(uint32_t value);
  // Hands everything buffered to the operating system.
  bool flush();
  bool ok() const { return ok_; }

 private:
  FILE* file_;
  bool ok_ = true;
};

class MidiFileWriteMultiTrack {
 public:
  MidiFileWriteMultiTrack(const MidiMultiTrack* tracks, MidiFileWriteStreamFile* stream)
      : tracks_(tracks), stream_(stream) {}

  // Writes the header chunk (format 1) and tracks 0 to trackCount - 1, each
  // closed by an end-of-track event, then flushes the stream. False when a
  // write failed or the arguments do not fit the multitrack or the header.
  bool write(int trackCount, int division);

  // The same in parts, for tracks made one at a time: the header, then each
  // track in order (the caller flushes). False when a write failed or an
  // argument does not fit.
  static bool writeHeader(MidiFileWriteStreamFile& stream, int trackCount, int division);
  static bool writeTrack(MidiFileWriteStreamFile& stream, const MidiTrack& track);

 private:
  const MidiMultiTrack* tracks_;
  MidiFileWriteStreamFile* stream_;
};

}  // namespace quorvel::midi
