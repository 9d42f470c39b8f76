// Songs that exercise what a song file holds, each named for what it is there
// to show.
#pragma once

#include <string>
#include <vector>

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

// The song without its sound: its settings, names and channels, and one bank
// index per index of its bank, each a sample of that index's path.
Song copyOf(const Song& song);

// Every value in which `actual` differs from `expected`, named ("channel 2
// muted: 0, not 1"); empty when they agree. Compared: the song's settings and
// names, the bank's paths, and every channel's id, head and the steps of
// patterns 0..lastPattern (the ones a song file holds). The channels' heads
// are compared through the file's record table, which must cover all of
// ChannelHead, so a field added there is compared without more ado; a field
// added to Song or Channel goes into this and copyOf (the build stops at a
// Channel that grew without them).
std::vector<std::string> songDifferences(const Song& expected, const Song& actual);

}  // namespace quorvel::testing
