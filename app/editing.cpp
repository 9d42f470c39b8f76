// Editing commands: step tools, mute, copy and paste, channel deletion and the
// randomizer.

#include <cstdlib>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/commands.h"
#include "song/step_kind.h"

namespace quorvel {

namespace {

// The current pattern of channel c, or none when the channel does not hold it.
Pattern* currentPatternOf(App& app, int32_t c) {
  if (!app.song.hasChannel(c)) return nullptr;
  Channel& channel = app.song.channels[static_cast<size_t>(c)];
  const int32_t p = app.transport.currentPattern;
  if (p < 0 || p >= static_cast<int32_t>(channel.patterns.size())) return nullptr;
  return &channel.patterns[static_cast<size_t>(p)];
}

}  // namespace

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

void writeStep(App& app, int32_t channel, int32_t step, int32_t kind) {
  Pattern* pattern = currentPatternOf(app, channel);
  if (pattern == nullptr || step < 0 || step >= STEPS_PER_PATTERN) return;
  app.history.touchPattern(app.song, channel, app.transport.currentPattern);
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
    const Channel& c = app.song.channels[static_cast<size_t>(channel)];
    const uint32_t length = app.song.sampleBank.validIndex(c.sampleIndex)
                                ? app.song.sampleBank[c.sampleIndex].length
                                : 0;
    steps[step].param = offsetParam(length, app.editing.offsetPercent);
  }
}

void selectTool(App& app, StepTool tool) {
  app.editing.stepTool = tool;
  switch (tool) {
    case StepTool::Note: setStatus(app, "Note mode selected."); break;
    case StepTool::NoteOff: setStatus(app, "Note off selected."); break;
    case StepTool::Reverse: setStatus(app, "Sample reverse selected."); break;
    case StepTool::Offset: setStatus(app, "Sample offset selected."); break;
    case StepTool::Eraser: setStatus(app, "Step eraser selected."); break;
  }
}

void toggleChannelMute(App& app, int32_t channel) {
  if (!app.song.hasChannel(channel)) return;
  app.history.touchChannel(app.song, channel);
  app.song.channels[static_cast<size_t>(channel)].toggleMute();
}

void toggleMuteAll(App& app) {
  if (app.song.channels.empty()) return;
  app.history.touchExternal(app.editing.muteAll);
  for (int32_t c = 0; c < app.song.channelCount(); ++c) app.history.touchChannel(app.song, c);
  app.editing.muteAll = 1 - app.editing.muteAll;
  for (Channel& c : app.song.channels) {
    if (app.editing.muteAll == 1) {
      if (c.muted == 0) c.mute();
    } else {
      c.unmute();
    }
  }
}

void copyChannels(App& app) {
  const ChannelChoice selector = app.lines.copy;
  app.lines.copy = ChannelChoice::closed();
  if (selector.isAll()) {
    app.editing.clipboard.clear();
    for (size_t c = 0; c < app.song.channels.size(); ++c) {
      const Pattern* p = currentPatternOf(app, static_cast<int32_t>(c));
      app.editing.clipboard.push_back(p != nullptr ? *p : Pattern{});
    }
    app.editing.copySource = ChannelChoice::all();
    setStatus(app, "All channels copied.");
  } else if (selector.isChannel()) {
    const Pattern* p = currentPatternOf(app, selector.channelIndex());
    if (p == nullptr) return;
    app.editing.clipboard.clear();
    app.editing.clipboard.push_back(*p);
    app.editing.copySource = selector;
    setStatus(app, "C" + std::to_string(selector.channelIndex()) + " copied.");
  }
}

void pasteChannels(App& app) {
  const ChannelChoice selector = app.lines.paste;
  app.lines.paste = ChannelChoice::closed();
  // One channel's pattern pasted on all goes to every channel; all channels'
  // patterns go each to its own channel.
  const bool oneChannelCopied = app.editing.copySource.isChannel();
  if (selector.isAll() && !app.editing.clipboard.empty()) {
    for (size_t c = 0; c < app.song.channels.size(); ++c) {
      if (!oneChannelCopied && c >= app.editing.clipboard.size()) break;
      Pattern* p = currentPatternOf(app, static_cast<int32_t>(c));
      app.history.touchPattern(app.song, static_cast<int32_t>(c), app.transport.currentPattern);
      if (p != nullptr)
        *p = oneChannelCopied ? app.editing.clipboard.front() : app.editing.clipboard[c];
    }
    setStatus(app, "Pasted on all channels.");
  } else if (selector.isChannel() && !app.editing.clipboard.empty()) {
    Pattern* p = currentPatternOf(app, selector.channelIndex());
    app.history.touchPattern(app.song, selector.channelIndex(), app.transport.currentPattern);
    if (p != nullptr) {
      *p = app.editing.clipboard.front();
      setStatus(app, "Pasted on: C" + std::to_string(selector.channelIndex()));
    }
  }
  markRedraw(app, ScreenMode::Grid);
}

