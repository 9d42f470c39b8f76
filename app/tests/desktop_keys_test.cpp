// What the desktop build adds for a keyboard and a window: typing the file
// name, Escape, the help screen, the window title and the pointer warp in a
// scaled window.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/sdl_seams.h"
#include "app/tests/test_support.h"
#include "ui/help.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const int SAVE_X = clickArea(ControlId::SaveSong).centreX();
const int BAR_Y = clickArea(ControlId::SaveSong).centreY();
int cellX(int s) { return clickArea(ControlId::StepCells, s).centreX(); }
const int ROW0_Y = clickArea(ControlId::StepCells).centreY();
// The on-screen "a".
const int KEY_A_X = clickArea(ControlId::KeysTop).centreX();
const int KEY_A_Y = clickArea(ControlId::KeysTop).centreY();

class DesktopKeysTest : public test::AppFixture {
 protected:
  void key(SDLKey sym, Uint16 unicode = 0) {
    seams.pushKey(sym, KMOD_NONE, unicode);
    runPasses(1);
  }
  void openKeyboard(const std::string& name) {
    addTestChannel();
    app->song.songName = name;
    click(SAVE_X, BAR_Y);
    runPasses(1);
    ASSERT_EQ(app->screens.mode, ScreenMode::Menu);
    ASSERT_TRUE(app->screens.filenameKeyboard);
    // The name comes up selected, to be typed over; a click on it edits it
    // instead, which is what these tests type on.
    if (!name.empty()) {
      const Area nameArea = filenameArea(static_cast<int>(name.size()));
      click(nameArea.centreX(), nameArea.centreY());
      runPasses(1);
      ASSERT_FALSE(app->screens.nameSelected);
    }
  }
  bool helpShown() { return videoShowsText(HELP_LINES[0], helpLineX(), helpLineY(0)); }
};

// A scaled window: the warp lands in the middle of the scaled pixel, so
// every step of 2 screen pixels is 2 * scale window pixels.
struct WindowCase {
  const char* name;
  int windowW, windowH;
  int x, y;
  WindowPoint expected;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
class WarpMapping : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WarpMapping, ScreenPixelToWindowPixel) {
  const WindowCase& c = GetParam();
  const WindowPoint p = surfaceToWindow(c.x, c.y, 320, 240, c.windowW, c.windowH);
  EXPECT_EQ(p.x, c.expected.x);
  EXPECT_EQ(p.y, c.expected.y);
  const WindowPoint next = surfaceToWindow(c.x + 2, c.y, 320, 240, c.windowW, c.windowH);
  const int scale = std::min(c.windowW / 320, c.windowH / 240);
  EXPECT_EQ(next.x - p.x, 2 * scale);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarpMapping,
    ::testing::Values(WindowCase{"scale1", 320, 240, 102, 66, {102, 66}},
                      WindowCase{"scale2", 640, 480, 102, 66, {205, 133}},
                      WindowCase{"scale3", 960, 720, 102, 66, {307, 199}},
                      WindowCase{"scale4", 1280, 960, 102, 66, {410, 266}},
                      WindowCase{"scale3Corner", 960, 720, 319, 239, {958, 718}},
                      // Full screen on 1280x1024: 4x with bands above and below.
                      WindowCase{"letterboxed", 1280, 1024, 0, 0, {2, 34}}),
    [](const auto& info) { return std::string(info.param.name); });

