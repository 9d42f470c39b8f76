// The editing commands as the screens reach them: step tools, mute, copy
// and paste, channel deletion, the randomizer, undo and redo (editing.cpp).
#pragma once

#include <cstdint>

#include "song/step_kind.h"

namespace quorvel {

struct App;

void writeStep(App& app, int32_t channel, int32_t step, int32_t kind);
void selectTool(App& app, StepTool tool);
void toggleChannelMute(App& app, int32_t channel);
void toggleMuteAll(App& app);
void copyChannels(App& app);
void pasteChannels(App& app);
void deleteChannel(App& app);
void nextRandomTarget(App& app);
void nextRandomKind(App& app);
void randomizePattern(App& app);
// Desktop: takes back the last change, or makes it again.
void undoChange(App& app);
void redoChange(App& app);

}  // namespace quorvel
