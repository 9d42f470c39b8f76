// Desktop: playing the channels by hand. Keys 1-9 (and a MIDI controller)
// are pads that start the sample of the channel in that grid row at once;
// while recording is armed and the song plays, each hit also writes a note
// step where it fell. The handheld build has none of this.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

#include "song/song.h"

namespace quorvel {

struct App;

// One pad per visible grid row.
constexpr int32_t PAD_COUNT = 9;
// A pad hit from a controller has no release: its row shows for this long.
constexpr uint32_t PAD_FLASH_MS = 100;

// Where the step clock stood when a hit came: the step that played last
// (lastStep -1 when none has since play started) and the one it plays next
// (nextPattern -1 when the song ends after the last one).
struct StepClock {
  uint32_t lastStepAt = 0;  // ticks when the last step played
  uint32_t stepDuration = 0;
  int32_t lastPattern = 0;
  int32_t lastStep = -1;
  int32_t nextPattern = 0;
  int32_t nextStep = 0;
};

// A step of a pattern.
struct StepPlace {
  int32_t pattern = 0;
  int32_t step = 0;
  bool upcoming = false;  // the step the clock has still to play
  bool operator==(const StepPlace&) const = default;
};

// The step nearest to a hit at `hitAt`: in the first half of a step (or
// before it) the step that played, from its middle on the one to come.
// None when the nearest step would lie after the end of the song.
std::optional<StepPlace> quantiseHit(const StepClock& clock, uint32_t hitAt);

struct Live {
  bool armed = false;      // Ctrl+R
  bool metronome = false;  // Ctrl+M
  StepClock clock;
  // After the song has ended by itself, hits still go to its last step
  // until that step is over.
  bool songEnded = false;
  // Channels (by position) whose coming step was written by a hit that
  // already sounded: the clock lets it pass once.
  std::bitset<MAX_CHANNELS> sounded;
  // Pads: held down (a key), and until when a row flashes.
  std::array<bool, PAD_COUNT> held{};
  std::array<uint32_t, PAD_COUNT> flashUntil{};
  // The rows drawn as flashing by the last pass.
  std::array<bool, PAD_COUNT> shownFlash{};
  // The metronome's sounds, made when it is first switched on: a higher
  // click on the first step of a pattern, where the bar begins.
  std::unique_ptr<Sample> click;
  std::unique_ptr<Sample> accent;
};

// A short decaying tone of `hertz` in the device format, the metronome's
// click.
std::unique_ptr<Sample> makeClick(double hertz);

// The pad of a desktop key (1-9 on the main row or the keypad), or -1.
int32_t padOfKey(int32_t sdlKey);

// A hit of pad `pad` (0-based) that arrived at `at`: sounds the channel of
// that row, flashes it, and records it while a take runs.
void hitPad(App& app, int32_t pad, uint32_t at, bool held);
void releasePad(App& app, int32_t pad);
// Ctrl+R and Ctrl+M.
void toggleRecording(App& app);
void toggleMetronome(App& app);
// Recording is armed and the clock runs (or the last step of a song that
// ended is still sounding): everything changed until it stops is one undo
// step.
bool takeRunning(const App& app);
// Called by the clock right after a step played (its pattern and index).
void stepPlayed(App& app, int32_t pattern, int32_t step);
// Play/stop: the clock starts from its first step, or stops.
void transportStarted(App& app, bool playing);
// Each pass: the hits a controller sent since the last pass.
void liveInputStage(App& app);
// Overlays of the grid: the armed mark, the metronome mark and the rows of
// the pads held.
void drawLiveOverlays(App& app);
// Milliseconds until a row stops flashing; UINT32_MAX when none flashes.
uint32_t untilLiveChange(const App& app, uint32_t now);

}  // namespace quorvel
