// Editing commands: step tools, mute, copy and paste, channel deletion and the
// randomizer.

#include "app/editing.h"

#include <string>

#include "app/app.h"
#include "app/solo.h"
#include "app/status.h"
#include "song/step_kind.h"

namespace quorvel {

// Stores the tool and reports it, but asks for no redraw: the grid's top bar and its eraser button
// do that themselves after the call.
void selectTool(App& app, StepTool tool) {
  app.editing.stepTool = tool;
  switch (tool) {
    case StepTool::Note: setStatus(app, "Note mode selected."); break;
    case StepTool::NoteOff: setStatus(app, "Note off selected."); break;
    case StepTool::Reverse: setStatus(app, "Sample reverse selected."); break;
    case StepTool::Offset: setStatus(app, "Sample offset selected."); break;
    case StepTool::Eraser: setStatus(app, "Step eraser selected."); break;
  }
}

void copyChannels(App& app) {
  // The choice is taken out first, because closing the line on the next statement overwrites it.
  // The line closes even when nothing gets copied, and then no message appears.
  const ChannelChoice selector = app.lines.copy;
  app.lines.copy = ChannelChoice::closed();
  if (!app.editor.copyChannels(selector).any()) return;
  if (selector.isAll()) {
    setStatus(app, "All channels copied.");
  } else {
    setStatus(app, "C" + std::to_string(selector.channelIndex()) + " copied.");
  }
}

void pasteChannels(App& app) {
  const ChannelChoice selector = app.lines.paste;
  app.lines.paste = ChannelChoice::closed();
  const bool anything = !app.editing.clipboard.empty();
  const Changed changed = app.editor.pasteChannels(selector);
  // For all channels the message depends on the clipboard having held something, even if the paste
  // reports no change; a single channel is named only when something changed.
  if (selector.isAll() && anything) {
    setStatus(app, "Pasted on all channels.");
  } else if (changed.any()) {
    setStatus(app, "Pasted on: C" + std::to_string(selector.channelIndex()));
  }
  markRedraw(app, ScreenMode::Grid);
}

void deleteChannel(App& app) {
  const int32_t d = app.lines.deleteCursor;
  app.lines.deleteSelector = false;
  app.lines.deleteCursor = 0;
  // By now the question is closed and its cursor back at 0, so a number without a channel just
  // dismisses it.
  if (!app.song.hasChannel(d)) return;
  setStatus(app, "Channel " + std::to_string(d) + " deleted");
  app.editor.deleteChannel(d, app.engineSide);
  // The solo state is given the number the channel had before the deletion.
  soloChannelRemoved(app.solo, app.audio, d);
  // A level selection could name a channel that moved or no longer exists.
  deselect(app);
  app.screens.firstVisibleChannel = 0;
  markRedraw(app, ScreenMode::Grid);
}

void randomizePattern(App& app) {
  if (!app.editor.randomizePattern().any()) {
    // A target of -1 stands for the whole pattern; another value is the channel named in the
    // message.
    setStatus(app, "No pattern to randomize.");
  } else if (app.editing.randomTarget == -1) {
    setStatus(app, "Pattern randomized!");
  } else {
    setStatus(app, "C" + std::to_string(app.editing.randomTarget) + ": randomized!");
  }
}

namespace {

void replayChange(App& app, bool redo) {
  const Changed changed = redo ? app.editor.redo(app.engineSide) : app.editor.undo(app.engineSide);
  if (!changed.any()) {
    setStatus(app, redo ? "Nothing to redo." : "Nothing to undo.");
    return;
  }
  // Channel numbers held outside the song may now point elsewhere, so the selection and solo are
  // dropped.
  if (changed.has(Changed::Channels)) {
    deselect(app);
    // Which channel was soloed is not known any more once channels moved.
    clearSolo(app.solo, app.audio);
    // With 7 channels left (0 to 6), a first row of 7 goes back to 0, while 6 stays.
    if (app.screens.firstVisibleChannel >= app.song.channelCount())
      app.screens.firstVisibleChannel = 0;
  }
  setStatus(app, redo ? "Redone." : "Undone.");
  markRedraw(app);
}

}  // namespace

void undoChange(App& app) { replayChange(app, false); }

void redoChange(App& app) { replayChange(app, true); }

}  // namespace quorvel
