// Song files and samples: save, load, new song, adding a channel, the
// sample browser's answers and the song list (dialogs.cpp).
#pragma once

#include <string>
#include "editor/state.h"

namespace quorvel {

struct App;

void saveSong(App& app);
void loadSong(App& app, const std::string& entry);
// Loads the song file at `path` in place of the current song (refused with
// the load error when `allowed` is false); true when the whole song loaded.
// The names and title are the caller's.
bool loadSongFrom(App& app, const std::string& path, bool allowed = true);
void newSong(App& app);
void addChannelFromFile(App& app, const std::string& entry);
void confirmSampleEntry(App& app);
void sampleBrowserBack(App& app);
// B and X on the sample browser line (the desktop's list box answers its
// Enter, Backspace and second click with them); true: the held-button check
// follows.
bool sampleBrowserB(App& app);
bool sampleBrowserX(App& app);
// The song list read again, after removing what saves killed half-way left.
void refreshSongList(App& app);

// The answers to the question about a recovery file an earlier run left:
// the song it holds comes back, unsaved and under its names;
// or the file goes.
void restoreRecovery(App& app);
void dropRecovery(Autosave& autosave);

}  // namespace quorvel
