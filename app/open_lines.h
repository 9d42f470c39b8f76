// The lines at the foot of the grid and the questions: their state and
// their rules (open_lines.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/listing.h"
#include "ui/view.h"

namespace quorvel {

struct App;

// The lines that take the place of the status line, the questions and the
// save dialog. Which of them takes a press is declared in press_order.h.
struct OpenLines {
  bool sampleBrowser = false;
  bool songBrowser = false;
  bool deleteSelector = false;
  int32_t deleteCursor = 0;
  bool newSongQuestion = false;
  ChannelChoice copy = ChannelChoice::closed();
  ChannelChoice paste = ChannelChoice::closed();
  // START on the filename keyboard with a name that exists asks first.
  enum class Overwrite : int32_t { None = 0, Asked = 1, Confirmed = 2 };
  Overwrite overwrite = Overwrite::None;
  // Desktop: a question before something that would throw away unsaved
  // changes (or, at start-up, whether to take back what an earlier run left).
  enum class Unsaved : int32_t { None, Quit, Load, Restore };
  Unsaved unsaved = Unsaved::None;
  std::string unsavedLoad;  // the song the Load question is about
};

struct Browsers {
  SampleBrowser samples;
  std::vector<std::string> songEntries;
  int32_t songCursor = 0;
};

bool sampleBrowserOpen(const App& app);
bool songBrowserOpen(const App& app);
bool deleteSelectorOpen(const App& app);
bool newSongQuestionOpen(const App& app);
bool copyLineOpen(const App& app);
bool pasteLineOpen(const App& app);
bool overwriteAsked(const App& app);
bool quitAsked(const App& app);
bool unsavedAsked(const App& app);
// The presses the lines take; true when the held-button check follows.
bool sampleBrowserB(App& app);
bool sampleBrowserX(App& app);
bool songBrowserB(App& app);
bool deleteSelectorB(App& app);
bool newSongQuestionB(App& app);
bool copyLineB(App& app);
bool copyLineX(App& app);
bool pasteLineB(App& app);
bool pasteLineX(App& app);
bool overwriteX(App& app);
bool quitX(App& app);
// Goes on with what the unsaved question was about (START does the same),
// or keeps the song.
bool unsavedB(App& app);
bool unsavedX(App& app);
// Desktop: asks first when the song has unsaved changes; true when it did.
bool askBeforeQuit(App& app);
bool askBeforeLoad(App& app, const std::string& entry);
// The unsaved question's text, or none.
const char* unsavedQuestionText(const App& app);
// What the open lines draw on the bottom line (the grid only).
void drawSampleBrowser(App& app);
void drawDeleteSelector(App& app);
void drawSongBrowser(App& app);
void drawNewSongQuestion(App& app);
void drawCopyLine(App& app);
void drawPasteLine(App& app);
// Up and down on the line that has a cursor.
void linesUp(App& app);
void linesDown(App& app);
// The browsers' cursors, moved by the held d-pad.
void moveListCursor(App& app);
// Whether a line that shuts out the pointer is open.
bool pointerLinesOpen(const App& app);

}  // namespace quorvel
