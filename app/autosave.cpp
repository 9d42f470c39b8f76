// Desktop: while the song has unsaved changes, it is written to the recovery
// file in the run folder, so that a crash, a killed process or a power cut
// loses at most the last AUTOSAVE_PERIOD_MS of edits.

#include "app/autosave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/status.h"
#include "song/recovery.h"

namespace quorvel {

WriteResult writeRecoveryNow(App& app) {
  if (!DESKTOP_BUILD) return {};
  const uint32_t now = app.seams.ticks();
  WriteResult result =
      writeRecoveryFile(RECOVERY_FILE_NAME, app.song, SongNames::of(app.song, app.titleName));
  if (app.editor.recoveryWritten(now, result.ok))
    setStatus(app, "Autosave failed: " + result.reason);
  return result;
}

void removeRecovery(App& app) {
  if (!DESKTOP_BUILD) return;
  if (app.autosave.fileHolds || app.autosave.failing) ::unlink(RECOVERY_FILE_NAME);
  app.editor.recoveryRemoved();
}

void autosaveStage(App& app) {
  switch (app.editor.autosaveAction(app.seams.ticks())) {
    case Editor::AutosaveAction::Write: writeRecoveryNow(app); break;
    case Editor::AutosaveAction::Remove: removeRecovery(app); break;
    case Editor::AutosaveAction::None: break;
  }
}

void offerRecovery(App& app) {
  if (!DESKTOP_BUILD) return;
  struct stat st;
  if (::stat(RECOVERY_FILE_NAME, &st) != 0 || !S_ISREG(st.st_mode)) return;
  app.autosave.paused = true;
  app.lines.unsaved = OpenLines::Unsaved::Restore;
}

uint32_t untilAutosave(const App& app, uint32_t now) { return app.editor.untilAutosave(now); }

}  // namespace quorvel
