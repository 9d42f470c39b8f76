// Undo and redo of the desktop through the seams: every press is a step,
// held presses included, and the window title tells unsaved changes apart.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/recovery.h"
#include "song/song_file.h"
#include "testing/files.h"
#include "testing/songs.h"
#include "ui/layout.h"

namespace quorvel {
namespace {

// Plays key, mouse and button input into the app through its test seams, pass by pass, and
// compares the encoded song, the undo history, the window title and the recovery file with what
// each press should leave. The fixture ends its set-up with an empty history and a song marked
// saved, so a test's first change is also the first undoable step. Tables of function pointers
// feed shared test bodies: one for single undo steps, one for the questions about unsaved work,
// one for the filename keyboard.
int cellX(int s) { return clickArea(ControlId::StepCells, s).centreX(); }
int cellY(int r) { return clickArea(ControlId::StepCells, 0, r).centreY(); }

// Turns whole gestures into seam events and passes. The using-declarations make app and seams
// public, because the case tables' lambdas are not members and reach them through an UndoTest
// reference.
class UndoTest : public test::AppFixture {
 public:
  using test::AppFixture::app;
  using test::AppFixture::seams;

  void SetUp() override {
    if (!DESKTOP_BUILD) GTEST_SKIP() << "undo is a desktop addition";
    seams.events.clear();
    seams.held.clear();
    seams.mouseMask = 0;
    test::AppFixture::SetUp();
    for (int i = 0; i < 3; ++i) addTestChannel();
    // The "delete channel" case writes into patterns[1], so the song needs this second pattern.
    app->song.growLastPattern();
    // Clearing and marking saved come after the channels and the pattern are added; otherwise the
    // set-up itself could be undone or count as unsaved work.
    app->history.clear();
    markSaved(*app);
    runPasses(2, 10);
  }

