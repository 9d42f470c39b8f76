// Desktop: what the pads, recording and the metronome keep, and the pure
// rules they follow (the step a hit lands on, the pad of a key, the click).
// The commands over the App are in live.h; live.cpp defines both.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

#include "song/song.h"

namespace quorvel {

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

}  // namespace quorvel
