// Desktop: while the song has unsaved changes, it is written to the recovery
// file in the run folder, so that a crash, a killed process or a power cut
// loses at most the last AUTOSAVE_PERIOD_MS of edits.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "song/recovery.h"

namespace quorvel {

void writeRecoveryNow(App& app) {
  if (!DESKTOP_BUILD) return;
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

uint32_t untilAutosave(const App& app, uint32_t now) {
  const Autosave& a = app.autosave;
  if (!DESKTOP_BUILD || a.paused || !unsavedChanges(app)) return UINT32_MAX;
  if (a.fileHolds && a.writtenState == app.history.state()) return UINT32_MAX;
  if (!a.written) return 0;
  const uint32_t since = now - a.lastWrite;
  return since >= AUTOSAVE_PERIOD_MS ? 0 : AUTOSAVE_PERIOD_MS - since;
}

}  // namespace quorvel
