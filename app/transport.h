// The wall-clock step clock and the transport and song-length commands
// (transport.cpp).
#pragma once

#include <cstdint>

namespace quorvel {

struct App;

void clockStage(App& app);  // stage 7 of a pass, with the overlays
void playStop(App& app);
void previousPattern(App& app);
void nextPattern(App& app);
void tempoDown(App& app);
void tempoUp(App& app);
// The song-length row's - and + (compose the menu screen).
void songLengthDown(App& app);
void songLengthUp(App& app);
// What they do to the song and the transport, without composing: shorten
// goes back to pattern 0 and stops; lengthen is false at the longest song.
void shortenSong(App& app);
bool lengthenSong(App& app);
// Desktop: one more pattern at the end of the song, moved to.
void appendPattern(App& app);
void linesPerBeatDown(App& app);
void linesPerBeatUp(App& app);

// The tempo set outright, within its range.
void setTempo(App& app, int64_t bpm);

}  // namespace quorvel
