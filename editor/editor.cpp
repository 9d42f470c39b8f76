#include "editor/editor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quorvel {

int32_t offsetParam(uint32_t sampleLength, int32_t offsetPercent) {
  // The length is rounded to a float, the percentage divided in double
  // precision, and the product truncated: positions must match those already
  // stored in song files, which were computed this way (58 % of 100 bytes is
  // 57.99... and gives 56, where single precision would round up to 58).
  const double position = static_cast<double>(static_cast<float>(sampleLength)) *
                          (static_cast<float>(offsetPercent) / 100.0);
  uint32_t bytes = 0;
  if (position >= 4294967295.0)
    bytes = 0xFFFFFFFFu;
  else if (position > 0.0)
    bytes = static_cast<uint32_t>(position);
  if (bytes % 2 != 0) bytes -= 1;  // keep positions on 16-bit value boundaries
  if (bytes > 0x7FFFFFFEu) bytes = 0x7FFFFFFEu;
  return static_cast<int32_t>(bytes);
}

void Editor::openStep() {
  if (keepsHistory && !history.open()) history.begin(song);
}

bool Editor::closeStep() {
  if (!history.open() || !history.pending()) return false;
  const uint64_t before = history.state();
  history.end(song);
  return history.state() != before && history.lastFit() == History::Fit::Cleared;
}

Pattern* Editor::currentPatternOf(int32_t c) {
  if (!song.hasChannel(c)) return nullptr;
  Channel& channel = song.channels[static_cast<size_t>(c)];
  const int32_t p = transport.currentPattern;
  if (p < 0 || p >= static_cast<int32_t>(channel.patterns.size())) return nullptr;
  return &channel.patterns[static_cast<size_t>(p)];
}

Changed Editor::writeStep(int32_t channel, int32_t step, int32_t kind) {
  Pattern* pattern = currentPatternOf(channel);
  if (pattern == nullptr || step < 0 || step >= STEPS_PER_PATTERN) return {};
  history.touchPattern(song, channel, transport.currentPattern);
  Pattern& steps = *pattern;
  steps[step].kind = kind;
  if (stopsNote(kind)) {
    // A note-off only needs to stand once between two other steps.
    for (int32_t s = step - 1; s >= 0; --s) {
      if (steps[s].kind != Empty && !stopsNote(steps[s].kind)) break;
      steps[s].kind = Empty;
    }
    for (int32_t s = step + 1; s < STEPS_PER_PATTERN; ++s) {
      if (steps[s].kind != Empty && !stopsNote(steps[s].kind)) break;
      steps[s].kind = Empty;
    }
  } else if (stepKindTraits(kind).writesParam) {
    const Channel& c = song.channels[static_cast<size_t>(channel)];
    const uint32_t length =
        song.sampleBank.validIndex(c.sampleIndex) ? song.sampleBank[c.sampleIndex].length : 0;
    steps[step].param = offsetParam(length, editing.offsetPercent);
  }
  return Changed::of(Changed::Cells, channel);
}

Changed Editor::toggleChannelMute(int32_t channel) {
  if (!song.hasChannel(channel)) return {};
  history.touchChannel(song, channel);
  song.channels[static_cast<size_t>(channel)].toggleMute();
  return Changed::of(Changed::ChannelHead, channel);
}

Changed Editor::changeLevel(int32_t channel, Level level, int32_t delta) {
  if (!song.hasChannel(channel)) return {};
  history.touchChannel(song, channel);
  Channel& c = song.channels[static_cast<size_t>(channel)];
  switch (level) {
    case Level::Volume: c.changeVolume(delta); break;
    case Level::Left: c.changeLeft(delta); break;
    case Level::Right: c.changeRight(delta); break;
  }
  return Changed::of(Changed::ChannelHead, channel);
}

namespace {

// Volume moves both shares at once, so not every figure is reachable: it
// goes the way of the typed one for as long as a step brings it closer.
void setVolume(Channel& channel, int64_t target) {
  const int32_t unit = target < channel.volume ? -1 : 1;
  for (;;) {
    const int64_t before = std::llabs(target - channel.volume);
    if (before == 0) return;
    Channel trial = channel;
    if (!trial.changeVolume(unit) || std::llabs(target - trial.volume) >= before) return;
    channel.changeVolume(unit);
  }
}

}  // namespace

