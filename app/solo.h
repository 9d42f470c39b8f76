// Desktop: soloing channels to hear them alone. A listening state only: the
// song's levels and mute flags stay as they are, nothing of it is saved or
// undone; the mixer is told which voices to keep quiet.
#pragma once

#include <array>
#include <cstdint>

#include "song/song.h"

namespace quorvel {

struct App;

// Which channels, by position, are soloed.
struct SoloState {
  std::array<uint8_t, MAX_CHANNELS> soloed{};
  int32_t count = 0;
};

// Solos channel c, or unsolos it when it is soloed.
void toggleSolo(App& app, int32_t c);
// No channel soloed (a song loaded or made new, channels moved by undo).
void clearSolo(App& app);
// Channel `at` was deleted: the channels after it keep their solo.
void soloChannelRemoved(App& app, int32_t at);
bool soloed(const App& app, int32_t c);
// Silenced by a solo elsewhere: some channel is soloed, this one is not.
bool silencedBySolo(const App& app, int32_t c);
// The channel row under the pointer on the grid, or -1.
int32_t channelRowAtPointer(const App& app);

}  // namespace quorvel
