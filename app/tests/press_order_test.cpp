// Which open line, question or screen takes a press while more than one is
// open: every pair the program can have open at once, pressed through the
// real pass. The orders are written out here as players know them, apart
// from the table the dispatch reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/press_order.h"
#include "app/sdl_seams.h"
#include "app/tests/test_support.h"
#include "song/listing.h"
#include "ui/layout.h"

namespace quorvel::test {
namespace {

// Centre of a control's clickable area.
void pointAt(App& app, const Area& area) {
  app.pointer.x = (area.x0 + area.x1) / 2;
  app.pointer.y = (area.y0 + area.y1) / 2;
}

// A unit that can take B: how a test opens it, and what shows that it took
// the press.
struct Unit {
  const char* name;
  void (*open)(App&);
  bool (*took)(const App&);
};

void openSampleBrowser(App& a) {
  startSampleBrowser(a.browsers.samples);
  a.lines.sampleBrowser = true;
}

// B's order, first to last.
const Unit B_ORDER[] = {
    {"sampleBrowser", openSampleBrowser, [](const App& a) { return !a.lines.sampleBrowser; }},
    {"deleteSelector", [](App& a) { a.lines.deleteSelector = true; },
     [](const App& a) { return !a.lines.deleteSelector; }},
    {"copyLine", [](App& a) { a.lines.copy = ChannelChoice::all(); },
     [](const App& a) { return !a.lines.copy.open(); }},
    {"pasteLine", [](App& a) { a.lines.paste = ChannelChoice::all(); },
     [](const App& a) { return !a.lines.paste.open(); }},
    {"songList", [](App& a) { a.lines.songBrowser = true; },
     [](const App& a) { return !a.lines.songBrowser; }},
    {"newSongQuestion", [](App& a) { a.lines.newSongQuestion = true; },
     [](const App& a) { return !a.lines.newSongQuestion; }},
    {"filenameKeyboard",
     [](App& a) {
       a.screens.mode = ScreenMode::Menu;
       a.screens.filenameKeyboard = true;
       a.song.songName = "x";
       pointAt(a, clickArea(ControlId::KeysTop, 0));  // "a"
     },
     [](const App& a) { return a.song.songName == "xa"; }},
    {"menuPanel",
     [](App& a) {
       a.screens.mode = ScreenMode::Menu;
       pointAt(a, clickArea(ControlId::ConfigRows, 0, 2));  // loop pattern
     },
     [](const App& a) { return !a.transport.loopPattern; }},  // on at start
    {"grid",
     [](App& a) {
       a.screens.mode = ScreenMode::Grid;
       pointAt(a, clickArea(ControlId::StepCells, 0, 0));
     },
     [](const App& a) {
       return !a.song.channels.empty() && a.song.channels[0].patterns[0][0].kind != Empty;
     }},
};

// Units the program never has open together: A and X each close the other's
// line, and the grid is never under the menu panel.
bool together(const Unit& a, const Unit& b) {
  const char* const APART[][2] = {
      {"copyLine", "pasteLine"}, {"filenameKeyboard", "grid"}, {"menuPanel", "grid"}};
  for (const auto& pair : APART) {
    if ((std::strcmp(a.name, pair[0]) == 0 && std::strcmp(b.name, pair[1]) == 0) ||
        (std::strcmp(a.name, pair[1]) == 0 && std::strcmp(b.name, pair[0]) == 0))
      return false;
  }
  return true;
}

struct Pair {
  const Unit* first;   // comes first in the order: takes the press
  const Unit* second;  // stays as it was
};
void PrintTo(const Pair& p, std::ostream* os) { *os << p.first->name << "_" << p.second->name; }

std::vector<Pair> pairsOf(const Unit* order, size_t count) {
  std::vector<Pair> pairs;
  for (size_t i = 0; i < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      if (together(order[i], order[j])) pairs.push_back({&order[i], &order[j]});
  return pairs;
}

class OrderTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    addTestChannel();
    addTestChannel();
    writeWav("samples/a.wav", 10);
    app->browsers.songEntries = {"missing.plix"};
    app->editing.clipboard.push_back(Pattern{});
  }
};

class BOrder : public OrderTest, public ::testing::WithParamInterface<Pair> {};

TEST_P(BOrder, TheFirstOpenInTheOrderTakesB) {
  const Pair& p = GetParam();
  // The later one first: where both place the pointer, the first one's
  // place is where B lands.
  p.second->open(*app);
  p.first->open(*app);
  pressButton(BTN_B);
  EXPECT_TRUE(p.first->took(*app)) << p.first->name << " did not take B";
  EXPECT_FALSE(p.second->took(*app)) << p.second->name << " took B too";
}

INSTANTIATE_TEST_SUITE_P(Pairs, BOrder, ::testing::ValuesIn(pairsOf(B_ORDER, std::size(B_ORDER))),
                         [](const auto& info) {
                           return std::string(info.param.first->name) + "_" +
                                  info.param.second->name;
                         });

// Every unit of B's order takes B when it is the only one open (the grid is
// always under the lines).
class BAlone : public OrderTest, public ::testing::WithParamInterface<Unit> {};
void PrintTo(const Unit& u, std::ostream* os) { *os << u.name; }

TEST_P(BAlone, TakesB) {
  GetParam().open(*app);
  pressButton(BTN_B);
  EXPECT_TRUE(GetParam().took(*app));
}

INSTANTIATE_TEST_SUITE_P(Units, BAlone, ::testing::ValuesIn(B_ORDER),
                         [](const auto& info) { return std::string(info.param.name); });

// X answers the questions, then takes back what is open, then says there is
// nothing to paste, then closes the copy or paste line, and only on the bare
// grid opens the paste line.
struct XPair {
  const char* name;
  std::function<void(App&)> open;
  std::function<bool(const App&, bool nothingToPaste)> after;
};
void PrintTo(const XPair& c, std::ostream* os) { *os << c.name; }

const XPair X_PAIRS[] = {
    {"overwriteQuestionBeforeQuit",
     [](App& a) {
       a.screens.quitPending = true;
       a.lines.overwrite = OpenLines::Overwrite::Asked;
     },
     [](const App& a, bool) {
       return a.lines.overwrite == OpenLines::Overwrite::None && a.screens.quitPending;
     }},
    {"quitBeforeNothingToPaste",
     [](App& a) {
       a.editing.clipboard.clear();
       a.screens.quitPending = true;
     },
     [](const App& a, bool nothing) { return !a.screens.quitPending && !nothing; }},
    {"sampleFolderBeforeDeleteSelector",
     [](App& a) {
       openSampleBrowser(a);
       const auto& entries = a.browsers.samples.entries;
       a.browsers.samples.cursor = static_cast<int32_t>(
           std::find_if(entries.begin(), entries.end(),
                        [](const std::string& e) { return e.find("sub") != std::string::npos; }) -
           entries.begin());
       ASSERT_EQ(enterSampleDirectory(a.browsers.samples), EnterResult::Entered);
       a.lines.deleteSelector = true;
     },
     [](const App& a, bool) {
       // Back up one folder: the browser and the selector stay open.
       return a.lines.sampleBrowser && a.browsers.samples.history.size() == 1 &&
              a.lines.deleteSelector;
     }},
    {"songListBeforeNothingToPaste",
     [](App& a) {
       a.editing.clipboard.clear();
       a.lines.songBrowser = true;
     },
     [](const App& a, bool nothing) { return !a.lines.songBrowser && !nothing; }},
    {"deleteSelectorBeforePasteLine",
     [](App& a) {
       a.lines.paste = ChannelChoice::all();
       a.lines.deleteSelector = true;
     },
     [](const App& a, bool) { return !a.lines.deleteSelector && a.lines.paste.open(); }},
    {"nothingToPasteBeforeCopyLine",
     [](App& a) {
       a.editing.clipboard.clear();
       a.lines.copy = ChannelChoice::all();
     },
     [](const App& a, bool nothing) { return !a.lines.copy.open() && nothing; }},
    {"copyLineBeforePasteLine",
     [](App& a) {
       a.lines.paste = ChannelChoice::all();
       a.lines.copy = ChannelChoice::all();
     },
     [](const App& a, bool) { return !a.lines.copy.open() && a.lines.paste.open(); }},
    {"pasteLineBeforeTheGrid", [](App& a) { a.lines.paste = ChannelChoice::all(); },
     [](const App& a, bool) { return !a.lines.paste.open(); }},
};

class XOrder : public OrderTest, public ::testing::WithParamInterface<XPair> {};

TEST_P(XOrder, TheFirstInTheOrderTakesX) {
  std::filesystem::create_directories("samples/sub");
  writeWav("samples/sub/b.wav", 10);
  GetParam().open(*app);
  pressButton(BTN_X);
  EXPECT_TRUE(GetParam().after(*app, statusShown("Nothing to paste, buffer empty.")));
}

INSTANTIATE_TEST_SUITE_P(Pairs, XOrder, ::testing::ValuesIn(X_PAIRS),
                         [](const auto& info) { return std::string(info.param.name); });

// The bottom line shows one open line at a time: the first in its own order.
TEST_F(OrderTest, TheBottomLineShowsTheFirstOpenLineOfItsOrder) {
  const char* const SHOWN[] = {"sample to load: a.wav", "channel to delete: C0",
                               "file to load: missing.plix", "make a new song?",
                               "Channel to copy: All."};
  openSampleBrowser(*app);
  app->lines.deleteSelector = true;
  app->lines.songBrowser = true;
  app->lines.newSongQuestion = true;
  app->lines.copy = ChannelChoice::all();
  void (*close[])(App&) = {
      [](App& a) { a.lines.sampleBrowser = false; },
      [](App& a) { a.lines.deleteSelector = false; },
      [](App& a) { a.lines.songBrowser = false; },
      [](App& a) { a.lines.newSongQuestion = false; },
      [](App& a) { a.lines.copy = ChannelChoice::closed(); },
  };
  for (size_t i = 0; i < std::size(SHOWN); ++i) {
    runPasses(1);
    for (size_t j = 0; j < std::size(SHOWN); ++j)
      EXPECT_EQ(videoShowsText(SHOWN[j], 2, 229), i == j) << SHOWN[j] << " with " << i << " closed";
    close[i](*app);
  }
}

// Each desktop key holds the one button it stands for, read as the handheld
// reads its buttons (a second way in besides the key press).
struct HeldKey {
  const char* name;
  SDLKey key;
  int button;
};
void PrintTo(const HeldKey& c, std::ostream* os) { *os << c.name; }

const HeldKey HELD_KEYS[] = {
    {"keypadPlus", SDLK_KP_PLUS, BTN_VOLUP},
    {"keypadMinus", SDLK_KP_MINUS, BTN_VOLDOWN},
    {"plus", SDLK_PLUS, BTN_VOLUP},
    {"equals", SDLK_EQUALS, BTN_VOLUP},
    {"minus", SDLK_MINUS, BTN_VOLDOWN},
    {"return", SDLK_RETURN, BTN_START},
    {"space", SDLK_SPACE, BTN_SELECT},
    {"b", SDLK_b, BTN_B},
    {"x", SDLK_x, BTN_X},
    {"escape", SDLK_ESCAPE, BTN_X},
    {"a", SDLK_a, BTN_A},
    {"y", SDLK_y, BTN_Y},
    {"l", SDLK_l, BTN_L},
    {"r", SDLK_r, BTN_R},
};

class HeldKeys : public AppFixture, public ::testing::WithParamInterface<HeldKey> {};

TEST_P(HeldKeys, HoldsItsButtonAndNoOther) {
  SdlSeams sdl;
  Uint8* keys = SDL_GetKeyState(nullptr);
  ASSERT_NE(keys, nullptr);
  keys[GetParam().key] = 1;
  for (int button = BTN_UP; button <= BTN_VOLDOWN; ++button)
    EXPECT_EQ(sdl.buttonHeld(button), button == GetParam().button) << "button " << button;
  keys[GetParam().key] = 0;
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldKeys, ::testing::ValuesIn(HELD_KEYS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::test