  // Shortcuts leave `unicode` at 0; the filename tests also pass the character that the key types.
  void key(SDLKey sym, int mod = KMOD_NONE, uint16_t unicode = 0) {
    seams.pushKey(sym, static_cast<SDLMod>(mod), unicode);
    runPass(*app);
    advance(10);
  }
  void undo() { key(SDLK_z, KMOD_LCTRL); }
  void redo(bool withY = false) {
    if (withY)
      key(SDLK_y, KMOD_RCTRL);
    else
      key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
  }
  // A click that ends: press in one pass, release in the next.
  void tap(int x, int y) {
    click(x, y);
    advance(10);
    runPass(*app);
    advance(10);
  }
  // Press on one cell, drag along the row, release.
  void stroke(int row, int from, int to) {
    // The motion goes first so that the press lands on the starting cell. The button mask is set
    // with the press event and cleared with the release event, so the polled state and the events
    // agree.
    seams.pushMotion(cellX(from), cellY(row));
    seams.pushMouseDown(1);
    seams.mouseMask = SDL_BUTTON(1);
    runPass(*app);
    // Each further cell gets a pass of its own while the button stays down: stroke(1, 2, 7)
    // presses on cell 2 and drags over 3 to 7, six cells in one press. With from equal to to, it
    // is a plain click.
    for (int s = from + 1; s <= to; ++s) {
      advance(20);
      seams.pushMotion(cellX(s), cellY(row));
      runPass(*app);
    }
    advance(20);
    seams.mouseMask = 0;
    seams.pushMouseUp(1);
    runPass(*app);
    advance(10);
  }
  // A volume key held for `repeats` repeats, then let go.
  void holdVolume(int button, int repeats) {
    seams.held.insert(button);
    // Each repeat is a pass followed by 200 ms, so five repeats hold the button for a second. The
    // pass after the erase below is the one in which the app sees it released.
    for (int i = 0; i < repeats; ++i) {
      runPass(*app);
      advance(200);
    }
    seams.held.erase(button);
    runPass(*app);
    advance(10);
  }
  // A command reached some other way, inside a press of its own.
  void command(const std::function<void()>& run) {
    // The change must run between opening and closing the step to be recorded as one press; the
    // pass afterwards lets the app catch up, the title included.
    openUndoStep(*app);
    run();
    closeUndoStepOnRelease(*app);
    runPass(*app);
  }
  std::vector<uint8_t> bytes() const { return encodeSong(app->song); }
  bool titleUnsaved() const {
    const std::string& t = platform.titles.back();
    // The size check comes first because size() - 2 would wrap round on a title shorter than two
    // characters.
    return t.size() >= 2 && t.compare(t.size() - 2, 2, " *") == 0;
  }
};

// `what` serves as the test's name as well, so it has to be unique within its table. `make` is a
// plain function pointer, so its lambdas can capture nothing and get the fixture as an argument.
struct PressCase {
  const char* what;
  void (*make)(UndoTest&);
};

const PressCase PRESS_CASES[] = {
    {"painted stroke", [](UndoTest& t) { t.stroke(1, 2, 7); }},
    {"tool click", [](UndoTest& t) { t.tap(cellX(4), cellY(0)); }},
    {"erase",
     [](UndoTest& t) {
       // The note has to exist before it can be erased. Forgetting the history and marking the
       // song saved afterwards leaves the erasing click as the only step.
       t.tap(cellX(4), cellY(0));
       t.app->history.clear();
       markSaved(*t.app);
       t.tap(clickArea(ControlId::Eraser).centreX(), clickArea(ControlId::Eraser).centreY());
       t.tap(cellX(4), cellY(0));
     }},
    {"mute",
     [](UndoTest& t) {
       t.tap(clickArea(ControlId::MuteBox, 0, 2).centreX(),
             clickArea(ControlId::MuteBox, 0, 2).centreY());
     }},
    {"held level change",
     [](UndoTest& t) {
       // The tap picks the level that the volume key then changes. One undo must return to the
       // saved song, so tap and six repeats together may leave just one step.
       t.tap(clickArea(ControlId::VolumeLevel, 0, 1).centreX(),
             clickArea(ControlId::VolumeLevel, 0, 1).centreY());
       t.holdVolume(BTN_VOLDOWN, 6);
     }},
    {"held tempo change", [](UndoTest& t) { t.holdVolume(BTN_VOLUP, 5); }},
    {"delete channel",
     [](UndoTest& t) {
       // A note in the second pattern makes the undo prove that it brings back the channel's
       // contents and not just an empty channel. It is written straight into the song, so history
       // and saved mark are reset after it.
       t.app->song.channels[1].patterns[1][3] = {Note, 0};
       t.app->history.clear();
       markSaved(*t.app);
       t.app->lines.deleteSelector = true;
       t.app->lines.deleteCursor = 1;
       t.command([&t] { deleteChannel(*t.app); });
     }},
    {"paste",
     [](UndoTest& t) {
       // One clipboard pattern with a single Reverse step goes to all channels, so one undo has to
       // take back changes in several channels at once.
       t.app->editing.clipboard = {Pattern{}};
       t.app->editing.clipboard[0][5] = {Reverse, 0};
       t.app->editing.copySource = ChannelChoice::channel(0);
       t.app->lines.paste = ChannelChoice::all();
       t.command([&t] { pasteChannels(*t.app); });
     }},
    {"randomize",
     [](UndoTest& t) {
       t.app->editing.randomTarget = -1;
       t.command([&t] { randomizePattern(*t.app); });
     }},
    {"mute all", [](UndoTest& t) { t.command([&t] { t.app->editor.toggleMuteAll(); }); }},
    {"lines per beat",
     [](UndoTest& t) {
       t.app->screens.lr = LrMode::LinesPerBeat;
       t.key(SDLK_r);
     }},
    {"song length",
     [](UndoTest& t) {
       // Two changes inside one command must come back with one undo.
       t.command([&t] {
         songLengthUp(*t.app);
         songLengthUp(*t.app);
       });
     }},
};

class EveryChange : public UndoTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(EveryChange, IsOneStepBackAndForth) {
  GetParam().make(*this);
  const std::vector<uint8_t> after = bytes();
  ASSERT_TRUE(unsavedChanges(*app)) << "the case changes nothing";
  EXPECT_TRUE(titleUnsaved());
  undo();
  EXPECT_FALSE(unsavedChanges(*app));
  EXPECT_FALSE(titleUnsaved());
  EXPECT_NE(bytes(), after);
  // An undo with nothing left to take back must also leave the redo alone: the single redo below
  // still has to restore the whole change.
  undo();  // and nothing before it
  EXPECT_FALSE(unsavedChanges(*app));
  redo();
  EXPECT_EQ(bytes(), after);
  EXPECT_TRUE(titleUnsaved());
  undo();
  redo(true);
  EXPECT_EQ(bytes(), after);
}

INSTANTIATE_TEST_SUITE_P(Undo, EveryChange, ::testing::ValuesIn(PRESS_CASES),
                         [](const ::testing::TestParamInfo<PressCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "held level change" becomes "held_level_change".
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST_F(UndoTest, AStrokeComesBackWholeAndTheSongAsItWas) {
  const std::vector<uint8_t> before = bytes();
  stroke(0, 1, 9);
  stroke(2, 3, 4);
  // Nine cells in the first stroke and two in the second still make two steps, one for each press.
  ASSERT_EQ(app->history.steps(), 2u);
  undo();
  undo();
  EXPECT_EQ(bytes(), before);
}

TEST_F(UndoTest, ALoadStartsAHistoryOfItsOwn) {
  stroke(0, 1, 3);
  ASSERT_TRUE(app->history.canUndo());
  newSong(*app);
  EXPECT_FALSE(app->history.canUndo());
  EXPECT_FALSE(unsavedChanges(*app));
  // The title is brought up to date during a pass, so it is checked only after one.
  runPass(*app);
  EXPECT_FALSE(titleUnsaved());
}

TEST_F(UndoTest, UndoingAnAddedChannelTakesItsSampleOutAndRedoBringsItBack) {
  const std::vector<uint8_t> before = bytes();
  command([&] {
    // The audio lock covers the whole change to the bank and the channels. Each note to the
    // history directly follows the change it records, and the sample goes in first because the
    // channel refers to it by its index, size() - 1.
    app->audio.lock();
    app->song.sampleBank.append(std::make_unique<Sample>("samples/new.wav"));
    app->history.noteSampleAppended(app->song);
    app->song.addChannel(app->song.sampleBank.size() - 1);
    app->history.noteChannelAdded(app->song);
    app->audio.unlock();
  });
  const std::vector<uint8_t> after = bytes();
  undo();
  EXPECT_EQ(bytes(), before);
  redo();
  EXPECT_EQ(bytes(), after);
}

// Thousands of presses of every sort mixed with undo and redo, against the
// song's bytes after each press.
TEST_F(UndoTest, RandomPressesAgreeWithEveryEarlierSong) {
  // The fixed seed repeats the same presses on every run, so a failing round can be reproduced.
  std::mt19937 random(1214);
  // The model of the history: states[at] is the song now, the entries before it are what undo
  // returns to, and those after it are what redo returns to.
  std::vector<std::vector<uint8_t>> states{bytes()};
  size_t at = 0;
  for (int round = 0; round < 3000; ++round) {
    const uint32_t roll = random() % 100;
    if (roll < 15) {
      // Decided before the key is pressed, since the undo itself changes the step count. With
      // nothing to undo the key is still pressed, and `at` stays put.
      const bool could = at > 0 && app->history.steps() > 0;
      undo();
      if (could) {
        --at;
        ASSERT_EQ(bytes(), states[at]) << "round " << round;
      }
      continue;
    }
    if (roll < 25) {
      const bool could = at + 1 < states.size();
      redo(roll % 2 == 0);
      if (could) {
        ++at;
        ASSERT_EQ(bytes(), states[at]) << "round " << round;
      }
      continue;
    }
    const int row = static_cast<int>(random() % 3);
    if (roll < 60) {
      tap(cellX(static_cast<int>(random() % 16)), cellY(row));
    } else if (roll < 75) {
      const int from = static_cast<int>(random() % 12);
      stroke(row, from, from + static_cast<int>(random() % 4));
    } else if (roll < 85) {
      tap(clickArea(ControlId::MuteBox, 0, row).centreX(),
          clickArea(ControlId::MuteBox, 0, row).centreY());
    } else {
      holdVolume(roll % 2 ? BTN_VOLUP : BTN_VOLDOWN, 1 + static_cast<int>(random() % 3));
    }
    const std::vector<uint8_t> now = bytes();
    // A press that leaves the bytes alone adds no state, and the states ahead are kept for redo.
    if (now == states[at]) continue;
    // A new change after some undos ends the redo branch: with at = 4 of seven states, entries 5
    // and 6 go and the new song becomes entry 5.
    states.resize(at + 1);
    states.push_back(now);
    at = states.size() - 1;
    // The history may hold fewer steps than the model once it lets old ones go, so the model drops
    // as many from its front: with at = 50 and 48 steps kept, two states go and at becomes 48.
    // More steps than states would mean that one press made several, and would wrap the
    // subtraction below.
    const size_t kept = app->history.steps();
    ASSERT_LE(kept, at);
    states.erase(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(at - kept));
    at = kept;
  }
}

// What the recovery file holds, as the song's bytes, or nothing.
std::vector<uint8_t> recoveredSong() {
  SongFileData data;
  SongNames names;
  // Any failed read gives an empty vector, which cannot equal an encoded song, so comparisons
  // against bytes() fail as they should.
  if (readRecoveryFile(RECOVERY_FILE_NAME, data, names).status != ReadStatus::Ok) return {};
  return encodeSong(testing::songFrom(data));
}

bool recoveryFileThere() { return ::access(RECOVERY_FILE_NAME, F_OK) == 0; }

TEST_F(UndoTest, UnsavedWorkIsWrittenAsideAtMostEveryTenSeconds) {
  EXPECT_FALSE(recoveryFileThere());
  tap(cellX(1), cellY(0));
  EXPECT_EQ(recoveredSong(), bytes()) << "the first change is written at once";
  const std::vector<uint8_t> first = bytes();
  advance(3000);
  tap(cellX(2), cellY(0));
  EXPECT_EQ(recoveredSong(), first);
  // The wait counts from the last write, so 3000 ms after it no more than the rest of the period
  // may remain.
  EXPECT_LE(untilAutosave(*app, seams.now), AUTOSAVE_PERIOD_MS - 3000);
  advance(AUTOSAVE_PERIOD_MS - 3000);
  runPass(*app);
  EXPECT_EQ(recoveredSong(), bytes());
  // Nothing new: nothing written, and nothing for the loop to wake for.
  EXPECT_EQ(untilAutosave(*app, seams.now + 60000), UINT32_MAX);
}

TEST_F(UndoTest, NothingToRecoverOnceSavedUndoneOrQuit) {
  tap(cellX(1), cellY(0));
  ASSERT_TRUE(recoveryFileThere());
  undo();
  EXPECT_FALSE(recoveryFileThere()) << "undone back to the saved song";
  tap(cellX(1), cellY(1));
  // Removing the file does not restart the clock: the period still runs from the earlier write, so
  // this change has to wait.
  EXPECT_FALSE(recoveryFileThere()) << "written again within ten seconds";
  advance(AUTOSAVE_PERIOD_MS);
  runPass(*app);
  ASSERT_TRUE(recoveryFileThere());
  // Answers the overwrite question in advance, so that saveSong writes at once.
  app->lines.overwrite = OpenLines::Overwrite::Confirmed;
  saveSong(*app);
  EXPECT_FALSE(recoveryFileThere()) << "saved";
  tap(cellX(1), cellY(2));
  advance(AUTOSAVE_PERIOD_MS);
  runPass(*app);
  ASSERT_TRUE(recoveryFileThere());
  shutDownNow();
  EXPECT_FALSE(recoveryFileThere()) << "quit";
}

TEST_F(UndoTest, AnAutosaveThatFailsSaysSoOnce) {
  ASSERT_EQ(::mkdir(RECOVERY_FILE_NAME, 0755), 0);  // nothing can be written there
  tap(cellX(1), cellY(0));
  ASSERT_TRUE(app->status.shown);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(app->status.text.rfind("Autosave failed: ", 0), 0u) << app->status.text;
  // Replaces the message so that a second report would show: the next autosave, a full period
  // later, fails too but must leave this text standing.
  setStatus(*app, "something else");
  advance(AUTOSAVE_PERIOD_MS);
  tap(cellX(2), cellY(0));
  EXPECT_EQ(app->status.text, "something else");
}

// What throws the song away asks first while it has unsaved changes: X
// (or Escape) keeps the song, B or START goes on.
struct GuardCase {
  // `ask` does what would lose the song, `asked` tells whether its question is up, and `wentOn`
  // whether the action really happened.
  const char* what;
  void (*ask)(UndoTest&);
  bool (*asked)(const App&);
  bool (*wentOn)(const App&);
};

const GuardCase GUARD_CASES[] = {
    {"quit", [](UndoTest& t) { t.key(SDLK_RETURN); },
     [](const App& a) { return a.lines.unsaved == OpenLines::Unsaved::Quit; },
     [](const App& a) { return !a.running; }},
    {"window close",
     [](UndoTest& t) {
       t.seams.pushQuit();
       runPass(*t.app);
     },
     [](const App& a) { return a.lines.unsaved == OpenLines::Unsaved::Quit; },
     [](const App& a) { return !a.running; }},
    {"load",
     [](UndoTest& t) {
       t.app->browsers.songEntries = {"other.plix"};
       t.app->browsers.songCursor = 0;
       t.app->lines.songBrowser = true;
       t.key(SDLK_b);
     },
     [](const App& a) { return a.lines.unsaved == OpenLines::Unsaved::Load; },
     [](const App& a) { return a.song.lastLoadedName == "other"; }},
    {"new song",
     [](UndoTest& t) {
       // New song has a question flag of its own, separate from lines.unsaved.
       t.tap(clickArea(ControlId::NewSong).centreX(), clickArea(ControlId::NewSong).centreY());
     },
     [](const App& a) { return a.lines.newSongQuestion; },
     [](const App& a) { return a.song.channels.empty(); }},
};

class Guard : public UndoTest, public ::testing::WithParamInterface<GuardCase> {
 protected:
  // Gives the load case a real file to open. A failed write is fatal here, so the test body does
  // not run without it.
  void SetUp() override {
    UndoTest::SetUp();
    Song other;
    other.bpm = 90;
    ASSERT_TRUE(writeSongFile("saves/other.plix", other).ok);
  }
};

TEST_P(Guard, AsksWhileUnsavedAndEscapeKeepsTheSong) {
  tap(cellX(3), cellY(0));
  const std::vector<uint8_t> painted = bytes();
  ASSERT_TRUE(unsavedChanges(*app));
  // The tap has already autosaved. With that file gone and the period not yet over, a file found
  // after asking can only come from the question itself.
  std::remove(RECOVERY_FILE_NAME);
  GetParam().ask(*this);
  ASSERT_TRUE(GetParam().asked(*app));
  EXPECT_EQ(recoveredSong(), painted) << "written aside before the question";
  key(SDLK_ESCAPE);
  EXPECT_FALSE(GetParam().asked(*app));
  EXPECT_TRUE(app->running);
  EXPECT_EQ(bytes(), painted);
  GetParam().ask(*this);
  key(SDLK_b);
  EXPECT_TRUE(GetParam().wentOn(*app));
}

TEST_P(Guard, ReturnGoesOnToo) {
  tap(cellX(3), cellY(0));
  GetParam().ask(*this);
  ASSERT_TRUE(GetParam().asked(*app));
  key(SDLK_RETURN);
  EXPECT_TRUE(GetParam().wentOn(*app));
}

TEST_P(Guard, WithNothingUnsavedNothingMoreIsAsked) {
  GetParam().ask(*this);
  // Checks only the unsaved question; the new-song question has its own flag and is not covered
  // here.
  EXPECT_FALSE(unsavedAsked(*app));
}

INSTANTIATE_TEST_SUITE_P(Unsaved, Guard, ::testing::ValuesIn(GUARD_CASES),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST_F(UndoTest, ASecondWindowCloseWhileItAsksQuits) {
  tap(cellX(3), cellY(0));
  seams.pushQuit();
  runPass(*app);
  ASSERT_TRUE(app->running);
  seams.pushQuit();
  runPass(*app);
  EXPECT_FALSE(app->running);
}

TEST_F(UndoTest, TheQuestionSaysTheSongIsUnsaved) {
  tap(cellX(3), cellY(0));
  key(SDLK_RETURN);
  runPass(*app);
  EXPECT_TRUE(videoShowsText("Song not saved! Quit? (b: yes, x: no)", BOTTOM_LINE_X, 229));
}

// What an earlier run left is offered back at start-up: every field of the
// song, its names, the title and the unsaved mark.
TEST_F(UndoTest, AnUnsavedSongLeftBehindComesBackUnsavedUnderItsName) {
  // These fields are set directly, without a press; the tap further down is the change that makes
  // the autosave write them all out.
  app->song.songName = "draft";
  app->song.lastLoadedName = "groove1";
  app->song.loadedOnce = true;
  app->song.bpm = 133;
  app->song.linesPerBeat = 3;
  app->song.channels[1].mute();
  app->song.channels[2].changeLeft(-30);
  showTitle(*app, "groove1");
  tap(cellX(5), cellY(1));
  ASSERT_EQ(recoveredSong(), bytes());
  const Song shown = testing::copyOf(app->song);
  // As if the program had been killed and started again: nothing of the
  // song is left but the file.
  newSong(*app);
  // Different names, flag and title make sure that the values checked at the end come from the
  // file and not from leftovers.
  app->song.songName = "other";
  app->song.lastLoadedName = "other";
  app->song.loadedOnce = false;
  showTitle(*app, "");
  offerRecovery(*app);
  ASSERT_EQ(app->lines.unsaved, OpenLines::Unsaved::Restore);
  runPass(*app);
  EXPECT_TRUE(videoShowsText("Restore unsaved song? b: yes, x: no", BOTTOM_LINE_X, 229));
  tap(cellX(9), cellY(2));  // nothing is written over while it asks
  key(SDLK_b);
  EXPECT_EQ(testing::songDifferences(shown, app->song), std::vector<std::string>{});
  EXPECT_TRUE(unsavedChanges(*app));
  EXPECT_EQ(app->titleName, "groove1");
  EXPECT_EQ(platform.titles.back(), "quorvel \u2014 groove1 *");
}

// A file the previous version left, which ended in the label the keyboard
// showed, still comes back with its title and its last loaded name.
TEST_F(UndoTest, AnUnsavedSongThePreviousVersionLeftComesBack) {
  // getenv gives null when the variable is unset, and a std::string must not be built from null,
  // hence the fallback to the current directory.
  const char* source = std::getenv("QUORVEL_SOURCE_DIR");
  const std::vector<uint8_t> earlier = testing::readBytes(
      std::string(source ? source : ".") + "/song/tests/fixtures/recovery_label_loaded.plix");
  ASSERT_FALSE(earlier.empty()) << "missing fixture";
  testing::writeBytes(RECOVERY_FILE_NAME, earlier);
  offerRecovery(*app);
  key(SDLK_b);
  EXPECT_EQ(app->song.channelCount(), 3);
  EXPECT_EQ(app->song.songName, "draft");
  EXPECT_EQ(app->song.lastLoadedName, "groove1");
  EXPECT_TRUE(app->song.loadedOnce);
  EXPECT_TRUE(unsavedChanges(*app));
  EXPECT_EQ(platform.titles.back(), "quorvel \u2014 groove1 *");
}

TEST_F(UndoTest, AnUnsavedSongLeftBehindCanBeLetGo) {
  tap(cellX(5), cellY(1));
  ASSERT_TRUE(recoveryFileThere());
  newSong(*app);
  offerRecovery(*app);
  key(SDLK_x);
  EXPECT_FALSE(recoveryFileThere());
  EXPECT_FALSE(unsavedAsked(*app));
  EXPECT_TRUE(app->song.channels.empty());
}

// The filename keyboard proposes the name last saved or loaded under,
// selected: typing replaces it, Backspace or a click on it edits it.
struct ProposalCase {
  const char* what;
  void (*edit)(UndoTest&);
  const char* name;
};

const ProposalCase PROPOSAL_CASES[] = {
    {"typed over",
     [](UndoTest& t) {
       t.key(SDLK_x, KMOD_NONE, 'x');
       t.key(SDLK_y, KMOD_NONE, 'y');
     },
     "xy"},
    {"backspace edits", [](UndoTest& t) { t.key(SDLK_BACKSPACE); }, "groove"},
    {"a click on it edits",
     [](UndoTest& t) {
       // "groove1" has seven characters. The click ends the selection, so the x that follows is
       // added instead of replacing the name.
       const Area name = filenameArea(7);
       t.tap(name.centreX(), name.centreY());
       t.key(SDLK_x, KMOD_NONE, 'x');
     },
     "groove1x"},
    {"an on-screen key adds",
     [](UndoTest& t) {
       t.tap(clickArea(ControlId::KeysTop).centreX(), clickArea(ControlId::KeysTop).centreY());
     },
     "groove1a"},
};

class Proposal : public UndoTest, public ::testing::WithParamInterface<ProposalCase> {};

TEST_P(Proposal, TheNameLastLoadedIsProposedSelected) {
  // Loading needs a real file. The name proposed later is the entry without its extension:
  // "groove1.plix" gives "groove1".
  Song groove;
  groove.sampleBank.append(std::make_unique<Sample>("./samples/none.wav"));
  groove.addChannel(0);
  ASSERT_TRUE(writeSongFile("saves/groove1.plix", groove).ok);
  loadSong(*app, "groove1.plix");
  tap(clickArea(ControlId::SaveSong).centreX(), clickArea(ControlId::SaveSong).centreY());
  ASSERT_TRUE(keyboardShown(*app));
  EXPECT_EQ(app->song.songName, "groove1");
  EXPECT_TRUE(app->screens.nameSelected);
  GetParam().edit(*this);
  EXPECT_EQ(app->song.songName, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, Proposal, ::testing::ValuesIn(PROPOSAL_CASES),
                         [](const ::testing::TestParamInfo<ProposalCase>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ' || c == '-') c = '_';
                           return name;
                         });

// Either Enter saves what the keyboard shows, and plays nothing.
TEST_F(UndoTest, KeypadEnterSavesTheProposedName) {
  tap(clickArea(ControlId::SaveSong).centreX(), clickArea(ControlId::SaveSong).centreY());
  ASSERT_TRUE(keyboardShown(*app));
  // Nothing was loaded or saved before, so the proposed name is the default one, and the file
  // appears as mysong.plix.
  key(SDLK_KP_ENTER, KMOD_NONE, '\r');
  EXPECT_TRUE(testing::readBytes("saves/mysong.plix") == bytes());
  EXPECT_FALSE(app->transport.playing);
  EXPECT_FALSE(unsavedChanges(*app));
}

TEST_F(UndoTest, TheDeleteLineNamesTheSampleAndMarksTheRow) {
  app->lines.deleteSelector = true;
  app->lines.deleteCursor = 1;
  runPass(*app);
  EXPECT_TRUE(videoShowsText("channel to delete: C1 test", BOTTOM_LINE_X, 229));
  // Samples the left edge two pixels into the row: row 1, under the delete cursor, must be pure
  // red there and row 0 must not.
  const int rowY = drawnRect(ControlId::StepCells, 0, 1).y + 2;
  EXPECT_EQ(videoPixel(1, rowY), rgb(255, 0, 0));
  EXPECT_NE(videoPixel(1, drawnRect(ControlId::StepCells, 0, 0).y + 2), rgb(255, 0, 0));
}

}  // namespace
}  // namespace quorvel