Changed Editor::setLevel(int32_t channel, Level level, int64_t value) {
  if (!song.hasChannel(channel)) return {};
  history.touchChannel(song, channel);
  Channel& c = song.channels[static_cast<size_t>(channel)];
  const int32_t share = static_cast<int32_t>(std::min<int64_t>(value, c.volume));
  switch (level) {
    case Level::Volume: setVolume(c, value); break;
    case Level::Left: c.changeLeft(share - c.left); break;
    case Level::Right: c.changeRight(share - c.right); break;
  }
  return Changed::of(Changed::ChannelHead, channel);
}

Changed Editor::recordNote(int32_t channel, int32_t pattern, int32_t step) {
  if (!song.hasChannel(channel)) return {};
  Channel& c = song.channels[static_cast<size_t>(channel)];
  if (pattern < 0 || pattern >= static_cast<int32_t>(c.patterns.size())) return {};
  history.touchPattern(song, channel, pattern);
  c.patterns[static_cast<size_t>(pattern)][step].kind = Note;
  return Changed::of(Changed::Cells, channel);
}

Changed Editor::toggleMuteAll() {
  if (song.channels.empty()) return {};
  history.touchExternal(editing.muteAll);
  for (int32_t c = 0; c < song.channelCount(); ++c) history.touchChannel(song, c);
  editing.muteAll = 1 - editing.muteAll;
  for (Channel& c : song.channels) {
    if (editing.muteAll == 1) {
      if (c.muted == 0) c.mute();
    } else {
      c.unmute();
    }
  }
  return Changed::of(Changed::ChannelHead | Changed::Tools);
}

Changed Editor::copyChannels(ChannelChoice choice) {
  if (choice.isAll()) {
    editing.clipboard.clear();
    for (size_t c = 0; c < song.channels.size(); ++c) {
      const Pattern* p = currentPatternOf(static_cast<int32_t>(c));
      editing.clipboard.push_back(p != nullptr ? *p : Pattern{});
    }
    editing.copySource = ChannelChoice::all();
    return Changed::of(Changed::Tools);
  }
  if (choice.isChannel()) {
    const Pattern* p = currentPatternOf(choice.channelIndex());
    if (p == nullptr) return {};
    editing.clipboard.clear();
    editing.clipboard.push_back(*p);
    editing.copySource = choice;
    return Changed::of(Changed::Tools, choice.channelIndex());
  }
  return {};
}

Changed Editor::pasteChannels(ChannelChoice choice) {
  const bool oneChannelCopied = editing.copySource.isChannel();
  if (choice.isAll() && !editing.clipboard.empty()) {
    for (size_t c = 0; c < song.channels.size(); ++c) {
      if (!oneChannelCopied && c >= editing.clipboard.size()) break;
      Pattern* p = currentPatternOf(static_cast<int32_t>(c));
      history.touchPattern(song, static_cast<int32_t>(c), transport.currentPattern);
      if (p != nullptr) *p = oneChannelCopied ? editing.clipboard.front() : editing.clipboard[c];
    }
    return Changed::of(Changed::Cells);
  }
  if (choice.isChannel() && !editing.clipboard.empty()) {
    Pattern* p = currentPatternOf(choice.channelIndex());
    history.touchPattern(song, choice.channelIndex(), transport.currentPattern);
    if (p != nullptr) {
      *p = editing.clipboard.front();
      return Changed::of(Changed::Cells, choice.channelIndex());
    }
  }
  return {};
}

Changed Editor::deleteChannel(int32_t d, AudioSide& audio) {
  if (!song.hasChannel(d)) return {};
  // The channel's patterns (megabytes in a long song) are freed after the
  // lock is given back: only the removal from the list must be atomic.
  Channel removed;
  audio.lock();
  if (keepsHistory) {
    // The history keeps the channel, patterns and all, for undo.
    history.deleteChannel(song, d);
  } else {
    std::swap(removed, song.channels[static_cast<size_t>(d)]);
    song.deleteChannel(d);
  }
  audio.unlock();
  return Changed::of(Changed::Channels, d);
}

Changed Editor::nextRandomTarget() {
  const uint32_t n = static_cast<uint32_t>(song.channels.size());
  if (n == 0) {
    editing.randomTarget = -1;
    return Changed::of(Changed::Tools);
  }
  uint32_t old = static_cast<uint32_t>(editing.randomTarget);
  if (old > n) old = 0xFFFFFFFFu;
  const uint32_t next = (old + 1u) % n;
  editing.randomTarget = (old == n - 1 && next == 0) ? -1 : static_cast<int32_t>(next);
  return Changed::of(Changed::Tools);
}

