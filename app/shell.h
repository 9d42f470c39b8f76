// Start-up, the main loop's pass and pacing, and shutdown (shell.cpp).
#pragma once

#include <cstdint>
#include <iostream>

#include "app/app.h"
#include "app/interface_state.h"

namespace quorvel {

// Start-up in the documented order; false when the program must end, with
// *exitStatus set (0 for configuration or video failures, 2 for audio).
bool startUp(App& app, int* exitStatus);
// One pass of the main loop.
void runPass(App& app);
// Shutdown in the documented order (system menu last).
void shutDown(App& app);
// Whole program: start-up, loop, shutdown. Returns the exit status.
int runProgram(Seams& seams, Platform& platform, std::ostream& errors = std::cerr,
               const Options& options = {});
// Passes until `running` is false, paced by paceLoop between them.
void mainLoop(App& app);
// Desktop: the open undo step closes once everything held is let go.
void closeUndoStepOnRelease(App& app);
// Pass period of the loop while something changes or a paced button is held:
// 100 passes a second. The d-pad moves the pointer 2 px a pass, so this fixes
// its speed at 200 px/s (the width of the screen in 1.6 s) whatever the
// machine.
constexpr uint32_t PASS_PERIOD_MS = 10;
// Longest wait for an event when no timed change is due: a safety net only
// (a quiet pass a second costs nothing to speak of).
constexpr uint32_t IDLE_LIMIT_MS = 1000;
// Waits after a pass, never past the time the next step falls due (that wait
// is a precise one), and no longer once an event arrives. While something
// changes or a d-pad or volume key is held: until PASS_PERIOD_MS after the
// pass started. Once a pass changed nothing: until the next timed change
// (the status line's end, the scrolling line's next move) or IDLE_LIMIT_MS.
void paceLoop(App& app);
// Hands the display what the pass changed on the video surface; returns how
// many rectangles.
int presentFrame(Pacing& pacing, Screen& screen, Seams& seams);

}  // namespace quorvel
