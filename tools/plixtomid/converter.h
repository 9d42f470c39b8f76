// plixtomid: a song file to a format-1 Standard MIDI File, one track per
// channel, one tick per step, four ticks per quarter note.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "song/song_file.h"
#include "tools/plixtomid/midi_file.h"

namespace quorvel {

constexpr int MIDI_DIVISION = 4;  // ticks per quarter note: one tick per step
constexpr int MIDI_NOTE = 48;
constexpr int MIDI_NOTE_OFF_VELOCITY = 64;
constexpr int MIDI_PAN_CONTROLLER = 10;

// Microseconds per quarter note for a tempo in beats per minute:
// (60000000 / (bpm * 32)) * 32 while bpm * 32 fits 16 bits, 60000000 / bpm
// (at least 1) above that, and never more than midi::MAX_TEMPO.
uint32_t tempoMicroseconds(int32_t bpm);

// MIDI channel of the song's channel c (0-based): c + 1, wrapping after 15.
int midiChannel(int32_t c);
// Note-on velocity for a channel volume: the volume up to 127, 127 above.
int noteVelocity(int32_t volume);
// Pan value for a left gain: left / 2, kept within a data byte.
int panValue(int32_t left);

// Track 0 holds the tempo, track c + 1 the events of channel c.
midi::MidiMultiTrack buildMultiTrack(const SongFileData& song, bool noNoteOffMode);

// The input path with the extension of its last component replaced by "mid",
// or with ".mid" appended when that component has none.
std::string midiOutputName(const std::string& input);

// Writes the multitrack (every track, division MIDI_DIVISION) to `path` through
// a temporary file beside it that is renamed over `path` once complete. On
// failure nothing is left under `path` or the temporary name, and an existing
// file at `path` is untouched.
bool writeMidiFile(const std::string& path, const midi::MidiMultiTrack& tracks);

// The file writeMidiFile(path, buildMultiTrack(song, noNoteOffMode)) writes,
// made one track at a time so that only one track is in memory at once.
bool writeSongAsMidi(const std::string& path, const SongFileData& song, bool noNoteOffMode);

// The whole program: arguments as main receives them, messages to `out`.
// Returns the exit status.
int runPlixToMid(int argc, const char* const* argv, std::ostream& out);

}  // namespace quorvel
