// Desktop: playing the channels by hand. Keys 1-9 (and a MIDI controller)
// are pads that start the sample of the channel in that grid row at once;
// while recording is armed and the song plays, each hit also writes a note
// step where it fell. The handheld build has none of this.
#pragma once

#include <cstdint>

#include "app/live_state.h"
#include "app/interface_state.h"
#include "audio/device.h"
#include "ui/screen.h"
#include "editor/state.h"

namespace quorvel {

struct App;

// A hit of pad `pad` (0-based) that arrived at `at`: sounds the channel of
// that row, flashes it, and records it while a take runs.
void hitPad(App& app, int32_t pad, uint32_t at, bool held);
void releasePad(Live& live, int32_t pad);
// Ctrl+R and Ctrl+M.
void toggleRecording(App& app);
void toggleMetronome(App& app);
// Recording is armed and the clock runs (or the last step of a song that
// ended is still sounding): everything changed until it stops is one undo
// step.
bool takeRunning(const Live& live, const PassTimes& times, const Transport& transport);
// Called by the clock right after a step played (its pattern and index).
void stepPlayed(AudioEngine& audio, Live& live, Song& song, Transport& transport, int32_t pattern,
                int32_t step);
// Play/stop: the clock starts from its first step, or stops.
void transportStarted(Live& live, Transport& transport, bool playing);
// Each pass: the hits a controller sent since the last pass.
void liveInputStage(App& app);
// Overlays of the grid: the armed mark, the metronome mark and the rows of
// the pads held.
void drawLiveOverlays(Live& live, PassTimes& times, Screen& screen, Screens& screens, Song& song);
// Milliseconds until a row stops flashing; UINT32_MAX when none flashes.
uint32_t untilLiveChange(const Live& live, uint32_t now);

}  // namespace quorvel
