#include "tools/plixtomid/converter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>

#include "song/atomic_file.h"
#include "song/step_kind.h"

namespace quorvel {

namespace {

constexpr uint32_t MICROSECONDS_PER_MINUTE = 60000000;
constexpr int32_t MAX_BPM_IN_16_BITS = 0xFFFF / 32;  // 2047

constexpr const char* USAGE_LINE = "Usage: plixtomid filename.plix [no note off mode]";
constexpr const char* HELP_TEXT =
    "Writes a Standard MIDI File next to a quorvel song: song.plix gives song.mid.\n"
    "Each channel becomes one track on its own MIDI channel, note 48 for every note\n"
    "step, one tick per step at four ticks to the quarter note. A second argument of\n"
    "any content puts a note-off before every note.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

void putChannelEvents(const Channel& channel, int32_t lastPattern, int midiCh, bool noNoteOffMode,
                      midi::MidiTrack& track) {
  const midi::MidiMessage noteOn =
      midi::MidiMessage::noteOn(midiCh, MIDI_NOTE, noteVelocity(channel.volume));
  const midi::MidiMessage noteOff =
      midi::MidiMessage::noteOff(midiCh, MIDI_NOTE, MIDI_NOTE_OFF_VELOCITY);
  track.putEvent(
      0, midi::MidiMessage::controlChange(midiCh, MIDI_PAN_CONTROLLER, panValue(channel.left)));

  const size_t patterns = std::min(channel.patterns.size(), static_cast<size_t>(lastPattern) + 1);
  uint32_t tick = 0;
  for (size_t p = 0; p < patterns; ++p) {
    for (const Step& step : channel.patterns[p].steps) {
      if (startsNote(step.kind)) {
        // Without a stop step a note would sound on; the automatic note-off
        // ends the previous one at the same tick, before the new note starts.
        if (noNoteOffMode) track.putEvent(tick, noteOff);
        track.putEvent(tick, noteOn);
      } else if (stopsNote(step.kind)) {
        track.putEvent(tick, noteOff);
      }
      ++tick;
    }
  }
}

}  // namespace

uint32_t tempoMicroseconds(int32_t bpm) {
  if (bpm < 1) return midi::MAX_TEMPO;  // no tempo to speak of: the slowest one
  uint32_t us;
  if (bpm <= MAX_BPM_IN_16_BITS) {
    const uint32_t scaled = static_cast<uint32_t>(bpm) * 32;
    us = (MICROSECONDS_PER_MINUTE / scaled) * 32;
  } else {
    us = std::max<uint32_t>(MICROSECONDS_PER_MINUTE / static_cast<uint32_t>(bpm), 1);
  }
  return std::min(us, midi::MAX_TEMPO);
}

int midiChannel(int32_t c) {
  return static_cast<int>((static_cast<int64_t>(c) + 1) % 16 + 16) % 16;
}

int noteVelocity(int32_t volume) { return std::clamp<int32_t>(volume, 0, 127); }

int panValue(int32_t left) { return std::clamp<int32_t>(left / 2, 0, 127); }

midi::MidiMultiTrack buildMultiTrack(const SongFileData& song, bool noNoteOffMode) {
  const int channels = static_cast<int>(song.channels.size());
  midi::MidiMultiTrack tracks(channels + 1);
  tracks.getTrack(0)->putEvent(0, midi::MidiMessage::tempoEvent(tempoMicroseconds(song.bpm)));
  const int32_t lastPattern = std::max(song.lastPattern, 0);
  for (int c = 0; c < channels; ++c) {
    putChannelEvents(song.channels[static_cast<size_t>(c)], lastPattern, midiChannel(c),
                     noNoteOffMode, *tracks.getTrack(c + 1));
  }
  return tracks;
}

std::string midiOutputName(const std::string& input) { return exportName(input, "mid"); }

namespace {

// Writes through `body` into the file that replaces `path` whole once it is
// complete: a failed write leaves the old contents.
bool writeFileThrough(const std::string& path,
                      const std::function<bool(midi::MidiFileWriteStreamFile&)>& body) {
  // The writer streams into a FILE; a cookie stream hands its bytes to the
  // atomic file's sink. A failed write is thrown out of the producer.
  struct Abandoned {};
  try {
    return writeFileAtomically(path,
                               [&](const ByteSink& sink) {
                                 cookie_io_functions_t io{};
                                 io.write = [](void* cookie, const char* bytes,
                                               size_t size) -> ssize_t {
                                   const ByteSink& out = *static_cast<const ByteSink*>(cookie);
                                   return out(reinterpret_cast<const uint8_t*>(bytes), size)
                                              ? static_cast<ssize_t>(size)
                                              : -1;
                                 };
                                 FILE* file = fopencookie(const_cast<ByteSink*>(&sink), "wb", io);
                                 if (file == nullptr) throw Abandoned{};
                                 bool written = false;
                                 {
                                   midi::MidiFileWriteStreamFile stream(file);
                                   try {
                                     written = body(stream);
                                   } catch (const std::bad_alloc&) {
                                     written = false;
                                   }
                                 }
                                 if (std::fclose(file) != 0 || !written) throw Abandoned{};
                               })
        .ok;
  } catch (const Abandoned&) {
    return false;
  }
}

}  // namespace

bool writeMidiFile(const std::string& path, const midi::MidiMultiTrack& tracks) {
  return writeFileThrough(path, [&](midi::MidiFileWriteStreamFile& stream) {
    midi::MidiFileWriteMultiTrack writer(&tracks, &stream);
    return writer.write(tracks.getNumTracks(), MIDI_DIVISION);
  });
}

bool writeSongAsMidi(const std::string& path, const SongFileData& song, bool noNoteOffMode) {
  return writeFileThrough(path, [&](midi::MidiFileWriteStreamFile& stream) {
    using Writer = midi::MidiFileWriteMultiTrack;
    const int channels = static_cast<int>(song.channels.size());
    if (!Writer::writeHeader(stream, channels + 1, MIDI_DIVISION)) return false;
    midi::MidiTrack track;
    track.putEvent(0, midi::MidiMessage::tempoEvent(tempoMicroseconds(song.bpm)));
    if (!Writer::writeTrack(stream, track)) return false;
    const int32_t lastPattern = std::max(song.lastPattern, 0);
    for (int c = 0; c < channels; ++c) {
      track.clear();
      putChannelEvents(song.channels[static_cast<size_t>(c)], lastPattern, midiChannel(c),
                       noNoteOffMode, track);
      if (!Writer::writeTrack(stream, track)) return false;
    }
    return stream.flush();
  });
}

int runPlixToMid(int argc, const char* const* argv, std::ostream& out) {
  if (argc != 2 && argc != 3) {
    out << USAGE_LINE << "\n";
    return -1;
  }
  // KEPT: only these two exact words are options; any other single argument is a
  // song file, as it always was (a song really named so is reached as ./--help).
  if (argc == 2 && std::string(argv[1]) == "--help") {
    out << USAGE_LINE << "\n" << HELP_TEXT;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    out << "plixtomid (quorvel) " << QUORVEL_VERSION << "\n";
    return 0;
  }
  const std::string input = argv[1];
  const bool noNoteOffMode = argc == 3;

  SongFileData song;
  ReadResult result;
  try {
    result = readSongFile(input, song);
  } catch (const std::bad_alloc&) {
    result.status = ReadStatus::OutOfMemory;
  }
  if (result.status == ReadStatus::CannotOpen) {
    out << "Can't open the .plix file.\n";
    return -1;
  }
  // The warning belongs to the header: a file refused further on still gets
  // it. KEPT: the messages stay word for word, spelling included: scripts
  // around the tool match them.
  if (result.version != SONG_FILE_VERSION) {
    out << "WARNING: Versions do not match, possible crach can occur.\n";
  }
  if (result.status != ReadStatus::Ok) {
    out << "Error occured while reading the .plix file.\n";
    return -1;
  }

  out << "Read finished, now exporting file \"" << input << "\" to .mid.\n";
  const std::string name = midiOutputName(input);
  bool written = false;
  // An input that already ends in .mid would be its own output: the song file
  // is not overwritten by its conversion.
  // A link named like the output that leads to the song is no way around it.
  const std::string file = followLinks(name);
  std::error_code ec;
  if (name != input && !(!file.empty() && std::filesystem::equivalent(file, input, ec))) {
    // What an earlier export killed half-way left beside the file.
    if (!file.empty()) removeLeftoverTemporaries(folderOf(file), ".mid");
    // Track by track: memory holds the song and one track, not every track.
    written = writeSongAsMidi(name, song, noNoteOffMode);
  }
  if (written) {
    out << "Finished exporting MIDI file '" << name << "'.\n";
  } else {
    out << "Error while writing MIDI file '" << name << "'.\n";
  }
  out.flush();
  return 0;
}

}  // namespace quorvel
