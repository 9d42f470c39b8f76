// Songs that exercise what a song file holds, each named for what it is there
// to show.
#pragma once

#include "song/song.h"
#include "song/song_file.h"

namespace quorvel::testing {

// Two samples, three channels over them (two share one), one muted, a
// pattern held in memory beyond the song's end, and steps of every sort.
Song songWithHiddenPattern();

// Three samples (one with an empty path), three channels and three patterns,
// one channel panned and one muted, ramps of step kinds and an offset.
Song songWithUnnamedSample();

// Many channels (past the fifteen MIDI channels) and patterns, every step kind
// 0..16, extreme params and tempo, levels across their range and sample paths
// with bytes above 0x7F.
Song songAtTheLimits();

// The song a file's data makes: its settings, channels and one bank index
// per path line (no sound), so that it encodes back to the file's bytes.
Song songFrom(const SongFileData& data);

}  // namespace quorvel::testing
