// The desktop's faster ways: the L/R tag, the keys that need no mode, the
// growing steps of a held volume key, typed values and solo.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/song_file.h"

namespace quorvel {
namespace {

// Feeds key, mouse and button events to a running App through the fixture's seams, runs its main
// loop for counted passes, and checks the song, the undo history, the drawn pixels and the mixed
// sound. Click positions come from clickArea and drawnRect, so the tests follow the layout. Time
// moves only as the tests say, which decides what counts as a double click or a long hold. Most
// behaviour is laid out in tables, each with a setup or input and the expected values. The solo
// tests close the audio device and call render themselves.
const Rect TAG = drawnRect(ControlId::LrTag);
int levelX(ControlId id) { return clickArea(id).centreX(); }
// One height serves the volume, left and right levels of a row, so tests combine it with the x of
// whichever column they need.
int levelY(int row) { return clickArea(ControlId::VolumeLevel, 0, row).centreY(); }
int muteX() { return clickArea(ControlId::MuteBox).centreX(); }
int muteY(int row) { return clickArea(ControlId::MuteBox, 0, row).centreY(); }

class DirectKeysTest : public test::AppFixture {
 protected:
  // The pass after the push handles the key before the next one arrives. The character is passed
  // apart from the key symbol, because some keys are recognised by what they type.
  void key(SDLKey sym, SDLMod mod = KMOD_NONE, Uint16 unicode = 0) {
    seams.pushKey(sym, mod, unicode);
    runPasses(1);
  }
  void typeDigits(const std::string& digits) {
    // SDL numbers the digit keys consecutively from SDLK_0, so '7' gives SDLK_0 + 7, which is
    // SDLK_7.
    for (char d : digits) key(static_cast<SDLKey>(SDLK_0 + (d - '0')), KMOD_NONE, d);
  }
  // The clicks are 100 ms apart, near enough to count as one double click; a gap of 500 ms is too
  // long, as a test below shows.
  void doubleClick(int x, int y) {
    click(x, y);
    runPasses(1, 100);
    click(x, y);
    runPasses(1);
  }
  // The text begins 3 pixels right of and 2 below the tag's corner, so this offset has to match
  // the drawing.
  bool tagShows(const char* text) { return videoShowsText(text, TAG.x + 3, TAG.y + 2); }
};

// The tag names what L and R change while it is not the pattern; in the
// pattern mode nothing is drawn where it stands.
struct TagCase {
  const char* name;
  // Y steps through what L and R change: one press reaches lines per beat, two reach scrolling and
  // four are back at the pattern.
  int yPresses;
  const char* shown;  // null: no tag
};
void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }
class LrTag : public DirectKeysTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(LrTag, SaysWhatLAndRChange) {
  addTestChannel();
  runPasses(1);
  // Taken in pattern mode before any press, this is the background the corner must show whenever
  // no tag is drawn.
  const uint32_t plain = backPixel(TAG.x, TAG.y);
  for (int i = 0; i < GetParam().yPresses; ++i) pressButton(BTN_Y);
  runPasses(1);
  // Both texts are looked for in each case, so a wrong tag fails as well as an absent one. The
  // null test comes first because a std::string cannot be built from a null pointer.
  for (const char* text : {"L/R:LPB", "L/R:scroll"})
    EXPECT_EQ(tagShows(text), GetParam().shown && std::string(text) == GetParam().shown) << text;
  if (!GetParam().shown) {
    EXPECT_EQ(backPixel(TAG.x, TAG.y), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LrTag,
                         ::testing::Values(TagCase{"pattern", 0, nullptr},
                                           TagCase{"linesPerBeat", 1, "L/R:LPB"},
                                           TagCase{"scroll", 2, "L/R:scroll"},
                                           TagCase{"backToPattern", 4, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys that act whatever L and R change; each change is one undo step.
struct DirectCase {
  const char* name;
  // The fields up to mod describe the song and the key; those ending in After are the expected
  // results. A null status means that the key must leave no message at all.
  bool channel;  // with one channel holding a note in pattern 0
  int32_t lastPattern, currentPattern;
  bool playing;
  SDLKey sym;
  SDLMod mod;
  int32_t lastAfter, currentAfter, lpbAfter;
  bool playingAfter;
  const char* status = nullptr;  // none set
};
void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }
class DirectKeys : public DirectKeysTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectKeys, ActWithoutAModeAsOneUndoStep) {
  const DirectCase& c = GetParam();
  if (c.channel) {
    addTestChannel();
    // A note in pattern 0 gives an appended pattern something it could wrongly copy.
    app->song.channels[0].patterns[0][3].kind = Note;
    for (int32_t p = 0; p < c.lastPattern; ++p) app->song.growLastPattern();
  } else {
    // Without channels there are no patterns to keep in step with the length, so the maximum can
    // be set directly instead of grown one by one.
    app->song.lastPattern = c.lastPattern;
  }
  app->transport.currentPattern = c.currentPattern;
  app->transport.playing = c.playing;
  pressButton(BTN_Y);  // L and R change lines per beat: the keys do not care
  // Pressing Y may have left a message; hiding it makes the status checks below speak for the
  // tested key alone.
  hideStatus(*app);
  const size_t steps = app->history.steps();
  // Taken from the song only, so moving to another pattern does not count as a change, while a new
  // length or lines-per-beat value does.
  const SongHead before = SongHead::of(app->song);

  key(c.sym, c.mod);
  EXPECT_EQ(app->song.lastPattern, c.lastAfter);
  EXPECT_EQ(app->transport.currentPattern, c.currentAfter);
  EXPECT_EQ(app->song.linesPerBeat, c.lpbAfter);
  EXPECT_EQ(app->transport.playing, c.playingAfter);
  if (c.status) {
    EXPECT_TRUE(statusShown(c.status)) << app->status.text;
  } else {
    EXPECT_FALSE(app->status.shown) << app->status.text;
  }
  if (c.channel && c.lastAfter > c.lastPattern) {
    // The new pattern is empty: nothing is copied into it.
    EXPECT_EQ(app->song.channels[0].patterns[static_cast<size_t>(c.lastAfter)], Pattern{});
  }
  const bool changed = !(SongHead::of(app->song) == before);
  // Page moves and keys stopped at a limit must add no undo step; a real change adds exactly one,
  // and undoing it brings the snapshot back.
  EXPECT_EQ(app->history.steps(), steps + (changed ? 1 : 0));
  if (changed) {
    undoChange(*app);
    EXPECT_EQ(SongHead::of(app->song), before);
  }
}

// Ctrl+PageDown appends at the end and jumps there: from pattern 1 with last pattern 3, both
// become 4. Ctrl+PageUp at length one has nothing to remove, but still stops playback. Lines per
// beat start at 4, so the bracket keys give 3 and 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectKeys,
    ::testing::Values(
        DirectCase{"pageDown", true, 2, 0, false, SDLK_PAGEDOWN, KMOD_NONE, 2, 1, 4, false},
        DirectCase{"pageDownAtLast", true, 1, 1, false, SDLK_PAGEDOWN, KMOD_NONE, 1, 1, 4, false,
                   "Max song length. (Y) To change it."},
        DirectCase{"pageUp", true, 2, 2, true, SDLK_PAGEUP, KMOD_NONE, 2, 1, 4, true},
        DirectCase{"pageUpAtFirst", true, 2, 0, false, SDLK_PAGEUP, KMOD_NONE, 2, 0, 4, false},
        DirectCase{"ctrlPageDownAppends", true, 0, 0, true, SDLK_PAGEDOWN, KMOD_LCTRL, 1, 1, 4,
                   true},
        DirectCase{"ctrlPageDownFromTheMiddle", true, 3, 1, false, SDLK_PAGEDOWN, KMOD_RCTRL, 4, 4,
                   4, false},
        DirectCase{"ctrlPageDownAtTheMaximum", false, MAX_LAST_PATTERN, 5, false, SDLK_PAGEDOWN,
                   KMOD_LCTRL, MAX_LAST_PATTERN, 5, 4, false, "Max song length."},
        // As the song-length row's minus: back to pattern 0, stopped.
        DirectCase{"ctrlPageUpShortens", true, 2, 2, true, SDLK_PAGEUP, KMOD_LCTRL, 1, 0, 4, false},
        DirectCase{"ctrlPageUpAtLengthOne", true, 0, 0, true, SDLK_PAGEUP, KMOD_LCTRL, 0, 0, 4,
                   false},
        DirectCase{"leftBracket", true, 0, 0, false, SDLK_LEFTBRACKET, KMOD_NONE, 0, 0, 3, false},
        DirectCase{"rightBracket", true, 0, 0, false, SDLK_RIGHTBRACKET, KMOD_NONE, 0, 0, 5,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectKeysTest, LinesPerBeatKeysStopAtTheirRange) {
  // A layout where "]" comes with AltGr on another key.
  key(SDLK_9, KMOD_MODE, ']');
  // The symbol was 9, but the typed character was "]": the character decides, which is what makes
  // the key work on such layouts.
  EXPECT_EQ(app->song.linesPerBeat, 5);
  app->song.linesPerBeat = 1;
  key(SDLK_LEFTBRACKET);
  EXPECT_EQ(app->song.linesPerBeat, 1);
  app->song.linesPerBeat = 16;
  key(SDLK_RIGHTBRACKET);
  EXPECT_EQ(app->song.linesPerBeat, 16);
}

// Held for longer, the volume key's steps grow: 1 for 0.6 s, then 4 for
// 0.6 s, then 16; a new press starts at 1 again.
TEST_F(DirectKeysTest, HeldVolumeKeySpeedsUp) {
  app->song.bpm = 100;
  // A press needs both parts: the event that starts it and the held state that keeps it repeating
  // on later passes.
  seams.held = {BTN_VOLUP};
  seams.pushButton(BTN_VOLUP);
  advance(155);
  std::vector<int32_t> steps;
  for (int i = 0; i < 10; ++i) {
    const int32_t before = app->song.bpm;
    // Each pass is 155 ms later and makes one step. Four of them come to 620 ms, just past 0.6 s,
    // so the fifth step is the first of 4; eight come to 1240 ms, so the ninth is 16. The tempo
    // ends at 100 + 4 + 16 + 32 = 152.
    runPasses(1, 155);
    steps.push_back(app->song.bpm - before);
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{1, 1, 1, 1, 4, 4, 4, 4, 16, 16}));

  // Let go and pressed again: small steps first.
  seams.held.clear();
  // A pass with nothing held ends the hold, so the next press cannot inherit its large steps.
  runPasses(1, 1000);
  seams.held = {BTN_VOLDOWN};
  seams.pushButton(BTN_VOLDOWN);
  const int32_t before = app->song.bpm;
  runPasses(1);
  EXPECT_EQ(app->song.bpm, before - 1);
}

// Shift steps by 10, as that many single steps: each value stops at the end
// of its range.
struct ShiftCase {
  const char* name;
  // Plain function pointers: the table's lambdas capture nothing, so setup and value reach the App
  // through their argument alone.
  void (*setup)(App&);
  int button;
  int32_t (*value)(const App&);
  int32_t expected;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }
class ShiftSteps : public DirectKeysTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftSteps, StepByTenWithinTheRange) {
  addTestChannel();
  GetParam().setup(*app);
  // Shift has to be down before the button event is handled, or the press would count as a single
  // step.
  seams.mod = KMOD_LSHIFT;
  seams.held = {GetParam().button};
  seams.pushButton(GetParam().button);
  advance(155);
  runPasses(1);
  EXPECT_EQ(GetParam().value(*app), GetParam().expected);
}

// Starting values lie less than ten steps from a limit, apart from the first row. Tempo 8 would go
// to -2 and stops at 5; offset 95 would go to 105 and stops at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftSteps,
    ::testing::Values(
        ShiftCase{"tempoUp", [](App& a) { a.song.bpm = 120; }, BTN_VOLUP,
                  [](const App& a) { return a.song.bpm; }, 130},
        ShiftCase{"tempoAtTheFloor", [](App& a) { a.song.bpm = 8; }, BTN_VOLDOWN,
                  [](const App& a) { return a.song.bpm; }, 5},
        ShiftCase{"offsetAtTheTop",
                  [](App& a) {
                    a.editing.stepTool = StepTool::Offset;
                    a.editing.offsetPercent = 95;
                  },
                  BTN_VOLUP, [](const App& a) { return a.editing.offsetPercent; }, 100},
        ShiftCase{"volumeAtTheTop",
                  [](App& a) {
                    // One volume step moves both shares by 1 and so the volume by 2: seven steps
                    // down from 254 give 240. Ten steps up would reach 260, so the result is held
                    // at 254.
                    a.song.channels[0].changeVolume(-7);  // 240
                    a.levels.volume = 0;
                  },
                  BTN_VOLUP, [](const App& a) { return a.song.channels[0].volume; }, 254},
        ShiftCase{"leftAtTheBottom",
                  [](App& a) {
                    // The left share goes from 127 to 7, and ten steps down must end at 0 and not
                    // below. levels.left then picks channel 0's left level as what the volume keys
                    // change.
                    a.song.channels[0].changeLeft(-120);  // 7
                    a.levels.left = 0;
                  },
                  BTN_VOLDOWN, [](const App& a) { return a.song.channels[0].left; }, 0},
        ShiftCase{"rightAtTheVolume",
                  [](App& a) {
                    // 127 + 122 = 249. The right share cannot exceed the channel's volume, so ten
                    // steps stop after five, at 254.
                    a.song.channels[0].changeRight(122);  // 249 of 254
                    a.levels.right = 0;
                  },
                  BTN_VOLUP, [](const App& a) { return a.song.channels[0].right; }, 254},
        ShiftCase{"globalVolumeAtTheTop",
                  [](App& a) {
                    // In the menu the volume keys change the selected row instead of the tempo:
                    // row 0 is the global volume, row 1 the song length.
                    a.screens.mode = ScreenMode::Menu;
                    a.screens.configRow = 0;
                    a.settings.globalVolume = 250;
                  },
                  BTN_VOLUP, [](const App& a) { return a.settings.globalVolume; }, 255},
        ShiftCase{"songLengthAtOne",
                  [](App& a) {
                    a.screens.mode = ScreenMode::Menu;
                    a.screens.configRow = 1;
                    // Four patterns are added to the first, so ten steps down run out after four
                    // and lastPattern stops at 0, a song of one pattern.
                    for (int i = 0; i < 4; ++i) a.song.growLastPattern();
                  },
                  BTN_VOLDOWN, [](const App& a) { return a.song.lastPattern; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A double click on a value opens the number entry: digits, Backspace,
// Return sets within the range, Escape drops it.
enum class Where { Volume, Left, Right, Tempo };
// The four numbers are the expected state of the whole channel and tempo, not just of the edited
// value, since changing one level may move the others.
struct EntryCase {
  const char* name;
  Where where;
  std::vector<SDLKey> keys;  // digits are typed as SDLK_0 + n
  int32_t volume, left, right, bpm;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
class NumberEntryKeys : public DirectKeysTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(NumberEntryKeys, SetTheValueWithinItsRange) {
  const EntryCase& c = GetParam();
  addTestChannel();
  runPasses(1);
  int x = 0, y = levelY(0);
  switch (c.where) {
    case Where::Volume: x = levelX(ControlId::VolumeLevel); break;
    case Where::Left: x = levelX(ControlId::LeftLevel); break;
    case Where::Right: x = levelX(ControlId::RightLevel); break;
    case Where::Tempo: {
      // The tempo's click area is computed from the current view, so it is asked for after the
      // pass that drew the channel.
      const Area a = tempoClickArea(makeView(*app));
      x = a.centreX() + 8;
      y = a.centreY();
      break;
    }
  }
  doubleClick(x, y);
  // Stops here if no entry opened; otherwise the keys below would go to the grid as ordinary
  // commands.
  ASSERT_TRUE(app->entry.open);
  // Counted once the entry is open, so the difference below belongs to the typed value alone.
  const size_t steps = app->history.steps();
  for (SDLKey k : c.keys) key(k);
  EXPECT_FALSE(app->entry.open);
  const Channel& ch = app->song.channels[0];
  EXPECT_EQ(ch.volume, c.volume);
  EXPECT_EQ(ch.left, c.left);
  EXPECT_EQ(ch.right, c.right);
  EXPECT_EQ(app->song.bpm, c.bpm);
  // 254, 127, 127 and 120 are the values before the entry. One that ends on the old value, such as
  // volume 300 held at 254, must leave no undo step.
  const bool changed = ch.volume != 254 || ch.left != 127 || ch.right != 127 || c.bpm != 120;
  EXPECT_EQ(app->history.steps(), steps + (changed ? 1 : 0));
}

constexpr SDLKey D0 = SDLK_0, D1 = SDLK_1, D2 = SDLK_2, D3 = SDLK_3, D4 = SDLK_4, D5 = SDLK_5,
                 D9 = SDLK_9;
constexpr SDLKey RET = SDLK_RETURN, ESC = SDLK_ESCAPE, BS = SDLK_BACKSPACE;

// Left and right always add up to the volume here: left 200 of 254 leaves 54, and right 0 gives
// left 254. Volume 101 ends at 102 because steps of 2 down from 254 pass through 102 and then over
// 101. Tempo has a floor of 5 but takes nine nines as they are, since only the number of digits
// limits it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberEntryKeys,
    ::testing::Values(
        EntryCase{"tempo", Where::Tempo, {D1, D4, D0, RET}, 254, 127, 127, 140},
        EntryCase{"tempoKeypadEnter",
                  Where::Tempo,
                  {SDLK_KP1, SDLK_KP5, SDLK_KP_ENTER},
                  254,
                  127,
                  127,
                  15},
        EntryCase{"tempoBelowItsFloor", Where::Tempo, {D3, RET}, 254, 127, 127, 5},
        // Nine digits at most: the tenth is not taken.
        EntryCase{"tempoOverlong",
                  Where::Tempo,
                  {D9, D9, D9, D9, D9, D9, D9, D9, D9, D9, RET},
                  254,
                  127,
                  127,
                  999999999},
        EntryCase{"backspace", Where::Tempo, {D1, D4, D5, BS, D0, RET}, 254, 127, 127, 140},
        EntryCase{"backspaceOnNothing", Where::Tempo, {BS, D9, D0, RET}, 254, 127, 127, 90},
        EntryCase{"escapeDrops", Where::Tempo, {D1, D4, D0, ESC}, 254, 127, 127, 120},
        EntryCase{"returnOnNothing", Where::Tempo, {RET}, 254, 127, 127, 120},
        EntryCase{
            "otherKeysWait", Where::Tempo, {D9, SDLK_b, SDLK_SPACE, D0, RET}, 254, 127, 127, 90},
        EntryCase{"volume", Where::Volume, {D1, D0, D0, RET}, 100, 50, 50, 120},
        // Volume moves both shares: an odd figure between two stops at the
        // first reached.
        EntryCase{"volumeUnreachable", Where::Volume, {D1, D0, D1, RET}, 102, 51, 51, 120},
        EntryCase{"volumeOverRange", Where::Volume, {D3, D0, D0, RET}, 254, 127, 127, 120},
        EntryCase{"volumeZero", Where::Volume, {D0, RET}, 0, 0, 0, 120},
        EntryCase{"left", Where::Left, {D2, D0, D0, RET}, 254, 200, 54, 120},
        EntryCase{"leftOverTheVolume", Where::Left, {D3, D0, D0, RET}, 254, 254, 0, 120},
        EntryCase{"right", Where::Right, {D0, RET}, 254, 254, 0, 120},
        EntryCase{"rightEscape", Where::Right, {D4, ESC}, 254, 127, 127, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectKeysTest, NumberEntryShowsAndTakesNoOtherInput) {
  addTestChannel();
  runPasses(1);
  const Area tempo = tempoClickArea(makeView(*app));
  doubleClick(tempo.centreX() + 8, tempo.centreY());
  ASSERT_TRUE(app->entry.open);
  typeDigits("13");
  runPasses(1);
  const Rect box = drawnRect(ControlId::NumberEntryBox);
  // The underscore is the cursor behind the digits typed so far.
  EXPECT_TRUE(videoShowsText("Tempo: 13_", box.x + 6, box.y + 6));
  // Held "+" is a character here, not a volume key.
  seams.held = {BTN_VOLUP};
  // Three passes of 200 ms would be long enough for a held volume key to repeat, so an unchanged
  // tempo shows that the entry blocks it.
  runPasses(3, 200);
  seams.held.clear();
  EXPECT_EQ(app->song.bpm, 120);
  // A click elsewhere drops the number.
  click(clickArea(ControlId::HeaderStrip).x0 + 2, 2);
  runPasses(1);
  EXPECT_FALSE(app->entry.open);
  EXPECT_FALSE(videoShowsText("Tempo: 13_", box.x + 6, box.y + 6));
  // 120 and not 13: clicking away drops the number instead of setting it.
  EXPECT_EQ(app->song.bpm, 120);
}

TEST_F(DirectKeysTest, SlowOrMutedDoubleClicksOpenNoEntry) {
  addTestChannel();
  addTestChannel();
  runPasses(1);
  // Two clicks too far apart in time.
  click(levelX(ControlId::VolumeLevel), levelY(0));
  runPasses(1, 500);
  click(levelX(ControlId::VolumeLevel), levelY(0));
  runPasses(1);
  EXPECT_FALSE(app->entry.open);
  // A muted channel's levels take no clicks.
  advance(1000);
  app->song.channels[1].mute();
  doubleClick(levelX(ControlId::LeftLevel), levelY(1));
  EXPECT_FALSE(app->entry.open);
}

// Solo against what sounds and what is saved. Channel c plays a constant
// value chosen so that its share of the mix is 254 << c (each voice also
// adds the mixer's -1, sounding or not).
enum class Op { SoloClick, SoloKey, MuteClick, MuteAll };
// MuteAll works on the whole song, so its rows just give channel 0.
struct SoloStep {
  Op op;
  int32_t channel;
};
struct SoloCase {
  const char* name;
  std::vector<SoloStep> steps;
  // The channels that must be heard once the steps are done; an empty list means silence apart
  // from the mixer's own offset.
  std::vector<int32_t> sounding;
};
void PrintTo(const SoloCase& c, std::ostream* os) { *os << c.name; }
class Solo : public DirectKeysTest, public ::testing::WithParamInterface<SoloCase> {};

TEST_P(Solo, SilencesTheOthersWithoutTouchingTheSong) {
  app->audio.close();  // the test is the audio thread
  constexpr int32_t CHANNELS = 3, FRAMES = 4096;
  for (int32_t c = 0; c < CHANNELS; ++c) {
    // No file is written for these samples; the data is filled in by hand and the path only keeps
    // the bank entries distinct.
    auto sample = std::make_unique<Sample>("samples/c" + std::to_string(c) + ".wav");
    // Four bytes a frame: two 16-bit values, left and right. That is why twice FRAMES values are
    // written below.
    sample->data = std::make_unique<uint8_t[]>(FRAMES * 4);
    sample->length = FRAMES * 4;
    auto* values = reinterpret_cast<int16_t*>(sample->data.get());
    // The values are 512, 1024 and 2048, which come out as 254, 508 and 1016. As each is double
    // the one before, every set of channels has its own sum, so the mix tells exactly which ones
    // sound.
    for (int32_t i = 0; i < FRAMES * 2; ++i) values[i] = static_cast<int16_t>(512 << c);
    app->song.addChannel(app->song.sampleBank.append(std::move(sample)));
  }
  runPasses(1);
  const size_t historySteps = app->history.steps();
  int32_t mutes = 0;
  for (const SoloStep& s : GetParam().steps) {
    // Encoded again before each step, because the mute steps do change the song and only the solo
    // steps must not.
    const std::vector<uint8_t> bytes = encodeSong(app->song);
    advance(500);  // each press is a stroke of its own
    switch (s.op) {
      case Op::SoloClick:
        seams.mod = KMOD_LSHIFT;
        click(muteX(), muteY(s.channel));
        runPasses(1);
        // Released at once, or the mute click of a later step would be taken as another solo.
        seams.mod = KMOD_NONE;
        break;
      case Op::SoloKey:
        // The key has no position of its own, so the pointer is first moved into the channel's
        // row, away from the mute box and the levels.
        seams.pushMotion(levelX(ControlId::RightLevel) + 60, muteY(s.channel) - 12);
        key(SDLK_s, KMOD_NONE, 's');
        break;
      case Op::MuteClick:
        click(muteX(), muteY(s.channel));
        runPasses(1);
        ++mutes;
        break;
      case Op::MuteAll:
        app->editor.toggleMuteAll();
        ++mutes;
        break;
    }
    if (s.op == Op::SoloClick || s.op == Op::SoloKey) {
      EXPECT_EQ(encodeSong(app->song), bytes) << "solo changed the song";
    }
  }
  // Mutes may add undo steps, so the count is compared only in cases made of solo steps.
  if (mutes == 0) {
    EXPECT_EQ(app->history.steps(), historySteps);  // solo is no undo step
  }

  // The voices are started after the steps, at position 0, so the result depends on the final solo
  // and mute state. Rendering 64 of 4096 frames keeps them far from the end of their samples.
  for (int32_t c = 0; c < CHANNELS; ++c) {
    app->audio.voices[static_cast<size_t>(c)].sample = &app->song.sampleBank[c];
    app->audio.voices[static_cast<size_t>(c)].position = 0;
  }
  std::vector<uint8_t> out(64 * 4);
  app->audio.render(out.data(), static_cast<int>(out.size()));
  // The three voices add -1 each, even when silent. With channel 1 alone the mix is 508 - 3 = 505,
  // with all three 1778 - 3 = 1775, and with none it is -3.
  int32_t expected = -CHANNELS;
  for (int32_t c : GetParam().sounding) expected += 254 << c;
  for (size_t f = 0; f < out.size() / 4; ++f) {
    // Joins low and high byte of a little-endian sample. The cast restores the sign: FD FF becomes
    // 0xFFFD, which is -3.
    const auto left = static_cast<int16_t>(out[4 * f] | (out[4 * f + 1] << 8));
    const auto right = static_cast<int16_t>(out[4 * f + 2] | (out[4 * f + 3] << 8));
    ASSERT_EQ(left, expected) << "frame " << f;
    ASSERT_EQ(right, expected) << "frame " << f;
  }

  // Saved while soloed: the song's own bytes.
  app->song.songName = "soloed";
  app->screens.filenameKeyboard = true;
  app->screens.mode = ScreenMode::Menu;
  saveSong(*app);
  std::ifstream file("saves/soloed.plix", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, encodeSong(app->song));
}

// Solo adds channels to a set and a second solo takes one out again: soloing 0 and 1 and then 0
// leaves channel 1. Mute wins over solo, and a mute made before the solo is still there once the
// solo is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Solo,
    ::testing::Values(
        SoloCase{"none", {}, {0, 1, 2}}, SoloCase{"one", {{Op::SoloClick, 1}}, {1}},
        SoloCase{"oneByKey", {{Op::SoloKey, 2}}, {2}},
        SoloCase{"two", {{Op::SoloClick, 0}, {Op::SoloKey, 2}}, {0, 2}},
        SoloCase{"soloAndUnsolo", {{Op::SoloClick, 1}, {Op::SoloClick, 1}}, {0, 1, 2}},
        SoloCase{"unsoloOneOfTwo", {{Op::SoloClick, 0}, {Op::SoloKey, 1}, {Op::SoloKey, 0}}, {1}},
        // A soloed channel that is muted stays muted.
        SoloCase{"soloedAndMuted", {{Op::SoloClick, 1}, {Op::MuteClick, 1}}, {}},
        SoloCase{"mutedOtherSoloed", {{Op::MuteClick, 0}, {Op::SoloClick, 1}}, {1}},
        SoloCase{"mutedThenUnsoloed",
                 {{Op::MuteClick, 0}, {Op::SoloClick, 1}, {Op::SoloClick, 1}},
                 {1, 2}},
        SoloCase{"muteAllOverSolo", {{Op::SoloClick, 1}, {Op::MuteAll, 0}}, {}},
        SoloCase{"muteAllOnAndOff", {{Op::SoloClick, 1}, {Op::MuteAll, 0}, {Op::MuteAll, 0}}, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectKeysTest, SoloShowsAndFollowsItsChannel) {
  app->audio.close();
  for (int i = 0; i < 3; ++i) addTestChannel();
  runPasses(1);
  seams.mod = KMOD_LSHIFT;
  click(muteX(), muteY(2));
  runPasses(1);
  seams.mod = KMOD_NONE;
  const Rect box = drawnRect(ControlId::MuteBox, 0, 2);
  // A soloed channel's mute box is filled with yellow; the pixel is taken 3 in from the corner,
  // inside the box.
  EXPECT_EQ(videoPixel(box.x + 3, box.y + 3), rgb(255, 255, 0));
  // silenced is indexed by channel, 1 for quiet, so it has to be worked out again whenever
  // channels are added or removed.
  EXPECT_EQ(app->audio.silenced[0], 1);
  EXPECT_EQ(app->audio.silenced[2], 0);
  // A channel added while one is soloed is quiet; deleting one before the
  // soloed channel keeps the solo on it.
  addTestChannel();
  EXPECT_EQ(app->audio.silenced[3], 1);
  // Deletes channel 0, so the soloed channel 2 becomes channel 1. A solo kept by index alone would
  // now be on the channel added last.
  app->lines.deleteCursor = 0;
  deleteChannel(*app);
  EXPECT_EQ(app->solo.count, 1);
  EXPECT_EQ(app->audio.silenced[1], 0);
  EXPECT_EQ(app->audio.silenced[0], 1);
  // A new song has nothing soloed.
  newSong(*app);
  EXPECT_EQ(app->solo.count, 0);
  // Index 1 was the soloed place and index 0 a silenced one before; a leftover solo would make
  // channels of the new song start out quiet.
  EXPECT_EQ(app->audio.silenced[1], 0);
}

}  // namespace
}  // namespace quorvel