Changed Editor::nextRandomKind() {
  // The randomizer only writes kinds that sound: empty steps would erase and
  // note-offs silence the pattern, so the cycle passes over both.
  int32_t k = (editing.randomKind + 1) % STEP_KIND_COUNT;
  if (k == Empty) k = Note;
  if (stopsNote(k)) k = Reverse;
  editing.randomKind = k;
  return Changed::of(Changed::Tools);
}

Changed Editor::randomizePattern() {
  const int32_t n = song.channelCount();
  if (n == 0) return {};
  if (editing.randomTarget == -1) {
    for (int32_t c = 0; c < n; ++c) {
      history.touchPattern(song, c, transport.currentPattern);
      Pattern* p = currentPatternOf(c);
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        const int r = std::rand();
        if ((s * c + r % 5) % 2 == 1 && p != nullptr) (*p)[s].kind = editing.randomKind;
      }
    }
    return Changed::of(Changed::Cells);
  }
  const int32_t t = editing.randomTarget;
  history.touchPattern(song, t, transport.currentPattern);
  Pattern* p = currentPatternOf(t);
  // The target channel may have been deleted since it was chosen.
  if (p == nullptr) return {};
  for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
    const int r = std::rand();
    if ((t * s + r % 5) % 2 == 1) (*p)[s].kind = editing.randomKind;
  }
  return Changed::of(Changed::Cells, t);
}

Changed Editor::tempoDown() {
  history.touchSong(song);
  if (song.bpm > MIN_BPM) --song.bpm;
  return Changed::of(Changed::SongSettings);
}

Changed Editor::tempoUp() {
  history.touchSong(song);
  if (song.bpm < INT32_MAX) ++song.bpm;
  return Changed::of(Changed::SongSettings);
}

Changed Editor::setTempo(int64_t bpm) {
  history.touchSong(song);
  song.bpm = static_cast<int32_t>(std::clamp<int64_t>(bpm, MIN_BPM, INT32_MAX));
  return Changed::of(Changed::SongSettings);
}

Changed Editor::linesPerBeatDown() {
  history.touchSong(song);
  if (song.linesPerBeat > MIN_LINES_PER_BEAT) --song.linesPerBeat;
  return Changed::of(Changed::SongSettings);
}

Changed Editor::linesPerBeatUp() {
  history.touchSong(song);
  if (song.linesPerBeat < MAX_LINES_PER_BEAT) ++song.linesPerBeat;
  return Changed::of(Changed::SongSettings);
}

Changed Editor::shortenSong() {
  transport.currentPattern = 0;
  transport.latency = 0;
  history.touchSong(song);
  song.shrinkLastPattern();
  transport.playing = false;
  return Changed::of(Changed::SongSettings | Changed::Transport);
}

Changed Editor::lengthenSong() {
  history.touchSong(song);
  return song.growLastPattern() ? Changed::of(Changed::SongSettings) : Changed{};
}

Changed Editor::appendPattern() {
  if (!lengthenSong().any()) return {};
  transport.currentPattern = song.lastPattern;
  return Changed::of(Changed::SongSettings | Changed::Transport);
}

Changed Editor::previousPattern() {
  if (transport.currentPattern > 0) --transport.currentPattern;
  return Changed::of(Changed::Transport);
}

Changed Editor::nextPattern() {
  if (transport.currentPattern >= song.lastPattern) return {};
  ++transport.currentPattern;
  return Changed::of(Changed::Transport);
}

Changed Editor::toggleLoopPattern() {
  history.touchExternal(transport.loopPattern);
  history.touchExternal(transport.loopSong);
  transport.loopPattern = !transport.loopPattern;
  transport.loopSong = false;
  return Changed::of(Changed::Transport);
}

Changed Editor::toggleLoopSong() {
  history.touchExternal(transport.loopPattern);
  history.touchExternal(transport.loopSong);
  transport.loopSong = !transport.loopSong;
  transport.loopPattern = false;
  return Changed::of(Changed::Transport);
}

Changed Editor::playStop(AudioSide& audio) {
  Transport& t = transport;
  if (t.playing) {
    audio.lock();
    audio.stopChannels(song);
    audio.unlock();
    t.playing = false;
  } else {
    t.playing = true;
  }
  t.latency = 0;
  t.currentStep = 0;
  return Changed::of(Changed::Transport);
}

