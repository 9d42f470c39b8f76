// The editor core: the song, its undo history, the transport, the saved
// state and the autosave decisions, and the commands that change them. No
// SDL and no screens here: app/ maps buttons, keys, clicks and MIDI to these
// commands and redraws from what they report as changed.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/state.h"
#include "song/history.h"
#include "song/song.h"

namespace quorvel {

// What a command changed, for the screens to redraw and the caller to tell.
struct Changed {
  enum Part : uint32_t {
    Cells = 1u << 0,         // steps of a pattern
    ChannelHead = 1u << 1,   // a channel's settings (mute, levels)
    Channels = 1u << 2,      // channels added, removed or moved
    SongSettings = 1u << 3,  // tempo, lines per beat, song length
    WholeSong = 1u << 4,     // anything (undo, redo, load)
    Transport = 1u << 5,     // pattern shown, playing or not
    Tools = 1u << 6,         // clipboard, step tool, randomizer settings
  };
  uint32_t parts = 0;
  // The channel changed when it is one; -1 for several or none.
  int32_t channel = -1;

  constexpr bool any() const { return parts != 0; }
  constexpr bool has(Part part) const { return (parts & part) != 0; }
  static constexpr Changed of(uint32_t parts, int32_t channel = -1) { return {parts, channel}; }
  constexpr bool operator==(const Changed&) const = default;
};

// How the editor reaches the audio side: the song's channels are changed
// under its lock (the callback reads them), and voices that would read what
// a change takes away are stopped under it. The default does nothing: no
// audio (the tests of the commands, the tools).
class AudioSide {
 public:
  virtual ~AudioSide() = default;
  virtual void lock() {}
  virtual void unlock() {}
  // Under the lock: every voice stops (channels moved; a sample may go).
  virtual void silenceAll() {}
  // Under the lock: the voices of the song's channels stop and rewind.
  virtual void stopChannels(const Song&) {}
};

// Longest time between writes of the recovery file while there are unsaved
// changes.
constexpr uint32_t AUTOSAVE_PERIOD_MS = 10000;

// Below 5 BPM a step would last over three seconds. There is no ceiling but
// the integer's: a song may have been saved with any tempo, and past 15000
// BPM the clock simply plays a step on every pass.
constexpr int32_t MIN_BPM = 5;
constexpr int32_t MIN_LINES_PER_BEAT = 1;
constexpr int32_t MAX_LINES_PER_BEAT = 16;

// The offset a step writes for `offsetPercent` of a sample of
// `sampleLength` bytes.
int32_t offsetParam(uint32_t sampleLength, int32_t offsetPercent);

class Editor {
 public:
  // `keepsHistory`: the desktop keeps an undo history and the recovery
  // file; the handheld keeps neither.
  explicit Editor(bool keepsHistory) : keepsHistory(keepsHistory) {}
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  const bool keepsHistory;
  Song song;
  // What each change replaced, so that it can be undone; a step is open
  // while a press lasts.
  History history;
  Transport transport;
  Editing editing;
  // The history's state when the song was last saved or loaded: the song
  // has unsaved changes while the two differ.
  uint64_t savedState = 0;
  Autosave autosave;

  // ---- undo steps ----
  // Opens a step when none is open (desktop).
  void openStep();
  // Closes the open step when it noted something; true when the change was
  // too big to take back and cleared the history.
  bool closeStep();
  // The song differs from what was last saved or loaded (undoing back to it
  // counts as unchanged).
  bool unsaved() const { return history.state() != savedState; }
  // The song now is the one on disk (saved, loaded, or new and empty).
  void markSaved() { savedState = history.state(); }

  // ---- cells and channels ----
  // The current pattern of channel c, or none when the channel lacks it.
  Pattern* currentPatternOf(int32_t c);
  Changed writeStep(int32_t channel, int32_t step, int32_t kind);
  Changed toggleChannelMute(int32_t channel);
  enum class Level { Volume, Left, Right };
  // A channel's level moved by delta within its range; nothing when there
  // is no such channel.
  Changed changeLevel(int32_t channel, Level level, int32_t delta);
  // A channel's level set as near `value` as its range allows (a share
  // cannot pass the channel's volume: the other share takes the rest).
  Changed setLevel(int32_t channel, Level level, int64_t value);
  // A note written into step `step` of pattern `pattern` (a recorded hit);
  // nothing when the channel lacks the pattern.
  Changed recordNote(int32_t channel, int32_t pattern, int32_t step);
  Changed toggleMuteAll();
  // Copies the current pattern of the chosen channels to the clipboard
  // (Tools when it did).
  Changed copyChannels(ChannelChoice choice);
  // One channel's pattern pasted on all goes to every channel; all
  // channels' patterns go each to its own channel. Cells when a pattern was
  // written.
  Changed pasteChannels(ChannelChoice choice);
  // Channels when channel d existed and was removed.
  Changed deleteChannel(int32_t d, AudioSide& audio);
  Changed nextRandomTarget();
  Changed nextRandomKind();
  // Cells when a pattern was randomized; nothing when there is none.
  Changed randomizePattern();

  // ---- song settings and transport ----
  Changed tempoDown();
  Changed tempoUp();
  // The tempo set outright, within its range.
  Changed setTempo(int64_t bpm);
  Changed linesPerBeatDown();
  Changed linesPerBeatUp();
  // Back to pattern 0, stopped, the song one pattern shorter.
  Changed shortenSong();
  // The song one pattern longer; nothing at the longest song.
  Changed lengthenSong();
  // One more pattern at the end of the song, moved to; nothing at the
  // longest song.
  Changed appendPattern();
  Changed previousPattern();
  // Nothing when the current pattern is the last.
  Changed nextPattern();
  // The loop flags, one of them on at most; undone with the song's changes.
  Changed toggleLoopPattern();
  Changed toggleLoopSong();
  // Starts or stops the transport from its first step.
  Changed playStop(AudioSide& audio);

  // ---- the whole song ----
  // An empty song in place of this one, stopped at its first pattern, with a
  // history of its own and nothing unsaved.
  Changed newSong(AudioSide& audio);

  // A load, in two halves around the decoding of its samples: first the old
  // song goes (its history too: the new song starts one of its own,
  // unchanged) and the file's settings come in, stopped at the first
  // pattern; then the samples and channels made from the file (swapped in:
  // the caller's are left empty).
  Changed emptyForLoad(int32_t lastPattern, int32_t bpm, int32_t linesPerBeat, AudioSide& audio);
  Changed takeLoaded(SampleBank& bank, std::vector<Channel>& channels, AudioSide& audio);

  // ---- undo and redo ----
  // Nothing when there was nothing to take back (or make again); Channels
  // too when channels moved.
  Changed undo(AudioSide& audio);
  Changed redo(AudioSide& audio);

  // ---- autosave ----
  enum class AutosaveAction { None, Write, Remove };
  // What the pass should do with the recovery file at `now`.
  AutosaveAction autosaveAction(uint32_t now) const;
  // Milliseconds from `now` until the next write falls due; UINT32_MAX when
  // none will.
  uint32_t untilAutosave(uint32_t now) const;
  // A write of the recovery file at `now` went as `ok` says; true when it
  // failed after succeeding (the failure to be said once).
  bool recoveryWritten(uint32_t now, bool ok);
  // The recovery file is gone: nothing of this run is in it.
  void recoveryRemoved();
  // The song just loaded from the recovery file: unsaved still, and the
  // file this run's to keep up to date.
  void recoveryRestored();

 private:
  Changed replay(AudioSide& audio, bool redo);
};

}  // namespace quorvel
