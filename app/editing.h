// The editing commands as the screens reach them: step tools, mute, copy
// and paste, channel deletion, the randomizer, undo and redo (editing.cpp).
#pragma once

#include <cstdint>

#include "song/step_kind.h"

namespace quorvel {

struct App;

void selectTool(App& app, StepTool tool);
void copyChannels(App& app);
void pasteChannels(App& app);
void deleteChannel(App& app);
void randomizePattern(App& app);
// Desktop: takes back the last change, or makes it again.
void undoChange(App& app);
void redoChange(App& app);

}  // namespace quorvel