Changed Editor::newSong(AudioSide& audio) {
  history.clear();
  markSaved();
  // The old song is freed after the lock is given back; once the voices are
  // cleared and the song holds no channels, the callback reaches nothing of
  // it.
  SampleBank oldBank;
  std::vector<Channel> oldChannels;
  audio.lock();
  audio.silenceAll();
  std::swap(oldBank, song.sampleBank);
  std::swap(oldChannels, song.channels);
  song.resetForNewSong();
  audio.unlock();
  oldBank.clear();
  oldChannels.clear();
  transport.currentPattern = 0;
  transport.latency = 0;
  transport.playing = false;
  return Changed::of(Changed::WholeSong | Changed::Channels | Changed::Transport);
}

Changed Editor::emptyForLoad(int32_t lastPattern, int32_t bpm, int32_t linesPerBeat,
                             AudioSide& audio) {
  // No voice plays what the history holds.
  history.clear();
  markSaved();
  // Freeing happens outside the lock: once the voices are cleared and the
  // song holds no channels, the callback reaches nothing of the old song.
  SampleBank oldBank;
  std::vector<Channel> oldChannels;
  audio.lock();
  audio.silenceAll();
  song.lastPattern = lastPattern;
  song.bpm = bpm;
  song.linesPerBeat = linesPerBeat;
  std::swap(song.sampleBank, oldBank);
  std::swap(song.channels, oldChannels);
  audio.unlock();
  oldBank.clear();
  transport.currentStep = 0;
  transport.currentPattern = 0;
  transport.playing = false;
  return Changed::of(Changed::WholeSong | Changed::Channels | Changed::Transport);
}

Changed Editor::takeLoaded(SampleBank& bank, std::vector<Channel>& channels, AudioSide& audio) {
  audio.lock();
  std::swap(song.sampleBank, bank);
  std::swap(song.channels, channels);
  audio.unlock();
  return Changed::of(Changed::WholeSong | Changed::Channels);
}

Changed Editor::replay(AudioSide& audio, bool redo) {
  // The key's own press opened a step; it holds nothing to keep apart.
  while (history.open()) history.end(song);
  if (!(redo ? history.canRedo() : history.canUndo())) return {};
  audio.lock();
  const Replayed replayed = redo ? history.redo(song) : history.undo(song);
  // A channel that left or came back may have had a voice playing; its sample
  // may leave the bank too. The clock goes on and the next steps sound.
  if (replayed.channelsMoved) audio.silenceAll();
  audio.unlock();
  if (transport.currentPattern > song.lastPattern) transport.currentPattern = song.lastPattern;
  return Changed::of(Changed::WholeSong | Changed::Transport |
                     (replayed.channelsMoved ? Changed::Channels : 0u));
}

Changed Editor::undo(AudioSide& audio) { return replay(audio, false); }

Changed Editor::redo(AudioSide& audio) { return replay(audio, true); }

uint32_t Editor::untilAutosave(uint32_t now) const {
  const Autosave& a = autosave;
  if (!keepsHistory || a.paused || !unsaved()) return UINT32_MAX;
  if (a.fileHolds && a.writtenState == history.state()) return UINT32_MAX;
  if (!a.written) return 0;
  const uint32_t since = now - a.lastWrite;
  return since >= AUTOSAVE_PERIOD_MS ? 0 : AUTOSAVE_PERIOD_MS - since;
}

Editor::AutosaveAction Editor::autosaveAction(uint32_t now) const {
  if (!keepsHistory || autosave.paused) return AutosaveAction::None;
  if (!unsaved()) {
    // Saved, or undone back to what was saved: nothing to recover.
    return autosave.fileHolds ? AutosaveAction::Remove : AutosaveAction::None;
  }
  return untilAutosave(now) == 0 ? AutosaveAction::Write : AutosaveAction::None;
}

bool Editor::recoveryWritten(uint32_t now, bool ok) {
  Autosave& a = autosave;
  a.lastWrite = now;
  a.written = true;
  if (ok) {
    a.writtenState = history.state();
    a.fileHolds = true;
    a.failing = false;
    return false;
  }
  // Said once, not every ten seconds while the folder stays unwritable.
  const bool newFailure = !a.failing;
  a.failing = true;
  return newFailure;
}

void Editor::recoveryRemoved() {
  autosave.fileHolds = false;
  autosave.failing = false;
  autosave.writtenState = 0;
}

void Editor::recoveryRestored() {
  // Unsaved still: no state after a load is 0.
  savedState = 0;
  autosave.fileHolds = true;
  autosave.writtenState = history.state();
}

}  // namespace quorvel
