// The layout of a .plix song file, declared once: the writer, the check and
// the decoding all walk these tables. A file is the head, the sample paths as
// lines (each ended by a line feed), then one record per channel: its fields,
// then the steps of patterns 0..lastPattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "song/song.h"

namespace quorvel {

// The integers at the start of a song file; SongHead (history.h) is the song's
// own settings in memory.
struct FileHead {
  int32_t version = SONG_FILE_VERSION;
  int32_t lastPattern = 0;
  int32_t bpm = 120;
  int32_t linesPerBeat = 4;
  int32_t channelCount = 0;
  int32_t sampleCount = 0;
};

// Stands for the upper bound of a sample index: below the head's sample count.
constexpr int32_t BELOW_SAMPLE_COUNT = std::numeric_limits<int32_t>::min();

// One integer of the file, little-endian, `width` bytes at `offset` from the
// start of its head, record or step, read into and written from `member`.
template <class Holder>
struct FileField {
  int32_t Holder::*member;
  const char* name;
  size_t offset;
  size_t width;
  int32_t least;  // the range a file may hold
  int32_t most;   // or BELOW_SAMPLE_COUNT
  // Why a value outside the range is refused: "%v" stands for the value,
  // "%c" for the channel. nullptr for a field that takes any value.
  const char* refusal;
};

constexpr int32_t ANY_LOW = std::numeric_limits<int32_t>::min();
constexpr int32_t ANY_HIGH = std::numeric_limits<int32_t>::max();
constexpr int32_t MOST_LINES_PER_BEAT = 16;
constexpr const char* LEVEL_REFUSAL = "channel %c has a level outside 0 to 254";

constexpr size_t HEAD_BYTES = 24;
// KEPT: any version is taken and kept as read, so files of older versions
// still load; the converter warns about them and reads on.
inline constexpr FileField<FileHead> HEAD_FIELDS[] = {
    {&FileHead::version, "version", 0, 4, ANY_LOW, ANY_HIGH, nullptr},
    {&FileHead::lastPattern, "lastPattern", 4, 4, 0, MAX_LAST_PATTERN,
     "pattern count %v is out of range"},
    {&FileHead::bpm, "bpm", 8, 4, 1, ANY_HIGH, "tempo %v is below 1"},
    {&FileHead::linesPerBeat, "linesPerBeat", 12, 4, 1, MOST_LINES_PER_BEAT,
     "lines per beat %v is out of range"},
    {&FileHead::channelCount, "channelCount", 16, 4, 0, MAX_CHANNELS,
     "channel count %v is out of range"},
    {&FileHead::sampleCount, "sampleCount", 20, 4, 0, ANY_HIGH, "sample count %v is negative"},
};

constexpr size_t RECORD_FIELD_BYTES = 28;
// KEPT: on disk the saved gains and the mute flag come before the live
// levels, unlike in memory; every stored file has them so.
// KEPT: the rows are in the order a record's values are checked, not their
// order on disk, so a record with several bad values is refused for the same
// one as it always was: the sample index, the mute flag, then the levels.
inline constexpr FileField<ChannelHead> RECORD_FIELDS[] = {
    {&ChannelHead::sampleIndex, "sampleIndex", 0, 4, 0, BELOW_SAMPLE_COUNT,
     "channel %c names sample %v, which is not listed"},
    {&ChannelHead::muted, "muted", 12, 4, 0, 1, "channel %c has mute flag %v"},
    {&ChannelHead::savedLeft, "savedLeft", 4, 4, 0, MAX_LEVEL, LEVEL_REFUSAL},
    {&ChannelHead::savedRight, "savedRight", 8, 4, 0, MAX_LEVEL, LEVEL_REFUSAL},
    {&ChannelHead::volume, "volume", 16, 4, 0, MAX_LEVEL, LEVEL_REFUSAL},
    {&ChannelHead::left, "left", 20, 4, 0, MAX_LEVEL, LEVEL_REFUSAL},
    {&ChannelHead::right, "right", 24, 4, 0, MAX_LEVEL, LEVEL_REFUSAL},
};

// KEPT: step kinds and params are taken and kept as read: a kind this program
// does not know does nothing when played, and comes back unchanged on saving.
constexpr size_t STEP_BYTES = 8;
inline constexpr FileField<Step> STEP_FIELDS[] = {
    {&Step::kind, "kind", 0, 4, ANY_LOW, ANY_HIGH, nullptr},
    {&Step::param, "param", 4, 4, ANY_LOW, ANY_HIGH, nullptr},
};
constexpr size_t PATTERN_BYTES = STEPS_PER_PATTERN * STEP_BYTES;

// True when the fields cover exactly `bytes` bytes, each once, each of 1 to 4
// bytes (an int32 holds them), every range is a range, and a field without a
// refusal takes any value.
template <class Holder, size_t N>
constexpr bool coversExactly(const FileField<Holder> (&fields)[N], size_t bytes) {
  for (size_t at = 0; at < bytes; ++at) {
    int covering = 0;
    for (const FileField<Holder>& f : fields)
      if (at >= f.offset && at < f.offset + f.width) ++covering;
    if (covering != 1) return false;
  }
  for (const FileField<Holder>& f : fields) {
    if (f.width < 1 || f.width > 4 || f.offset + f.width > bytes) return false;
    if (f.most != BELOW_SAMPLE_COUNT && f.least > f.most) return false;
    if (!f.refusal && (f.least != ANY_LOW || f.most != ANY_HIGH)) return false;
  }
  return true;
}

static_assert(coversExactly(HEAD_FIELDS, HEAD_BYTES));
static_assert(std::size(HEAD_FIELDS) * sizeof(int32_t) == sizeof(FileHead),
              "every member of FileHead is a field of the file");
static_assert(coversExactly(RECORD_FIELDS, RECORD_FIELD_BYTES));
static_assert(std::size(RECORD_FIELDS) * sizeof(int32_t) == sizeof(ChannelHead),
              "every member of ChannelHead is a field of the file");
static_assert(coversExactly(STEP_FIELDS, STEP_BYTES));
static_assert(std::size(STEP_FIELDS) * sizeof(int32_t) == sizeof(Step),
              "every member of Step is a field of the file");

}  // namespace quorvel
