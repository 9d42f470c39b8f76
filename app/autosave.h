// Desktop: the recovery file written while the song is unsaved (autosave.cpp).
#pragma once

#include <cstdint>

#include "song/song_file.h"

namespace quorvel {

struct App;

// Each pass: writes the recovery file when it is due, removes it once the
// song is saved again.
void autosaveStage(App& app);
// At once: before a question that could throw the song away.
WriteResult writeRecoveryNow(App& app);
// A save or a clean quit: nothing is left to recover.
void removeRecovery(App& app);
// Milliseconds from `now` until the next write falls due; UINT32_MAX when
// none will.
uint32_t untilAutosave(const App& app, uint32_t now);
// Start-up: a recovery file an earlier run left is offered back.
void offerRecovery(App& app);

}  // namespace quorvel
