// The commands that change the song or the dialogs, reached from buttons and
// pointer regions.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "song/step_kind.h"

namespace quorvel {

// ---- editing (editing.cpp) ----
void writeStep(App& app, int32_t channel, int32_t step, int32_t kind);
int32_t offsetParam(uint32_t sampleLength, int32_t offsetPercent);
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

// ---- pointer regions (pointer.cpp) ----
// bForm: the B button's form (mute box, step cells), else the mouse form.
void gridClick(App& app, bool bForm);
void menuClick(App& app);
// After every event: re-arming and drag painting. `event` is the event just
// handled (null: none): a left press counts as held even when the button is
// up again by the time the pass reads it, and a left release as released.
void heldButtonCheck(App& app, const SDL_Event* event = nullptr);

// ---- dialogs and song files (dialogs.cpp) ----
void keyboardClick(App& app);
// The filename keyboard's typing, shared by its keys and the real keyboard.
void typeOnKeyboard(App& app, char c);
void eraseOnKeyboard(App& app);
void saveSong(App& app);
void loadSong(App& app, const std::string& entry);
void newSong(App& app);
void addChannelFromFile(App& app, const std::string& entry);
void confirmSampleEntry(App& app);
void sampleBrowserBack(App& app);
// The song list read again, after removing what saves killed half-way left.
void refreshSongList(App& app);

}  // namespace quorvel
