/*
 * Encodes timed messages into track bytes as they are appended, then wraps those bytes in the
 * chunks of a MIDI file. Each track carries its last time and running status from one event to the
 * next, so events have to be appended in time order for the deltas to add up to the given ticks.
 * The stream keeps its first failure, which lets the header and track writers issue several writes
 * and test the result once at the end.
 */
#include "tools/plixtomid/midi_file.h"

#include <algorithm>

namespace quorvel::midi {

namespace {

constexpr uint8_t NOTE_OFF = 0x80;
constexpr uint8_t NOTE_ON = 0x90;
constexpr uint8_t CONTROL_CHANGE = 0xB0;
constexpr uint8_t META = 0xFF;
constexpr uint8_t META_TEMPO = 0x51;
constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr int FORMAT = 1;

// The masks keep the fields apart: channel 16 would otherwise turn 0x80 into 0x90, a note-off into
// a note-on. Data wraps too, 128 becoming 0, so callers limit values beforehand.
MidiMessage channelMessage(uint8_t kind, int channel, int data1, int data2) {
  MidiMessage m;
  m.type = MidiMessage::Type::Channel;
  m.status = static_cast<uint8_t>(kind | (static_cast<unsigned>(channel) & 0x0F));
  m.data1 = static_cast<uint8_t>(static_cast<unsigned>(data1) & 0x7F);
  m.data2 = static_cast<uint8_t>(static_cast<unsigned>(data2) & 0x7F);
  return m;
}

}  // namespace

MidiMessage MidiMessage::controlChange(int channel, int controller, int value) {
  return channelMessage(CONTROL_CHANGE, channel, controller, value);
}

MidiMessage MidiMessage::noteOn(int channel, int note, int velocity) {
  return channelMessage(NOTE_ON, channel, note, velocity);
}

MidiMessage MidiMessage::noteOff(int channel, int note, int velocity) {
  return channelMessage(NOTE_OFF, channel, note, velocity);
}

MidiMessage MidiMessage::tempoEvent(uint32_t microsecondsPerQuarter) {
  MidiMessage m;
  m.type = Type::Tempo;
  m.tempo = std::min(microsecondsPerQuarter, MAX_TEMPO);
  return m;
}

// For example 200 splits into 0x48 and 0x01 and is written as 0x81 0x48. Five groups hold 35 bits,
// enough for any 32-bit value.
void MidiTrack::putVariableLength(uint32_t value) {
  // Seven bits per byte, most significant group first; every byte but the
  // last has its top bit set.
  uint8_t groups[5];
  int n = 0;
  // The test comes last so that 0 still yields one byte.
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) bytes_.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  bytes_.push_back(groups[0]);
}

void MidiTrack::putEvent(uint32_t time, const MidiMessage& message) {
  putVariableLength(time >= lastTime_ ? time - lastTime_ : 0);
  lastTime_ = time;
  ++events_;
  if (message.type == MidiMessage::Type::Tempo) {
    // Limited again because the field is public and a message need not come from tempoEvent;
    // 0x1000000 would otherwise be written as three zero bytes.
    const uint32_t t = std::min(message.tempo, MAX_TEMPO);
    const uint8_t event[6] = {META,
                              META_TEMPO,
                              3,
                              static_cast<uint8_t>(t >> 16),
                              static_cast<uint8_t>(t >> 8),
                              static_cast<uint8_t>(t)};
    bytes_.insert(bytes_.end(), event, event + 6);
    runningStatus_ = 0;  // a reader forgets the running status at a meta event
    return;
  }
  // A second note-on on the same channel thus takes only its delta and two data bytes.
  if (message.status != runningStatus_) {
    bytes_.push_back(message.status);
    runningStatus_ = message.status;
  }
  bytes_.push_back(message.data1);
  bytes_.push_back(message.data2);
}

void MidiTrack::clear() {
  bytes_.clear();
  // The next track's first delta must count from tick 0, and its first channel event must write
  // its status.
  lastTime_ = 0;
  runningStatus_ = 0;
  events_ = 0;
}

MidiMultiTrack::MidiMultiTrack(int trackCount)
    : tracks_(static_cast<size_t>(std::max(trackCount, 0))) {}

MidiTrack* MidiMultiTrack::getTrack(int i) {
  return i >= 0 && i < getNumTracks() ? &tracks_[static_cast<size_t>(i)] : nullptr;
}

const MidiTrack* MidiMultiTrack::getTrack(int i) const {
  return i >= 0 && i < getNumTracks() ? &tracks_[static_cast<size_t>(i)] : nullptr;
}

bool MidiFileWriteStreamFile::writeBytes(const uint8_t* bytes, size_t count) {
  if (!ok_) return false;
  // An empty track may hand over a null pointer with count 0, so fwrite is not called then.
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count) ok_ = false;
  return ok_;
}

bool MidiFileWriteStreamFile::writeU16(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return writeBytes(b, 2);
}

bool MidiFileWriteStreamFile::writeU32(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return writeBytes(b, 4);
}

bool MidiFileWriteStreamFile::flush() {
  // Buffered bytes may fail to reach the file only here, for instance on a full disk.
  if (ok_ && std::fflush(file_) != 0) ok_ = false;
  return ok_;
}

namespace {
const uint8_t HEADER_ID[4] = {'M', 'T', 'h', 'd'};
const uint8_t TRACK_ID[4] = {'M', 'T', 'r', 'k'};
// The leading delta of 0 ends the track on the tick of its last event.
const uint8_t END_OF_TRACK[4] = {0x00, META, META_END_OF_TRACK, 0x00};
}  // namespace

bool MidiFileWriteMultiTrack::writeHeader(MidiFileWriteStreamFile& s, int trackCount,
                                          int division) {
  if (trackCount < 1 || trackCount > 0xFFFF) return false;
  // With bit 15 set, the field would mean time-code units instead.
  if (division < 1 || division > 0x7FFF) return false;  // ticks per quarter note
  s.writeBytes(HEADER_ID, 4);
  s.writeU32(6);
  s.writeU16(FORMAT);
  s.writeU16(static_cast<uint16_t>(trackCount));
  s.writeU16(static_cast<uint16_t>(division));
  return s.ok();
}

bool MidiFileWriteMultiTrack::writeTrack(MidiFileWriteStreamFile& s, const MidiTrack& track) {
  const std::vector<uint8_t>& bytes = track.bytes();
  // The length counts the four closing bytes, which the track itself does not hold.
  const uint64_t length = bytes.size() + sizeof END_OF_TRACK;
  if (length > 0xFFFFFFFFu) return false;  // the chunk length field has 32 bits
  s.writeBytes(TRACK_ID, 4);
  s.writeU32(static_cast<uint32_t>(length));
  s.writeBytes(bytes.data(), bytes.size());
  s.writeBytes(END_OF_TRACK, sizeof END_OF_TRACK);
  return s.ok();
}

// False can come after part of the file has been written, so the caller has to discard the output.
// The check against getNumTracks also keeps getTrack from returning nullptr in the loop.
bool MidiFileWriteMultiTrack::write(int trackCount, int division) {
  if (tracks_ == nullptr || stream_ == nullptr) return false;
  if (trackCount > tracks_->getNumTracks()) return false;
  if (!writeHeader(*stream_, trackCount, division)) return false;
  for (int i = 0; i < trackCount; ++i) {
    if (!writeTrack(*stream_, *tracks_->getTrack(i))) return false;
  }
  return stream_->flush();
}

}  // namespace quorvel::midi
