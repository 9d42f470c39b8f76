// The wall-clock step clock and the transport commands.
#include "app/transport.h"

#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/live.h"
#include "app/status.h"
#include "audio/voices.h"

namespace quorvel {

namespace {

bool hasVoice(const Channel& channel) { return channel.id >= 0 && channel.id < VOICE_COUNT; }

// One channel's action of the step that fell due.
struct DueAction {
  Voice* voice;
  const Channel* channel;
  const Step* step;
};

// The actions of one due step, at most one a channel. Finding each channel's
// step reads memory spread all over the song; at 512 channels, doing that
// under the audio lock kept the callback waiting on cache misses, so the list
// is gathered before the lock is taken.
using DueActions = std::array<DueAction, MAX_CHANNELS>;

// Gathers the actions of the current step for every channel; empty steps
// need none. Returns how many there are.
size_t gatherDueStep(AudioEngine& audio, Live& live, Song& song, Transport& transport,
                     DueActions& dueActions) {
  const Transport& t = transport;
  size_t count = 0;
  size_t position = 0;
  for (const Channel& channel : song.channels) {
    // A pad hit recorded into this step has started the sample already.
    const bool sounded = DESKTOP_BUILD && live.sounded.test(position++);
    // A pattern the channel lacks (or a voice it cannot have) plays nothing
    // rather than reading out of bounds.
    if (!hasVoice(channel) || t.currentPattern < 0 ||
        t.currentPattern >= static_cast<int32_t>(channel.patterns.size())) {
      continue;
    }
    const Step& step = channel.patterns[static_cast<size_t>(t.currentPattern)][t.currentStep];
    if (step.kind == Empty || count == dueActions.size() || (sounded && step.kind == Note))
      continue;
    Voice& voice = audio.voices[static_cast<size_t>(channel.id)];
    __builtin_prefetch(&voice, 1);
    dueActions[count++] = {&voice, &channel, &step};
  }
  return count;
}

// Runs the first `count` gathered actions. Caller holds the audio lock.
void runDueStep(const DueActions& dueActions, size_t count, const SampleBank& bank) {
  for (size_t i = 0; i < count; ++i) {
    const DueAction& a = dueActions[i];
    runStepAction(a.step->kind, *a.voice, *a.channel, *a.step, bank);
  }
}

// Moves the clock on after a played step. A move onto another pattern (or
// the end of the song) redraws the grid; the caller no longer holds the audio
// lock then, since composing takes far longer than the callback may wait and
// reads nothing the audio thread writes.
void advance(App& app) {
  Transport& t = app.transport;
  t.currentStep = (t.currentStep + 1) % STEPS_PER_PATTERN;
  if (t.currentStep == 0 && t.previousStep == STEPS_PER_PATTERN - 1 && !t.loopPattern) {
    int32_t next = t.currentPattern + 1;
    if (next <= app.song.lastPattern) {
      t.currentPattern = next;
    } else if (t.loopSong) {
      t.currentPattern = 0;
    } else {
      t.latency = 0;
      t.playing = false;
    }
    markRedraw(app);
  }
  t.lastTick = app.seams.ticks();
}

}  // namespace

void clockStage(App& app) {
  Transport& t = app.transport;
  t.previousStep = t.currentStep;
  if (t.playing) {
    const uint32_t elapsed = app.pass.sinceTick;
    const int32_t duration = app.song.stepDuration();
    if (elapsed >= static_cast<uint32_t>(duration)) {
      // Only the step actions touch what the callback reads.
      DueActions dueActions;  // filled up to `due`; the rest is never read
      const size_t due = gatherDueStep(app.audio, app.live, app.song, app.transport, dueActions);
      app.audio.lock();
      runDueStep(dueActions, due, app.song.sampleBank);
      app.audio.unlock();
      t.latency = static_cast<int32_t>(elapsed - static_cast<uint32_t>(duration));
      if (app.trace) {
        std::fprintf(app.trace, "%d\n", t.previousStep);
        // Whoever read the trace may be gone (a closed pipe, a full disk):
        // the music goes on without it.
        if (std::fflush(app.trace) != 0 || std::ferror(app.trace)) app.trace = nullptr;
      }
      const int32_t playedPattern = t.currentPattern;
      advance(app);
      if (DESKTOP_BUILD)
        stepPlayed(app.audio, app.live, app.song, app.transport, playedPattern, t.previousStep);
    }
  }
  if (!t.playing) return;
  if (app.screens.mode == ScreenMode::Grid) {
    if (!app.song.channels.empty()) drawPlayhead(*app.screen, t.currentStep);
  } else {
    drawLatency(*app.screen, t.latency);
  }
}

void playStop(App& app) {
  app.editor.playStop(app.engineSide);
  if (DESKTOP_BUILD) transportStarted(app.live, app.transport, app.transport.playing);
  markRedraw(app);
}

void nextPattern(App& app) {
  if (!app.editor.nextPattern().any()) setStatus(app, "Max song length. (Y) To change it.");
}

void songLengthDown(App& app) {
  app.editor.shortenSong();
  markRedraw(app, ScreenMode::Menu);
}

void songLengthUp(App& app) {
  app.editor.lengthenSong();
  markRedraw(app, ScreenMode::Menu);
}

void appendPattern(App& app) {
  if (!app.editor.appendPattern().any()) setStatus(app, "Max song length.");
}

}  // namespace quorvel
