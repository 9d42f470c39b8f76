// Desktop keys beyond the handheld's buttons: direct keys, the volume keys'
// steps, double clicks and the number entry (desktop_keys.cpp).
#pragma once

#include <SDL.h>

#include <cstdint>
#include "app/interface_state.h"
#include "app/seams.h"

namespace quorvel {

struct App;

// PageUp/PageDown (pattern; with Ctrl the song one shorter or one pattern
// longer), [ and ] (lines per beat), s (solo the row under the pointer):
// true when the key was one of them and acted.
bool directKey(App& app, const SDL_keysym& key);
// The step of the volume key's next repeat (due every `repeatMs` while it
// is held): 1, growing while it is held; with Shift 10. Always 1 on the
// handheld.
int32_t volumeStep(PassTimes& times, Repeats& repeat, Seams& seams, uint32_t repeatMs);
// A volume key went down: its steps start small again.
void volumeKeyPressed(PassTimes& times, Repeats& repeat);
// A left press: true when it is the second of a double click.
bool noteDoubleClick(LastClick& lastClick, PassTimes& times, PointerState& pointer);
// A double click on a channel's V, L or R or on the tempo opens the entry.
void openEntryAtPointer(App& app);
void closeNumberEntry(App& app);
// While the entry is open it takes every key: digits, Backspace, Return
// sets the value within its range, Escape drops it. True when it took it.
bool numberEntryKey(App& app, const SDL_keysym& key);

}  // namespace quorvel
