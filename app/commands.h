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

// ---- dialogs and song files (dialogs.cpp) ----
void saveSong(App& app);
void loadSong(App& app, const std::string& entry);
// Loads the song file at `path` in place of the current song (refused with
// the load error when `allowed` is false); true when the whole song loaded.
// The names and title are the caller's.
bool loadSongFrom(App& app, const std::string& path, bool allowed = true);
void newSong(App& app);
void addChannelFromFile(App& app, const std::string& entry);
// What the status line says about a sample loadSample refused with `code`.
std::string sampleLoadMessage(int code);
void confirmSampleEntry(App& app);
void sampleBrowserBack(App& app);
// The song list read again, after removing what saves killed half-way left.
void refreshSongList(App& app);

}  // namespace quorvel
