// The in-memory song: channels, their patterns of 16 steps, the sample bank
// and the names the song is saved and was loaded under. No SDL here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

constexpr int32_t STEPS_PER_PATTERN = 16;
constexpr int32_t MAX_LAST_PATTERN = 42999;
constexpr int32_t MAX_CHANNELS = 512;
constexpr int32_t SONG_FILE_VERSION = 20;
constexpr int32_t MAX_LEVEL = 254;

// What a step does to its channel's voice when it falls due. Codes 9 to 15
// (and anything a damaged file holds) do nothing.
enum StepKind : int32_t {
  Empty = 0,
  Note = 1,
  NoteOff = 2,
  Reverse = 3,
  Offset = 4,
  NoteReverse = 5,
  NoteOffset = 6,
  ReverseOffset = 7,
  NoteReverseOffset = 8,
};

struct Step {
  int32_t kind = 0;
  int32_t param = 0;
  bool operator==(const Step&) const = default;
};

// Sixteen steps by value: a channel's patterns are one contiguous array.
struct Pattern {
  std::array<Step, STEPS_PER_PATTERN> steps{};
  Step& operator[](int32_t s) { return steps[static_cast<size_t>(s)]; }
  const Step& operator[](int32_t s) const { return steps[static_cast<size_t>(s)]; }
  bool operator==(const Pattern&) const = default;
};
static_assert(sizeof(Step) == 8);
static_assert(sizeof(Pattern) == 128);

struct Channel;

// A channel's settings without its patterns: what a channel record of a song
// file holds besides the steps, and what undo puts back as one. Declared once,
// as the base of Channel, so that the two cannot drift apart.
struct ChannelHead {
  int32_t sampleIndex = 0;
  int32_t volume = MAX_LEVEL;
  int32_t savedLeft = 127;
  int32_t savedRight = 127;
  int32_t left = 127;
  int32_t right = 127;
  int32_t muted = 0;
  bool operator==(const ChannelHead&) const = default;

  static ChannelHead of(const Channel& c);
  void applyTo(Channel& c) const;
};

struct Channel : ChannelHead {
  int32_t id = 0;  // its position in the song
  std::vector<Pattern> patterns;

  Channel() = default;
  bool operator==(const Channel&) const = default;
  // A fresh channel with lastPattern + 1 empty patterns and the default levels.
  Channel(int32_t sampleIndex, int32_t lastPattern);

  void mute();
  void unmute();
  void toggleMute();  // muted becomes 1 - muted, with the matching transition

  // Level rule: volume = left + right <= 254 while not muted. Each returns
  // whether the change was applied.
  bool changeVolume(int32_t delta);
  bool changeLeft(int32_t delta);
  bool changeRight(int32_t delta);
};

inline ChannelHead ChannelHead::of(const Channel& c) { return c; }
inline void ChannelHead::applyTo(Channel& c) const { static_cast<ChannelHead&>(c) = *this; }

// A decoded sound in the device format (signed 16-bit little-endian stereo).
// Pure data: decoding lives in the audio subsystem.
struct Sample {
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;  // bytes of data
  std::string name;     // at most 5 characters, for the channel label
  std::string path;     // exactly as the caller built it
  // Its file could not be read when the song was loaded: the channel stays
  // silent, and the path is kept so that the song saves back as it was.
  bool missing = false;

  Sample() = default;
  // Sets path and the display name; the data stays empty.
  explicit Sample(std::string path);

  void free();
  bool empty() const { return !data || length == 0; }

  // Base name without its last four characters, at most five characters kept.
  static std::string nameFromPath(const std::string& path);
};

// The last index of a bank, taken away so that it can be put back as it was
// (undoing the channel that brought the sample in, and redoing it).
struct BankEntry {
  std::unique_ptr<Sample> sample;  // when no other index shared it
  int32_t sharedWith = -1;         // else the index whose sample it named
  std::string spelling;            // its own path text, if it had one
  bool valid = false;
};

// The song's ordered, append-only list of samples. Samples never move in
// memory while they are in the bank, so voices can point at them. Several
// indexes may share one sample: a song that lists one path many times holds
// its sound once.
class SampleBank {
 public:
  // Index of the first sample whose path equals `path`, or -1.
  int32_t findByPath(const std::string& path) const;
  // Appends and returns the new index.
  int32_t append(std::unique_ptr<Sample> sample);
  // Appends a further index for the sample at `index` (a valid index) and
  // returns it; both indexes then name the same sample. `spelling` is the
  // new index's own path text when it names the file differently ("./a.wav"
  // and "././a.wav"): a song is saved back with each line as it was.
  int32_t appendShared(int32_t index, const std::string& spelling = {});
  // Takes the last index away. Its sample moves into the entry, so whatever
  // still points at the sound keeps pointing at live memory while the entry
  // lives. Empty entry when the bank is empty.
  BankEntry takeLast();
  // Puts back what takeLast took, at the end.
  void putBack(BankEntry entry);
  // The path of index i as its line spelled it.
  const std::string& path(int32_t i) const;
  void clear();
  // Heap bytes of the samples' sound and of the bank's lists, about.
  size_t heapBytes() const;

  int32_t size() const { return static_cast<int32_t>(slots_.size()); }
  bool validIndex(int32_t i) const { return i >= 0 && i < size(); }
  Sample& operator[](int32_t i) { return *samples_[slots_[static_cast<size_t>(i)]]; }
  const Sample& operator[](int32_t i) const { return *samples_[slots_[static_cast<size_t>(i)]]; }

 private:
  std::vector<std::unique_ptr<Sample>> samples_;  // each distinct sample once
  std::vector<uint32_t> slots_;                   // per index: its entry in samples_
  // Indexes whose path text differs from their sample's: few, kept aside.
  std::unordered_map<int32_t, std::string> spellings_;
};

struct Song {
  int32_t lastPattern = 0;
  int32_t bpm = 120;
  int32_t linesPerBeat = 4;
  std::vector<Channel> channels;
  SampleBank sampleBank;
  std::string songName = "mysong";
  // The file name, without ".plix", of the song loaded last, and whether one
  // has been loaded at all: a song loaded from ".plix" has an empty name.
  std::string lastLoadedName;
  bool loadedOnce = false;

  int32_t channelCount() const { return static_cast<int32_t>(channels.size()); }
  // Heap bytes held by the channels, their patterns and the sample bank, about:
  // what replacing the song gives back.
  size_t heapBytes() const;
  bool hasChannel(int32_t c) const { return c >= 0 && c < channelCount(); }

  // Length of one step in milliseconds: (60000 / bpm) >> 2, a quarter of a
  // beat whatever linesPerBeat says. Lines per beat only marks the beats on
  // the grid; a song plays at the same speed whichever grid it is shown on.
  int32_t stepDuration() const;

  // Appends a channel for `sampleIndex` with id = its position. Refused (false)
  // when MAX_CHANNELS exist: the voice table has no room for more.
  bool addChannel(int32_t sampleIndex);
  // Removes channel d and renumbers the ids after it. False when d names no channel.
  bool deleteChannel(int32_t d);

  // lastPattern + 1 (below MAX_LAST_PATTERN), adding a pattern to every
  // channel that needs one. False at the limit.
  bool growLastPattern();
  // lastPattern - 1 while above 0; patterns beyond stay in memory. False at 0.
  bool shrinkLastPattern();

  // The song part of making a new song: defaults, empty bank and channel list.
  // Names are kept. The caller stops the voices first.
  void resetForNewSong();
};

}  // namespace quorvel
