// What the editor keeps beside the song: where the transport stands, the
// editing tools and clipboard, and what the recovery file holds. The screens
// read these (ui/view.h); only the editor's commands change the song.
#pragma once

#include <cstdint>
#include <vector>

#include "song/song.h"
#include "song/step_kind.h"

namespace quorvel {

// The step clock and where it stands.
struct Transport {
  bool playing = false;
  int32_t currentStep = 0;  // the next step to play
  int32_t previousStep = -1;
  int32_t currentPattern = 0;
  bool loopPattern = true;
  bool loopSong = false;
  int32_t latency = 0;
  uint32_t lastTick = 0;
};

// A choice on the copy or paste line: closed, all channels, or one channel.
// The choices run in the order the line steps through them: all, C0, C1...
class ChannelChoice {
 public:
  static constexpr ChannelChoice closed() { return ChannelChoice(0); }
  static constexpr ChannelChoice all() { return ChannelChoice(1); }
  static constexpr ChannelChoice channel(int32_t c) { return ChannelChoice(c + 2); }

  constexpr bool open() const { return code_ != 0; }
  constexpr bool isAll() const { return code_ == 1; }
  constexpr bool isChannel() const { return code_ >= 2; }
  constexpr int32_t channelIndex() const { return code_ - 2; }  // for isChannel()
  // One further along the line (all -> C0 -> C1...) or back (never past all).
  constexpr ChannelChoice next() const { return ChannelChoice(code_ + 1); }
  constexpr ChannelChoice previous() const { return ChannelChoice(code_ > 1 ? code_ - 1 : code_); }
  constexpr bool operator==(const ChannelChoice&) const = default;

 private:
  constexpr explicit ChannelChoice(int32_t code) : code_(code) {}
  int32_t code_ = 0;  // 0 closed, 1 all, n + 2 channel n
};

// Step tools, the clipboard, mute all and the randomizer.
struct Editing {
  StepTool stepTool = StepTool::Note;
  int32_t offsetPercent = 0;
  std::vector<Pattern> clipboard;
  // Where the clipboard came from: all channels, or one channel.
  ChannelChoice copySource = ChannelChoice::closed();
  int32_t randomKind = Note;
  int32_t randomTarget = -1;  // -1 all channels
  int32_t muteAll = 0;
};

// Desktop: the working song kept in the recovery file while it is unsaved.
struct Autosave {
  bool written = false;       // a write was tried in this run
  uint32_t lastWrite = 0;     // when
  bool fileHolds = false;     // the file holds a song of this run
  uint64_t writtenState = 0;  // the history's state it holds
  bool failing = false;       // the last write failed (said once)
  // A file an earlier run left is waiting for the player's answer: it is
  // neither written over nor removed until then.
  bool paused = false;
};

}  // namespace quorvel
