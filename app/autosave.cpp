// Desktop: while the song has unsaved changes, it is written to the recovery
// file in the run folder, so that a crash, a killed process or a power cut
// loses at most the last AUTOSAVE_PERIOD_MS of edits.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/commands.h"
#include "song/recovery.h"

namespace quorvel {

WriteResult writeRecoveryNow(App& app) {
  if (!DESKTOP_BUILD) return {};
  Autosave& a = app.autosave;
  a.lastWrite = app.seams.ticks();
  a.written = true;
  const WriteResult result =
      writeRecoveryFile(RECOVERY_FILE_NAME, app.song, SongNames::of(app.song, app.titleName));
  if (result.ok) {
    a.writtenState = app.history.state();
    a.fileHolds = true;
    a.failing = false;
  } else if (!a.failing) {
    // Said once, not every ten seconds while the folder stays unwritable.
    a.failing = true;
    setStatus(app, "Autosave failed: " + result.reason);
  }
  return result;
}

void removeRecovery(App& app) {
  if (!DESKTOP_BUILD) return;
  Autosave& a = app.autosave;
  if (a.fileHolds || a.failing) ::unlink(RECOVERY_FILE_NAME);
  a.fileHolds = false;
  a.failing = false;
  a.writtenState = 0;
}

void autosaveStage(App& app) {
  if (!DESKTOP_BUILD || app.autosave.paused) return;
  if (!unsavedChanges(app)) {
    // Saved, or undone back to what was saved: nothing to recover.
    if (app.autosave.fileHolds) removeRecovery(app);
    return;
  }
  if (untilAutosave(app, app.seams.ticks()) == 0) writeRecoveryNow(app);
}

void offerRecovery(App& app) {
  if (!DESKTOP_BUILD) return;
  struct stat st;
  if (::stat(RECOVERY_FILE_NAME, &st) != 0 || !S_ISREG(st.st_mode)) return;
  app.autosave.paused = true;
  app.lines.unsaved = OpenLines::Unsaved::Restore;
}

void restoreRecovery(App& app) {
  app.autosave.paused = false;
  SongFileData song;
  SongNames names;
  if (readRecoveryFile(RECOVERY_FILE_NAME, song, names).status != ReadStatus::Ok) {
    // Left where it is: a later version, or a look by hand, may still get
    // something out of it.
    app.autosave.paused = true;
    setStatus(app, "The unsaved song cannot be read.");
    return;
  }
  if (!loadSongFrom(app, RECOVERY_FILE_NAME)) return;
  names.applyTo(app.song);
  // Unsaved still: no state after a load is 0.
  app.savedState = 0;
  showTitle(app, names.title);
  // The file holds this very song: it is this run's to keep up to date.
  app.autosave.fileHolds = true;
  app.autosave.writtenState = app.history.state();
  setStatus(app, "Unsaved song restored.");
}

void dropRecovery(App& app) {
  app.autosave.paused = false;
  ::unlink(RECOVERY_FILE_NAME);
}

uint32_t untilAutosave(const App& app, uint32_t now) {
  const Autosave& a = app.autosave;
  if (!DESKTOP_BUILD || a.paused || !unsavedChanges(app)) return UINT32_MAX;
  if (a.fileHolds && a.writtenState == app.history.state()) return UINT32_MAX;
  if (!a.written) return 0;
  const uint32_t since = now - a.lastWrite;
  return since >= AUTOSAVE_PERIOD_MS ? 0 : AUTOSAVE_PERIOD_MS - since;
}

}  // namespace quorvel