// The real keyboard types on the filename keyboard; keys that are buttons
// elsewhere only type there.
struct TypeCase {
  const char* name;
  SDLKey sym;
  Uint16 unicode;
  const char* after;  // the name, starting from "ab"
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }
class Typing : public DesktopKeysTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(Typing, KeyChangesTheName) {
  openKeyboard("ab");
  const int32_t bpm = app->song.bpm;
  key(GetParam().sym, GetParam().unicode);
  EXPECT_EQ(app->song.songName, GetParam().after);
  EXPECT_TRUE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->screens.mode, ScreenMode::Menu);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_FALSE(app->screens.quitPending);
  EXPECT_EQ(app->song.bpm, bpm);
  EXPECT_EQ(app->screens.lr, LrMode::Pattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, Typing,
                         ::testing::Values(TypeCase{"letter", SDLK_c, 'c', "abc"},
                                           TypeCase{"capitalTypesSmall", SDLK_m, 'M', "abm"},
                                           TypeCase{"underscore", SDLK_MINUS, '_', "ab_"},
                                           TypeCase{"minusNotVolume", SDLK_MINUS, '-', "ab-"},
                                           TypeCase{"dot", SDLK_PERIOD, '.', "ab."},
                                           TypeCase{"spaceNotPlay", SDLK_SPACE, ' ', "ab "},
                                           TypeCase{"keypadDigitWithoutCharacter", SDLK_KP7, 0,
                                                    "ab7"},
                                           TypeCase{"bTypesNotClicks", SDLK_b, 'b', "abb"},
                                           TypeCase{"xTypesNotBack", SDLK_x, 'x', "abx"},
                                           TypeCase{"yTypesNotMode", SDLK_y, 'y', "aby"},
                                           TypeCase{"plusIsNoKey", SDLK_PLUS, '+', "ab"},
                                           TypeCase{"slashIsNoKey", SDLK_SLASH, '/', "ab"},
                                           TypeCase{"backspace", SDLK_BACKSPACE, 8, "a"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A name loaded from a file may hold UTF-8 letters: Backspace takes the
// whole letter, never one of its bytes.
TEST_F(DesktopKeysTest, BackspaceTakesAWholeLetter) {
  openKeyboard("caf\xc3\xa9");
  key(SDLK_BACKSPACE, 8);
  EXPECT_EQ(app->song.songName, "caf");
}

TEST_F(DesktopKeysTest, ReturnSavesEscapeLeavesAndTheOnScreenKeysStillType) {
  openKeyboard("");
  for (char c : std::string("hi")) key(static_cast<SDLKey>(c), static_cast<Uint16>(c));
  click(KEY_A_X, KEY_A_Y);
  runPasses(1);
  EXPECT_EQ(app->song.songName, "hia");
  key(SDLK_RETURN, '\r');
  EXPECT_TRUE(fs::exists("saves/hia.plix"));
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);

  click(SAVE_X, BAR_Y);
  runPasses(1);
  ASSERT_EQ(app->screens.mode, ScreenMode::Menu);
  key(SDLK_ESCAPE, 27);
  EXPECT_FALSE(app->screens.filenameKeyboard);
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
}

// While the keyboard is up, the keys that are not typed act as their
// buttons there: both Enter keys save, Escape goes back without saving.
struct KeyboardButtonCase {
  const char* name;
  SDLKey sym;
  Uint16 unicode;
  bool saves;
};
void PrintTo(const KeyboardButtonCase& c, std::ostream* os) { *os << c.name; }
class KeyboardButtons : public DesktopKeysTest,
                        public ::testing::WithParamInterface<KeyboardButtonCase> {};

TEST_P(KeyboardButtons, ActOnTheKeyboard) {
  openKeyboard("named");
  key(GetParam().sym, GetParam().unicode);
  EXPECT_EQ(fs::exists("saves/named.plix"), GetParam().saves);
  EXPECT_EQ(app->screens.mode, ScreenMode::Grid);
  EXPECT_FALSE(app->screens.filenameKeyboard);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_FALSE(app->screens.quitPending);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardButtons,
                         ::testing::Values(KeyboardButtonCase{"return", SDLK_RETURN, '\r', true},
                                           KeyboardButtonCase{"keypadEnter", SDLK_KP_ENTER, '\r',
                                                              true},
                                           KeyboardButtonCase{"escape", SDLK_ESCAPE, 27, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Changing the name while the overwrite question is shown withdraws it: the
// next START asks about the new name instead of writing over it unasked.
struct RenameCase {
  const char* name;
  bool onScreenKey;
};
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }
class RenameWhileAsked : public DesktopKeysTest,
                         public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameWhileAsked, StartAsksAgainForTheNewName) {
  folder->writeFile("saves/olda.plix", "keep me");
  folder->writeFile("saves/old.plix", "keep me too");
  openKeyboard("old");
  key(SDLK_RETURN, '\r');
  ASSERT_EQ(app->lines.overwrite, OpenLines::Overwrite::Asked);
  if (GetParam().onScreenKey) {
    click(KEY_A_X, KEY_A_Y);
    runPasses(1);
  } else {
    key(SDLK_a, 'a');
  }
  ASSERT_EQ(app->song.songName, "olda");
  EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::None);
  key(SDLK_RETURN, '\r');
  EXPECT_EQ(app->lines.overwrite, OpenLines::Overwrite::Asked);
  EXPECT_EQ(fs::file_size("saves/olda.plix"), 7u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenameWhileAsked,
                         ::testing::Values(RenameCase{"realKey", false},
                                           RenameCase{"onScreenKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopKeysTest, WhileTypingOnlyTheArrowsReadAsHeldButtons) {
  SdlSeams sdl;
  Uint8* keys = SDL_GetKeyState(nullptr);
  ASSERT_NE(keys, nullptr);
  keys[SDLK_MINUS] = 1;
  keys[SDLK_LEFT] = 1;
  sdl.setTyping(true);
  EXPECT_FALSE(sdl.buttonHeld(BTN_VOLDOWN));
  EXPECT_TRUE(sdl.buttonHeld(BTN_LEFT));
  sdl.setTyping(false);
  EXPECT_TRUE(sdl.buttonHeld(BTN_VOLDOWN));
  keys[SDLK_MINUS] = 0;
  keys[SDLK_LEFT] = 0;

  openKeyboard("x");
  EXPECT_TRUE(keyboardShown(*app));
}

TEST_F(DesktopKeysTest, EscapeIsXOnlyToTakeBackWhatIsOpen) {
  EXPECT_EQ(keyboardButton(SDLK_ESCAPE), BTN_X);
  addTestChannel();
  app->editing.clipboard.push_back(Pattern{});
  // On the plain grid X would open the paste line: Escape does nothing.
  key(SDLK_ESCAPE, 27);
  EXPECT_EQ(app->lines.paste, ChannelChoice::closed());
  EXPECT_FALSE(app->status.shown);
  key(SDLK_x, 'x');
  EXPECT_EQ(app->lines.paste, ChannelChoice::all());
  key(SDLK_ESCAPE, 27);
  EXPECT_EQ(app->lines.paste, ChannelChoice::closed());
  key(SDLK_RETURN, '\r');
  ASSERT_TRUE(app->screens.quitPending);
  key(SDLK_ESCAPE, 27);
  EXPECT_FALSE(app->screens.quitPending);
  // With the clipboard empty, X on the plain grid says so; Escape stays quiet.
  app->editing.clipboard.clear();
  key(SDLK_ESCAPE, 27);
  EXPECT_FALSE(app->status.shown);
}

// Escape closes whatever is open, and only that.
TEST_F(DesktopKeysTest, EscapeClosesEachOpenLineQuestionAndScreen) {
  addTestChannel();
  const struct {
    const char* what;
    std::function<void(App&)> open;
    std::function<bool(const App&)> isOpen;
  } cases[] = {
      {"copy line", [](App& a) { a.lines.copy = ChannelChoice::all(); },
       [](const App& a) { return a.lines.copy.open(); }},
      {"delete line", [](App& a) { a.lines.deleteSelector = true; },
       [](const App& a) { return a.lines.deleteSelector; }},
      {"song list", [](App& a) { a.lines.songBrowser = true; },
       [](const App& a) { return a.lines.songBrowser; }},
      {"new song question", [](App& a) { a.lines.newSongQuestion = true; },
       [](const App& a) { return a.lines.newSongQuestion; }},
      {"menu screen", [](App& a) { a.screens.mode = ScreenMode::Menu; },
       [](const App& a) { return a.screens.mode == ScreenMode::Menu; }},
  };
  for (const auto& c : cases) {
    c.open(*app);
    runPasses(1);
    key(SDLK_ESCAPE, 27);
    EXPECT_FALSE(c.isOpen(*app)) << c.what;
    EXPECT_EQ(app->lines.paste, ChannelChoice::closed()) << c.what;
  }
}

// F1 or "?" shows the help; while it is shown nothing reacts, and the key or
// click that closes it does nothing else.
struct HelpKey {
  const char* name;
  SDLKey sym;
  Uint16 unicode;
};
void PrintTo(const HelpKey& c, std::ostream* os) { *os << c.name; }
class HelpScreen : public DesktopKeysTest, public ::testing::WithParamInterface<HelpKey> {};

TEST_P(HelpScreen, OpensOverEverythingAndSwallowsInput) {
  addTestChannel();
  key(GetParam().sym, GetParam().unicode);
  ASSERT_TRUE(app->help.open);
  EXPECT_TRUE(helpShown());

  seams.held.insert(BTN_RIGHT);
  seams.held.insert(BTN_VOLUP);
  const int32_t x = app->pointer.x, bpm = app->song.bpm;
  advance(500);
  runPasses(3, 200);
  seams.held.clear();
  EXPECT_EQ(app->pointer.x, x);
  EXPECT_EQ(app->song.bpm, bpm);
  EXPECT_TRUE(app->help.open);
  EXPECT_TRUE(helpShown());

  key(SDLK_SPACE, ' ');  // closes, does not play
  EXPECT_FALSE(app->help.open);
  EXPECT_FALSE(app->transport.playing);
  EXPECT_FALSE(helpShown());

  // A click that closes it paints nothing, also when the button is dragged
  // over cells before it comes up.
  key(GetParam().sym, GetParam().unicode);
  ASSERT_TRUE(app->help.open);
  seams.pushMotion(cellX(0), ROW0_Y);
  seams.pushMouseDown(1);
  seams.mouseMask = SDL_BUTTON(1);
  runPasses(1);
  EXPECT_FALSE(app->help.open);
  seams.pushMotion(cellX(1), ROW0_Y);
  runPasses(1);
  seams.mouseMask = 0;
  seams.pushMouseUp(1);
  runPasses(1);
  EXPECT_EQ(app->song.channels[0].patterns[0][0].kind, Empty);
  EXPECT_EQ(app->song.channels[0].patterns[0][1].kind, Empty);
  // The next click paints as ever.
  advance(500);
  click(cellX(2), ROW0_Y);
  EXPECT_EQ(app->song.channels[0].patterns[0][2].kind, Note);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpScreen,
                         ::testing::Values(HelpKey{"f1", SDLK_F1, 0},
                                           HelpKey{"questionMark", SDLK_SLASH, '?'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopKeysTest, HelpLinesFitTheBox) {
  ASSERT_GT(HELP_LINE_COUNT, 0);
  ASSERT_GT(helpPageCount(), 1);
  const Rect box = drawnRect(ControlId::HelpBox);
  int lines = 0;
  for (int page = 0; page < helpPageCount(); ++page) {
    const int start = helpPageStart(page), length = helpPageLength(page);
    ASSERT_GT(length, 0) << "page " << page;
    // The title leaves room for the page number at its right end.
    EXPECT_LE(std::string(HELP_LINES[start]).size(), static_cast<size_t>(HELP_TITLE_CHARS))
        << HELP_LINES[start];
    for (int i = start; i < start + length; ++i) {
      ASSERT_NE(HELP_LINES[i], HELP_PAGE_BREAK);
      EXPECT_LE(std::string(HELP_LINES[i]).size(), static_cast<size_t>(HELP_LINE_CHARS))
          << HELP_LINES[i];
    }
    EXPECT_LE(length, HELP_PAGE_LINES) << "page " << page;
    EXPECT_LE(helpLineY(length - 1) + 8, box.y + box.h) << "page " << page;
    lines += length;
  }
  EXPECT_EQ(lines + helpPageCount() - 1, HELP_LINE_COUNT);  // every line on a page
  EXPECT_LE(helpPageNumberX() + 8 * 3, box.x + box.w);
}

// The page keys turn the pages, on from the last one closes; any other key
// closes without acting, and the help opens again on its first page.
struct HelpPaging {
  const char* name;
  std::vector<SDLKey> keys;  // after F1
  bool open;
  int page;
};
void PrintTo(const HelpPaging& c, std::ostream* os) { *os << c.name; }
class HelpPages : public DesktopKeysTest, public ::testing::WithParamInterface<HelpPaging> {};

TEST_P(HelpPages, PageKeysTurnOtherKeysClose) {
  addTestChannel();
  const int32_t pattern = app->transport.currentPattern;
  key(SDLK_F1);
  for (SDLKey k : GetParam().keys) key(k);
  EXPECT_EQ(app->help.open, GetParam().open);
  if (GetParam().open) {
    EXPECT_EQ(app->help.page, GetParam().page);
    const int start = helpPageStart(GetParam().page);
    EXPECT_TRUE(videoShowsText(HELP_LINES[start], helpLineX(), helpLineY(0)));
    const std::string number =
        std::to_string(GetParam().page + 1) + "/" + std::to_string(helpPageCount());
    EXPECT_TRUE(videoShowsText(number, helpPageNumberX(), helpLineY(0)));
  }
  // None of the keys reached the grid.
  EXPECT_EQ(app->transport.currentPattern, pattern);
  EXPECT_EQ(app->song.channels[0].patterns[0][0].kind, Empty);
  EXPECT_EQ(app->screens.lr, LrMode::Pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpPages,
    ::testing::Values(HelpPaging{"opensOnFirst", {}, true, 0},
                      HelpPaging{"pageDown", {SDLK_PAGEDOWN}, true, 1},
                      HelpPaging{"right", {SDLK_RIGHT}, true, 1},
                      HelpPaging{"down", {SDLK_DOWN}, true, 1},
                      HelpPaging{"backOnFirstStays", {SDLK_PAGEUP, SDLK_LEFT}, true, 0},
                      HelpPaging{"onAndBack", {SDLK_PAGEDOWN, SDLK_UP}, true, 0},
                      HelpPaging{"otherKeyOnSecondCloses", {SDLK_PAGEDOWN, SDLK_y}, false, 0},
                      HelpPaging{"reopensOnFirst", {SDLK_PAGEDOWN, SDLK_ESCAPE, SDLK_F1}, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopKeysTest, PagingOnFromTheLastHelpPageClosesIt) {
  key(SDLK_F1);
  for (int page = 1; page < helpPageCount(); ++page) key(SDLK_PAGEDOWN);
  ASSERT_TRUE(app->help.open);
  EXPECT_EQ(app->help.page, helpPageCount() - 1);
  key(SDLK_PAGEDOWN);
  EXPECT_FALSE(app->help.open);
}

TEST_F(DesktopKeysTest, WindowTitleNamesTheSongSavedOrLoaded) {
  ASSERT_FALSE(platform.titles.empty());
  EXPECT_EQ(platform.titles.back(), "quorvel");
  openKeyboard("groove");
  key(SDLK_RETURN, '\r');
  ASSERT_TRUE(fs::exists("saves/groove.plix"));
  EXPECT_EQ(platform.titles.back(), "quorvel \u2014 groove");
  fs::copy_file("saves/groove.plix", "saves/other.plix");
  loadSong(*app, "other.plix");
  EXPECT_EQ(platform.titles.back(), "quorvel \u2014 other");
  loadSong(*app, "missing.plix");
  EXPECT_EQ(platform.titles.back(), "quorvel \u2014 other");
}

}  // namespace
}  // namespace quorvel
