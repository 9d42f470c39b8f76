// Which open line or screen takes a press of B, a press of X or a left
// click, and which open line the bottom line of the grid shows: declared
// once here, read by the dispatch and by the tests.
#pragma once

#include <cstddef>
#include <iterator>

#include "app/app.h"
#include "app/browser_panel.h"
#include "app/dialogs.h"
#include "app/screens.h"
#include "app/unsaved_question.h"

namespace quorvel {

enum class Press { B, X, Click };

// The units a press can reach: the lines, the questions and the screens.
enum class Taker {
  UnsavedQuestion,
  OverwriteQuestion,
  QuitQuestion,
  SampleBrowser,
  DeleteSelector,
  CopyLine,
  PasteLine,
  SongBrowser,
  NewSongQuestion,
  FilenameKeyboard,
  MenuPanel,
  Grid,
};

struct Route {
  Press press;
  Taker taker;
  bool (*takes)(const App&);  // whether it is open to take the press now
  bool (*act)(App&);          // what it does; false: no held-button check after it
};

// For each press, the first route whose `takes` holds acts, and nothing
// else.
// KEPT: B's order is not the order the lines are drawn in (LINE_ORDER):
// players rely on which line a press of B serves while more than one is
// open, so the order stays as it always was.
inline constexpr Route PRESS_ORDER[] = {
    // The desktop's question about unsaved changes is answered before
    // anything else is served.
    {Press::B, Taker::UnsavedQuestion, unsavedAsked, unsavedB},
    {Press::B, Taker::SampleBrowser, sampleBrowserOpen, sampleBrowserB},
    {Press::B, Taker::DeleteSelector, deleteSelectorOpen, deleteSelectorB},
    {Press::B, Taker::CopyLine, copyLineOpen, copyLineB},
    {Press::B, Taker::PasteLine, pasteLineOpen, pasteLineB},
    {Press::B, Taker::SongBrowser, songBrowserOpen, songBrowserB},
    {Press::B, Taker::NewSongQuestion, newSongQuestionOpen, newSongQuestionB},
    {Press::B, Taker::FilenameKeyboard, keyboardOverMenu, keyboardB},
    {Press::B, Taker::MenuPanel, menuShown, menuB},
    {Press::B, Taker::Grid, always, gridB},

    // X answers the questions first, then takes back what is open. With
    // nothing copied yet, X on the copy line says so; whatever takes X, the
    // copy line closes after it (see serve).
    {Press::X, Taker::UnsavedQuestion, unsavedAsked, unsavedX},
    {Press::X, Taker::OverwriteQuestion, overwriteAsked, overwriteX},
    {Press::X, Taker::QuitQuestion, quitAsked, quitX},
    {Press::X, Taker::SampleBrowser, sampleBrowserOpen, sampleBrowserX},
    {Press::X, Taker::MenuPanel, menuShown, closeToGrid},
    {Press::X, Taker::NewSongQuestion, newSongQuestionOpen, closeToGrid},
    {Press::X, Taker::DeleteSelector, deleteSelectorOpen, closeToGrid},
    {Press::X, Taker::FilenameKeyboard, keyboardAsked, closeToGrid},
    {Press::X, Taker::SongBrowser, songBrowserOpen, closeToGrid},
    {Press::X, Taker::Grid, gridWithoutChannels, closeToGrid},
    {Press::X, Taker::Grid, clipboardEmpty, gridNothingToPasteX},
    {Press::X, Taker::CopyLine, copyLineOpen, copyLineX},
    {Press::X, Taker::PasteLine, pasteLineOpen, pasteLineX},
    {Press::X, Taker::Grid, always, gridOpenPasteX},

    // The open lines sit below the grid and the top bar: they take no
    // clicks, the screen under the pointer does.
    // Desktop: the sample browser's box lies over the grid and takes the
    // clicks inside it.
    {Press::Click, Taker::SampleBrowser, browserPanelTakesClick, browserPanelClick},
    {Press::Click, Taker::Grid, gridShown, gridClickPress},
    {Press::Click, Taker::FilenameKeyboard, keyboardAsked, keyboardB},
    {Press::Click, Taker::MenuPanel, always, menuB},
};

// The bottom line of the grid shows the first open line in this order.
struct LineRoute {
  Taker taker;
  bool (*open)(const App&);
  void (*draw)(App&);
};
inline constexpr LineRoute LINE_ORDER[] = {
    {Taker::SampleBrowser, sampleBrowserOpen, drawSampleBrowser},
    {Taker::DeleteSelector, deleteSelectorOpen, drawDeleteSelector},
    // The keyboard takes the whole screen over from here.
    {Taker::FilenameKeyboard, keyboardAsked, bringUpKeyboard},
    {Taker::SongBrowser, songBrowserOpen, drawSongBrowser},
    {Taker::NewSongQuestion, newSongQuestionOpen, drawNewSongQuestion},
    {Taker::CopyLine, copyLineOpen, drawCopyLine},
    {Taker::PasteLine, pasteLineOpen, drawPasteLine},
};

// Every press ends at a route that always takes it. (Indices, not
// pointers: the sanitizer builds cannot compare an element's address with
// null at compile time.)
constexpr bool everyPressEndsInAlways() {
  for (Press p : {Press::B, Press::X, Press::Click}) {
    size_t last = std::size(PRESS_ORDER);
    for (size_t i = 0; i < std::size(PRESS_ORDER); ++i)
      if (PRESS_ORDER[i].press == p) last = i;
    if (last == std::size(PRESS_ORDER) || PRESS_ORDER[last].takes != always) return false;
  }
  return true;
}
static_assert(everyPressEndsInAlways());

// The route that takes `press` now.
const Route& routeFor(const App& app, Press press);
// Serves the press; false when the held-button check must be skipped.
bool serve(App& app, Press press);
// Draws the first open line of the grid, if any.
void drawOpenLine(App& app);

}  // namespace quorvel
