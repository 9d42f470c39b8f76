// Undo and redo for the song: a journal of what each change replaced, not
// copies of the song. Every edit goes through the History, which writes down
// the value it replaces and then applies the new one; undoing a change puts
// the old values back in reverse order. No SDL here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

#include "song/song.h"

namespace quorvel {

// The song's own settings.
struct SongHead {
  int32_t lastPattern = 0;
  int32_t bpm = 120;
  int32_t linesPerBeat = 4;
  bool operator==(const SongHead&) const = default;

  static SongHead of(const Song& song);
};

// What undo or redo changed beyond steps and levels, so that the caller can
// stop the voices of channels that moved and read the screen again.
struct Replayed {
  bool done = false;           // false: there was nothing to undo or redo
  bool channelsMoved = false;  // channels were inserted or removed
  bool songHeadChanged = false;
};

class History {
 public:
  static constexpr size_t MAX_BYTES = size_t{16} << 20;
  // A new song holds almost nothing, and four times nothing would leave no
  // room for a single stroke: the bound never goes below this.
  static constexpr size_t MIN_BYTES = size_t{64} << 10;

  // What the last closed change did to the history.
  enum class Fit { Kept, DroppedOldest, Cleared };

  // Edits between begin() and the matching end() are one undo step; begin
  // and end nest, the step closing at the outermost end. An edit outside any
  // begin/end is a step of its own. A step that changed nothing leaves no
  // trace.
  void begin(const Song& song);
  void end(const Song& song);
  bool open() const { return depth_ > 0; }
  // The open step has noted something: closing it may leave a step.
  bool pending() const {
    return !current_.records.empty() || !touchedPatterns_.empty() || !touchedChannels_.empty() ||
           !touchedExternals_.empty() || songTouched_ || overflowed_;
  }

  // Each records what it replaces and applies the change. Out-of-range
  // positions are ignored, and so is a value equal to the one it replaces.
  void setStep(Song& song, int32_t channel, int32_t pattern, int32_t step, Step value);
  void setPattern(Song& song, int32_t channel, int32_t pattern, const Pattern& value);
  void setChannelHead(Song& song, int32_t channel, const ChannelHead& value);
  void setSongHead(Song& song, const SongHead& value);
  // A state the song file does not hold but that a change of the player's
  // should take back too (the transport's loop flags). The target must live
  // as long as the history.
  void setExternal(Song& song, int32_t& target, int32_t value);
  // Appends a channel for `sampleIndex` as Song::addChannel does; false when
  // the song is full.
  bool addChannel(Song& song, int32_t sampleIndex);
  // Removes channel `at` (with its patterns) as Song::deleteChannel does.
  bool deleteChannel(Song& song, int32_t at);
  // Appends a sample to the bank and returns its index; undoing the step
  // takes it away again.
  int32_t appendSample(Song& song, std::unique_ptr<Sample> sample);

  // For code that edits the song in place: called before it changes a
  // pattern, a channel's settings, the song's settings or an outside value
  // inside an open step, each notes the value it had the first time; when
  // the step closes (or a channel is added or deleted) whatever differs
  // becomes a record. Outside an open step they do nothing.
  void touchPattern(const Song& song, int32_t channel, int32_t pattern);
  void touchChannel(const Song& song, int32_t channel);
  void touchSong(const Song& song);
  void touchExternal(int32_t& target);
  void touchExternal(bool& target);

  // For code that adds to the song itself: the channel just appended at the
  // end, the sample just appended to the bank.
  void noteChannelAdded(const Song& song);
  void noteSampleAppended(const Song& song);

  bool canUndo() const { return !undo_.empty() && depth_ == 0; }
  bool canRedo() const { return !redo_.empty() && depth_ == 0; }
  Replayed undo(Song& song);
  Replayed redo(Song& song);

  // A new song (load, new song): nothing to take back.
  void clear();

  // The song as it is now, as one number: equal numbers mean equal songs
  // along this history (undoing back to a saved state gives its number back).
  uint64_t state() const { return state_; }
  Fit lastFit() const { return lastFit_; }
  size_t bytes() const { return bytes_; }
  size_t steps() const { return undo_.size(); }
  // The bound for a song of `songBytes` in memory: 4 times that, within
  // MIN_BYTES and MAX_BYTES. A change is measured against the larger of the
  // song before and after it, so that deleting most of a song can be undone.
  static size_t limitFor(size_t songBytes);

 private:
  struct StepEdit {
    int32_t channel, pattern, step;
    Step before, after;
  };
  struct HeadEdit {
    int32_t channel;
    ChannelHead before, after;
  };
  struct PatternEdit {
    int32_t channel, pattern;
    std::unique_ptr<std::array<Pattern, 2>> beforeAfter;
  };
  struct SongEdit {
    SongHead before, after;
  };
  // An outside value, a number or a flag.
  struct ExternalRef {
    int32_t* number = nullptr;
    bool* flag = nullptr;
    int32_t get() const { return number ? *number : static_cast<int32_t>(*flag); }
    void set(int32_t v) const {
      if (number)
        *number = v;
      else
        *flag = v != 0;
    }
    bool operator==(const ExternalRef&) const = default;
  };
  struct ExternalEdit {
    ExternalRef target;
    int32_t before, after;
  };
  struct ChannelEdit {
    int32_t at;
    bool inserted;                     // else removed
    std::unique_ptr<Channel> channel;  // while it is out of the song
  };
  struct SampleEdit {
    BankEntry entry;  // while it is out of the bank
  };
  using Record = std::variant<StepEdit, PatternEdit, HeadEdit, SongEdit, ExternalEdit, ChannelEdit,
                              SampleEdit>;

  struct Change {
    std::vector<Record> records;
    size_t bytes = 0;     // what the records own until closed, then all of it
    uint64_t before = 0;  // state() before it
    uint64_t after = 0;   // and after it
    // The song's size in memory before its first change, measured then
    // rather than at every begin: a step is opened on every pass.
    size_t songBytes = 0;
    bool measured = false;
  };

  void record(Record r, size_t heap);
  // Turns the touched values that changed into records.
  void settle(const Song& song);
  void measure(const Song& song);
  void touch(ExternalRef target);

  struct TouchedPattern {
    int32_t channel, pattern;
    Pattern before;
  };
  struct TouchedChannel {
    int32_t channel;
    ChannelHead before;
  };
  struct TouchedExternal {
    ExternalRef target;
    int32_t before;
  };
  std::vector<TouchedPattern> touchedPatterns_;
  std::vector<TouchedChannel> touchedChannels_;
  std::vector<TouchedExternal> touchedExternals_;
  bool songTouched_ = false;
  SongHead songBefore_;
  void startImplicit();
  void endImplicit(const Song& song);
  static size_t heapOf(const Channel& c);
  static void replay(Song& song, Record& r, bool forward, Replayed& out);

  std::deque<Change> undo_;
  std::vector<Change> redo_;
  Change current_;
  int32_t depth_ = 0;
  bool overflowed_ = false;  // the open change outgrew the bound
  size_t bytes_ = 0;         // undo_ and redo_
  uint64_t state_ = 0;
  uint64_t nextState_ = 1;
  Fit lastFit_ = Fit::Kept;
};

}  // namespace quorvel
