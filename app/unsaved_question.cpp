// The question about unsaved changes: asked before quitting or loading over
// them, and at start-up about a recovery file; B goes on, X keeps the song.
#include "app/unsaved_question.h"

#include <string>

#include "app/app.h"
#include "app/autosave.h"
#include "app/dialogs.h"

namespace quorvel {

// Keeps one pending question in app.lines.unsaved. The ask functions raise it and return true,
// telling the caller to hold back; the B and X handlers take it down again, and B also carries out
// what was held back.
bool unsavedAsked(const App& app) { return app.lines.unsaved != OpenLines::Unsaved::None; }

bool unsavedB(App& app) {
  const OpenLines::Unsaved asked = app.lines.unsaved;
  // Cleared before the action runs, so a question raised by the action itself would not be wiped.
  app.lines.unsaved = OpenLines::Unsaved::None;
  switch (asked) {
    case OpenLines::Unsaved::Quit: app.running = false; break;
    case OpenLines::Unsaved::Load: loadSong(app, app.lines.unsavedLoad); break;
    case OpenLines::Unsaved::Restore: restoreRecovery(app); break;
    case OpenLines::Unsaved::None: break;
  }
  return true;
}

bool unsavedX(App& app) {
  // Only a refused restore discards the recovery file; after a refused quit or load the song is
  // still unsaved and keeps its copy.
  if (app.lines.unsaved == OpenLines::Unsaved::Restore) dropRecovery(app.autosave);
  app.lines.unsaved = OpenLines::Unsaved::None;
  return true;
}

bool askBeforeQuit(App& app) {
  if (!DESKTOP_BUILD || !unsavedChanges(app)) return false;
  writeRecoveryNow(app);
  app.lines.unsaved = OpenLines::Unsaved::Quit;
  return true;
}

bool askBeforeLoad(App& app, const std::string& entry) {
  if (!DESKTOP_BUILD || !unsavedChanges(app)) return false;
  writeRecoveryNow(app);
  app.lines.unsaved = OpenLines::Unsaved::Load;
  app.lines.unsavedLoad = entry;
  return true;
}

const char* unsavedQuestionText(const App& app) {
  switch (app.lines.unsaved) {
    case OpenLines::Unsaved::Quit: return "Song not saved! Quit? (b: yes, x: no)";
    case OpenLines::Unsaved::Load: return "Song not saved! Load? (b: yes, x: no)";
    case OpenLines::Unsaved::Restore: return "Restore unsaved song? b: yes, x: no";
    case OpenLines::Unsaved::None: break;
  }
  return nullptr;
}

}  // namespace quorvel
