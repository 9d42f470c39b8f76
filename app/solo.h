// Desktop: soloing channels to hear them alone. A listening state only: the
// song's levels and mute flags stay as they are, nothing of it is saved or
// undone; the mixer is told which voices to keep quiet.
#pragma once

#include <array>
#include <cstdint>

#include "audio/device.h"
#include "song/song.h"

namespace quorvel {

// Which channels, by position, are soloed.
struct SoloState {
  std::array<uint8_t, MAX_CHANNELS> soloed{};
  int32_t count = 0;
};

// Each tells the engine's silenced flags what changed, and is true when the
// solo changed (the grid shows it).
// Solos channel c, or unsolos it when it is soloed.
bool toggleSolo(SoloState& solo, AudioEngine& audio, const Song& song, int32_t c);
// No channel soloed (a song loaded or made new, channels moved by undo).
bool clearSolo(SoloState& solo, AudioEngine& audio);
// Channel `at` was deleted: the channels after it keep their solo.
bool soloChannelRemoved(SoloState& solo, AudioEngine& audio, int32_t at);
bool soloed(const SoloState& solo, int32_t c);
// Silenced by a solo elsewhere: some channel is soloed, this one is not.
bool silencedBySolo(const SoloState& solo, int32_t c);

}  // namespace quorvel