void deleteChannel(App& app) {
  const int32_t d = app.lines.deleteCursor;
  app.lines.deleteSelector = false;
  app.lines.deleteCursor = 0;
  if (!app.song.hasChannel(d)) return;
  setStatus(app, "Channel " + std::to_string(d) + " deleted");
  // The channel's patterns (megabytes in a long song) are freed after the
  // lock is given back: only the removal from the list must be atomic.
  Channel removed;
  app.audio.lock();
  if (DESKTOP_BUILD) {
    // The history keeps the channel, patterns and all, for undo.
    app.history.deleteChannel(app.song, d);
  } else {
    std::swap(removed, app.song.channels[static_cast<size_t>(d)]);
    app.song.deleteChannel(d);
  }
  app.audio.unlock();
  soloChannelRemoved(app, d);
  // A level selection could name a channel that moved or no longer exists.
  deselect(app);
  app.screens.firstVisibleChannel = 0;
  markRedraw(app, ScreenMode::Grid);
}

void nextRandomTarget(App& app) {
  const uint32_t n = static_cast<uint32_t>(app.song.channels.size());
  if (n == 0) {
    app.editing.randomTarget = -1;
    return;
  }
  uint32_t old = static_cast<uint32_t>(app.editing.randomTarget);
  if (old > n) old = 0xFFFFFFFFu;
  const uint32_t next = (old + 1u) % n;
  app.editing.randomTarget = (old == n - 1 && next == 0) ? -1 : static_cast<int32_t>(next);
}

void nextRandomKind(App& app) {
  // The randomizer only writes kinds that sound: empty steps would erase and
  // note-offs silence the pattern, so the cycle passes over both.
  int32_t k = (app.editing.randomKind + 1) % STEP_KIND_COUNT;
  if (k == Empty) k = Note;
  if (stopsNote(k)) k = Reverse;
  app.editing.randomKind = k;
}

void randomizePattern(App& app) {
  const int32_t n = app.song.channelCount();
  if (n == 0) {
    setStatus(app, "No pattern to randomize.");
    return;
  }
  if (app.editing.randomTarget == -1) {
    for (int32_t c = 0; c < n; ++c) {
      app.history.touchPattern(app.song, c, app.transport.currentPattern);
      Pattern* p = currentPatternOf(app, c);
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        const int r = std::rand();
        if ((s * c + r % 5) % 2 == 1 && p != nullptr) (*p)[s].kind = app.editing.randomKind;
      }
    }
    setStatus(app, "Pattern randomized!");
    return;
  }
  const int32_t t = app.editing.randomTarget;
  app.history.touchPattern(app.song, t, app.transport.currentPattern);
  Pattern* p = currentPatternOf(app, t);
  if (p == nullptr) {
    // The target channel was deleted since it was chosen.
    setStatus(app, "No pattern to randomize.");
    return;
  }
  for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
    const int r = std::rand();
    if ((t * s + r % 5) % 2 == 1) (*p)[s].kind = app.editing.randomKind;
  }
  setStatus(app, "C" + std::to_string(t) + ": randomized!");
}

namespace {

void replayChange(App& app, bool redo) {
  // The key's own press opened a step; it holds nothing to keep apart.
  while (app.history.open()) app.history.end(app.song);
  if (!(redo ? app.history.canRedo() : app.history.canUndo())) {
    setStatus(app, redo ? "Nothing to redo." : "Nothing to undo.");
    return;
  }
  app.audio.lock();
  const Replayed replayed = redo ? app.history.redo(app.song) : app.history.undo(app.song);
  // A channel that left or came back may have had a voice playing; its sample
  // may leave the bank too. The clock goes on and the next steps sound.
  if (replayed.channelsMoved) clearVoices(app.audio.voices);
  app.audio.unlock();
  if (app.transport.currentPattern > app.song.lastPattern)
    app.transport.currentPattern = app.song.lastPattern;
  if (replayed.channelsMoved) {
    deselect(app);
    // Which channel was soloed is not known any more once channels moved.
    clearSolo(app);
    if (app.screens.firstVisibleChannel >= app.song.channelCount())
      app.screens.firstVisibleChannel = 0;
  }
  setStatus(app, redo ? "Redone." : "Undone.");
  markRedraw(app);
}

}  // namespace

void undoChange(App& app) { replayChange(app, false); }

void redoChange(App& app) { replayChange(app, true); }

}  // namespace quorvel
