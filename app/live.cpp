// Pads, recording into steps and the marks they show.
#include "app/live.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/midi_input.h"
#include "app/status.h"
#include "audio/voices.h"
#include "song/step_kind.h"
#include "ui/layout.h"

namespace quorvel {

namespace {

// Colours of the marks: recording red as on every recorder, the metronome
// and the hit rows in the playhead's yellow.
constexpr SDL_Color ARMED_RED = {255, 0, 0, 0};
constexpr SDL_Color METRONOME_YELLOW = {255, 255, 0, 0};
// The marks sit in the top bar's first text row, above the tag that says
// what L and R change, where nothing else is drawn.
constexpr int ARMED_MARK_X = 2;
constexpr int METRONOME_MARK_X = 34;
constexpr int MARK_Y = 0;
// A hit row is underlined in the gap between its cells and its level line.
constexpr int FLASH_LINE_OFFSET = 10;
constexpr int FLASH_LINE_HEIGHT = 2;

bool flashing(const Live& live, int32_t pad, uint32_t now) {
  return live.held[static_cast<size_t>(pad)] ||
         static_cast<int32_t>(live.flashUntil[static_cast<size_t>(pad)] - now) > 0;
}

// Writes a note into step `place` of channel `c` while a take runs.
void recordHit(App& app, int32_t c, const StepPlace& place) {
  if (!app.editor.recordNote(c, place.pattern, place.step).any()) return;
  // The hit has sounded already: the clock does not start it again.
  if (place.upcoming) app.live.sounded.set(static_cast<size_t>(c));
  if (place.pattern == app.transport.currentPattern) markRedraw(app);
}

// Hits go into steps while the clock runs, and for the last step of a song
// that ended by itself until that step is over.
bool recordingAt(const Live& live, const Transport& transport, uint32_t at) {
  if (!live.armed) return false;
  if (transport.playing) return true;
  const StepClock& clock = live.clock;
  return live.songEnded && at - clock.lastStepAt < clock.stepDuration;
}

}  // namespace

std::optional<StepPlace> quantiseHit(const StepClock& clock, uint32_t hitAt) {
  const int64_t offset = static_cast<int32_t>(hitAt - clock.lastStepAt);
  if (clock.lastStep >= 0 && 2 * offset < static_cast<int64_t>(clock.stepDuration))
    return StepPlace{clock.lastPattern, clock.lastStep, false};
  if (clock.nextPattern < 0) return std::nullopt;
  return StepPlace{clock.nextPattern, clock.nextStep, true};
}

int32_t padOfKey(int32_t sdlKey) {
  if (sdlKey >= SDLK_1 && sdlKey <= SDLK_9) return sdlKey - SDLK_1;
  if (sdlKey >= SDLK_KP1 && sdlKey <= SDLK_KP9) return sdlKey - SDLK_KP1;
  return -1;
}

void hitPad(App& app, int32_t pad, uint32_t at, bool held) {
  if (pad < 0 || pad >= PAD_COUNT) return;
  Live& live = app.live;
  // A controller's hit has no release: a key held for the same pad stays
  // held.
  if (held) live.held[static_cast<size_t>(pad)] = true;
  live.flashUntil[static_cast<size_t>(pad)] = at + PAD_FLASH_MS;
  const int32_t c = app.screens.firstVisibleChannel + pad;
  if (!app.song.hasChannel(c)) return;
  const Channel& channel = app.song.channels[static_cast<size_t>(c)];
  if (channel.id < 0 || channel.id >= VOICE_COUNT) return;
  // Exactly what a note step does to the channel's voice, under the same
  // lock the clock takes.
  const Step note{Note, 0};
  app.audio.lock();
  runStepAction(Note, app.audio.voices[static_cast<size_t>(channel.id)], channel, note,
                app.song.sampleBank);
  app.audio.unlock();
  if (!recordingAt(app.live, app.transport, at)) return;
  // The clock's next step as it stands now: L and R may have chosen another
  // pattern since the last step.
  StepClock clock = live.clock;
  clock.nextPattern = app.transport.playing ? app.transport.currentPattern : -1;
  clock.nextStep = app.transport.currentStep;
  if (const std::optional<StepPlace> place = quantiseHit(clock, at)) recordHit(app, c, *place);
}

void releasePad(Live& live, int32_t pad) {
  if (pad >= 0 && pad < PAD_COUNT) live.held[static_cast<size_t>(pad)] = false;
}

void toggleRecording(App& app) {
  app.live.armed = !app.live.armed;
  setStatus(app, app.live.armed ? "Recording armed." : "Recording off.");
}

std::unique_ptr<Sample> makeClick(double hertz) {
  constexpr int32_t RATE = 44100;
  constexpr int32_t FRAMES = RATE * 30 / 1000;  // 30 ms
  constexpr double PEAK = 16000.0;
  auto click = std::make_unique<Sample>();
  click->name = "click";
  click->length = FRAMES * 4;
  click->data = std::make_unique<uint8_t[]>(click->length);
  for (int32_t f = 0; f < FRAMES; ++f) {
    const double t = static_cast<double>(f) / RATE;
    // Falling to 1/e every 5 ms: a tick, not a beep.
    const double v = PEAK * std::exp(-t / 0.005) * std::sin(2.0 * std::numbers::pi * hertz * t);
    const auto value = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    for (int32_t side = 0; side < 2; ++side) {
      const size_t at = 4 * static_cast<size_t>(f) + 2 * static_cast<size_t>(side);
      click->data[at] = static_cast<uint8_t>(value & 0xFF);
      click->data[at + 1] = static_cast<uint8_t>(value >> 8);
    }
  }
  return click;
}

void toggleMetronome(App& app) {
  Live& live = app.live;
  if (!live.click) {
    live.click = makeClick(1500.0);
    live.accent = makeClick(2500.0);
  }
  app.live.metronome = !app.live.metronome;
  setStatus(app, app.live.metronome ? "Metronome on." : "Metronome off.");
}

bool takeRunning(const Live& live, const PassTimes& times, const Transport& transport) {
  return recordingAt(live, transport, times.now);
}

void stepPlayed(AudioEngine& audio, Live& live, Song& song, Transport& transport, int32_t pattern,
                int32_t step) {
  const Transport& t = transport;
  live.clock.lastStepAt = t.lastTick;
  live.clock.stepDuration = static_cast<uint32_t>(song.stepDuration());
  live.clock.lastPattern = pattern;
  live.clock.lastStep = step;
  live.songEnded = !t.playing;
  live.clock.nextPattern = t.playing ? t.currentPattern : -1;
  live.clock.nextStep = t.currentStep;
  live.sounded.reset();
  // A click on every beat, outside the song: the grid's beat marks fall
  // every linesPerBeat steps from the first.
  const int32_t linesPerBeat = song.linesPerBeat;
  if (live.metronome && linesPerBeat > 0 && step % linesPerBeat == 0)
    audio.side.start(SideVoiceId::Metronome, step == 0 ? live.accent.get() : live.click.get());
}

void transportStarted(Live& live, Transport& transport, bool playing) {
  live.songEnded = false;
  live.sounded.reset();
  // Nothing has played yet: every hit goes to the first step, which is due
  // at once.
  live.clock.lastStep = -1;
  live.clock.nextPattern = playing ? transport.currentPattern : -1;
  live.clock.nextStep = 0;
}

void liveInputStage(App& app) {
  if (app.midi) app.midi->drainWake();
  PadHit hit;
  while (app.hits.pop(hit)) hitPad(app, hit.pad, hit.at, false);
}

void drawLiveOverlays(Live& live, PassTimes& times, Screen& screen, Screens& screens, Song& song) {
  if (live.armed) screen.text("REC", ARMED_MARK_X, MARK_Y, ARMED_RED);
  if (live.metronome) screen.text("MET", METRONOME_MARK_X, MARK_Y, METRONOME_YELLOW);
  const bool grid = screens.mode == ScreenMode::Grid;
  const Rect cells = drawnRect(ControlId::StepCells);
  const Rect lastCell = drawnRect(ControlId::StepCells, STEPS_PER_PATTERN - 1);
  for (int32_t pad = 0; pad < PAD_COUNT; ++pad) {
    const bool on = grid && flashing(live, pad, times.now) &&
                    song.hasChannel(screens.firstVisibleChannel + pad);
    live.shownFlash[static_cast<size_t>(pad)] = on;
    if (!on) continue;
    const Rect row = drawnRect(ControlId::StepCells, 0, pad);
    screen.fillRect(cells.x, row.y + FLASH_LINE_OFFSET, lastCell.x + lastCell.w - cells.x,
                    FLASH_LINE_HEIGHT, METRONOME_YELLOW.r, METRONOME_YELLOW.g, METRONOME_YELLOW.b);
  }
}

uint32_t untilLiveChange(const Live& live, uint32_t now) {
  uint32_t soonest = UINT32_MAX;
  for (int32_t pad = 0; pad < PAD_COUNT; ++pad) {
    const size_t p = static_cast<size_t>(pad);
    if (live.held[p]) continue;  // the release is an event
    const int32_t left = static_cast<int32_t>(live.flashUntil[p] - now);
    // A flash that ended still shows until a pass draws the row without it.
    if (left > 0)
      soonest = std::min(soonest, static_cast<uint32_t>(left));
    else if (live.shownFlash[p])
      soonest = 0;
  }
  return soonest;
}

}  // namespace quorvel
