// The wall-clock step clock and the transport and song-length commands
// (transport.cpp).
#pragma once

#include <cstdint>

namespace quorvel {

struct App;

void clockStage(App& app);  // stage 7 of a pass, with the overlays
void playStop(App& app);
void nextPattern(App& app);
// The song-length row's - and + (compose the menu screen).
void songLengthDown(App& app);
void songLengthUp(App& app);
// Desktop: one more pattern at the end of the song, moved to.
void appendPattern(App& app);

}  // namespace quorvel
