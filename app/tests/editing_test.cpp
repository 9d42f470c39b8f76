// Editing commands on a bare App: no screen and no audio device, which is all
// these commands need.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"

namespace quorvel {
namespace {

// Base for the tests below: a fresh App per test, plus helpers that build channels in memory and
// read or write the step kinds of a channel's current pattern. Tests set fields of app directly,
// run one command and then look at the song, the status text and the selector lines.
class EditingTest : public ::testing::Test {
 protected:
  // The seams and the platform are declared before app because app is constructed from both.
  // Members are built in declaration order and destroyed in reverse, so app goes first at the end.
  test::FakeSeams seams;
  test::RecordingPlatform platform;
  App app{seams, platform};

  // Channels with one sample each of the given byte lengths.
  void addChannels(std::vector<uint32_t> lengths) {
    // Each length appends a sample of its own to the bank, although all share one path, so channel
    // n of a fresh song uses sample n. A failed ASSERT leaves this helper but not the calling
    // test.
    for (uint32_t length : lengths) {
      auto sample = std::make_unique<Sample>("./samples/x.wav");
      sample->data = std::make_unique<uint8_t[]>(length);
      sample->length = length;
      ASSERT_TRUE(app.song.addChannel(app.song.sampleBank.append(std::move(sample))));
    }
  }
  // A negative p means the pattern the transport is on, so the same call reads another pattern
  // once currentPattern changes. The result refers into the song: writing through it edits the
  // channel. Both indexes must exist.
  Pattern& pattern(int32_t c, int32_t p = -1) {
    return app.song.channels[static_cast<size_t>(c)]
        .patterns[static_cast<size_t>(p < 0 ? app.transport.currentPattern : p)];
  }
  // Writes kinds from step 0 on and leaves params as they are. The list may be shorter than a
  // pattern, which keeps the remaining steps, but not longer.
  void setKinds(int32_t c, std::vector<int32_t> kinds) {
    for (size_t s = 0; s < kinds.size(); ++s) pattern(c)[static_cast<int32_t>(s)].kind = kinds[s];
  }
  std::vector<int32_t> kinds(int32_t c) {
    std::vector<int32_t> out;
    for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) out.push_back(pattern(c)[s].kind);
    return out;
  }
};

// The kinds as the names say: which of note, reverse and offset each holds.
struct KindFlags {
  bool note, reverse, offset;
  bool operator==(const KindFlags&) const = default;
};
// Holds the eight combinations of three flags once each, so a lookup is unambiguous in both
// directions. NoteOff is left out because it carries no flag, and its flags would clash with those
// of Empty.
constexpr std::pair<int32_t, KindFlags> NAMED_KINDS[] = {
    {Empty, {false, false, false}},       {Note, {true, false, false}},
    {Reverse, {false, true, false}},      {Offset, {false, false, true}},
    {NoteReverse, {true, true, false}},   {NoteOffset, {true, false, true}},
    {ReverseOffset, {false, true, true}}, {NoteReverseOffset, {true, true, true}},
};

// Flags of a kind; a note-off and the codes that are no kind hold none.
KindFlags flagsOf(int32_t kind) {
  for (const auto& [k, flags] : NAMED_KINDS)
    if (k == kind) return flags;
  return {false, false, false};
}

// Reverse lookup of flagsOf. Since the table covers all combinations, the failure is reached only
// if an entry is lost; -1 then matches no named kind.
int32_t kindOf(KindFlags flags) {
  for (const auto& [k, f] : NAMED_KINDS)
    if (f == flags) return k;
  ADD_FAILURE() << "no kind for these flags";
  return -1;
}

// The range runs past the named kinds at both ends, so codes such as -1 and 16 are toggled too.
// They count as having no flags: the note tool must turn them, like a note-off, into a plain Note.
TEST(ToggleKind, EachToolFlipsItsOwnFlag) {
  for (int32_t kind = -1; kind <= 16; ++kind) {
    const KindFlags f = flagsOf(kind);
    EXPECT_EQ(toggleKind(StepTool::Note, kind), kindOf({!f.note, f.reverse, f.offset}))
        << "kind " << kind;
    EXPECT_EQ(toggleKind(StepTool::Reverse, kind), kindOf({f.note, !f.reverse, f.offset}))
        << "kind " << kind;
    EXPECT_EQ(toggleKind(StepTool::Offset, kind), kindOf({f.note, f.reverse, !f.offset}))
        << "kind " << kind;
    // The note-off replaces any step and takes itself away; the eraser clears.
    EXPECT_EQ(toggleKind(StepTool::NoteOff, kind), kind == NoteOff ? Empty : NoteOff)
        << "kind " << kind;
    EXPECT_EQ(toggleKind(StepTool::Eraser, kind), Empty) << "kind " << kind;
  }
}

// Uses literal numbers where the test above uses names, which pins the codes themselves. The
// second toggle's result is not stored, so the reverse tool still starts from 1 and gives 5, and
// the offset tool then gives 8.
TEST(ToggleKind, NoteReverseOffsetChain) {
  int32_t k = toggleKind(StepTool::Note, 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(toggleKind(StepTool::Note, k), 0);
  k = toggleKind(StepTool::Reverse, k);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(toggleKind(StepTool::Offset, k), 8);
}

TEST(OffsetParam, PercentOfLengthRoundedDownToEven) {
  struct Case {
    uint32_t length;
    int32_t percent;
    int32_t param;
  };
  // The product is cut to a whole number first and then to an even one: 3 at 100% is 3, then 2.
  // For 100 at 58% the cut gives 57 and then 56, where exact integer arithmetic would give 58.
  const Case cases[] = {
      {901, 50, 450},  {901, 0, 0},    {901, 100, 900},
      {900, 100, 900}, {901, 33, 296},  // 297.33 -> 297 -> 296
      {0, 50, 0},      {3, 100, 2},    {1, 100, 0},
      {100, 58, 56},  // 57.999... in double precision, not 58
      {200, 29, 56},  // 57.999... again
  };
  for (const Case& c : cases)
    EXPECT_EQ(offsetParam(c.length, c.percent), c.param) << c.length << " at " << c.percent << "%";
}

// The largest length is about twice what an int32_t can hold, so a plain conversion of the result
// would not fit. For it the test fixes just the sign, not a value.
TEST(OffsetParam, SinglePrecision) {
  // 16777217 is not representable as a float: it becomes 16777216.
  EXPECT_EQ(offsetParam(16777217u, 100), 16777216);
  // Huge lengths must not overflow into a negative position.
  EXPECT_GE(offsetParam(0xFFFFFFFFu, 100), 0);
}

// The search runs outwards from step 8 in both directions, passing over empty steps. It clears the
// note-offs at 3 and 12 and stops at the notes on 0 and 15.
TEST_F(EditingTest, NoteOffClearsNeighbouringNoteOffsUpToOtherSteps) {
  addChannels({100});
  setKinds(0, {1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1});
  app.editor.writeStep(0, 8, NoteOff);
  EXPECT_EQ(kinds(0), (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1}));
}

// On the left, the kind 3 at step 1 stops the search at once, so the note-off at step 0 survives.
// On the right it clears steps 3 and 15 and ends with the pattern; wrapping round would have
// cleared step 0 as well.
TEST_F(EditingTest, NoteOffAtEdgesAndNextToAnotherStep) {
  addChannels({100});
  setKinds(0, {2, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  app.editor.writeStep(0, 2, NoteOff);
  EXPECT_EQ(kinds(0), (std::vector<int32_t>{2, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(EditingTest, OffsetKindsComputeParamFromTheChannelsSample) {
  // The two lengths differ so that the wrong sample would show: 50% of 901 gives 450, while
  // channel 0's 4000 would give 2000.
  addChannels({4000, 901});
  struct Case {
    int32_t kind;
    int32_t percent;
    int32_t param;
  };
  // Kinds 4 to 7 compute; kind 8 and the others keep the param the step had.
  const Case cases[] = {{4, 50, 450}, {5, 100, 900}, {6, 0, 0},   {7, 50, 450},
                        {8, 100, 77}, {1, 100, 77},  {3, 50, 77}, {2, 50, 77}};
  for (const Case& c : cases) {
    // Reset for each case, since a computing kind before it leaves its own param behind. Finding
    // 77 afterwards then means the write kept the old value.
    pattern(1)[3].param = 77;
    app.editing.offsetPercent = c.percent;
    app.editor.writeStep(1, 3, c.kind);
    EXPECT_EQ(pattern(1)[3].kind, c.kind);
    EXPECT_EQ(pattern(1)[3].param, c.param) << "kind " << c.kind;
  }
  EXPECT_EQ(pattern(0)[3].param, 0);
}

// Kind 5 computes its param when written: 50% of 901 is 450. Turning it into kind 8 keeps that
// number even though the percentage is now 10, which would have given 90.
TEST_F(EditingTest, OffsetToolOnNoteReverseKeepsItsParam) {
  addChannels({901});
  app.editing.offsetPercent = 50;
  app.editor.writeStep(
      0, 0, toggleKind(StepTool::Reverse, toggleKind(StepTool::Note, 0)));  // note, then reverse: 5
  EXPECT_EQ(pattern(0)[0].param, 450);
  app.editing.offsetPercent = 10;
  app.editor.writeStep(0, 0, toggleKind(StepTool::Offset, pattern(0)[0].kind));
  EXPECT_EQ(pattern(0)[0].kind, 8);
  EXPECT_EQ(pattern(0)[0].param, 450);
}

TEST_F(EditingTest, WriteStepWorksOnTheCurrentPatternOnly) {
  addChannels({100});
  // Pattern 1 has to exist in the channel before it becomes current, because both pattern() and
  // the write index into it.
  app.song.growLastPattern();
  app.song.channels[0].patterns.resize(2);
  app.transport.currentPattern = 1;
  app.editor.writeStep(0, 5, Note);
  EXPECT_EQ(pattern(0, 1)[5].kind, 1);
  EXPECT_EQ(pattern(0, 0)[5].kind, 0);
  app.editor.writeStep(3, 5, Note);  // no such channel: nothing
}

// The tools are selected one after another on the same app, so each message has to replace the one
// before it.
TEST_F(EditingTest, SelectToolReportsItsName) {
  struct Case {
    StepTool tool;
    const char* text;
  };
  const Case cases[] = {{StepTool::Note, "Note mode selected."},
                        {StepTool::NoteOff, "Note off selected."},
                        {StepTool::Reverse, "Sample reverse selected."},
                        {StepTool::Offset, "Sample offset selected."},
                        {StepTool::Eraser, "Step eraser selected."}};
  for (const Case& c : cases) {
    selectTool(app, c.tool);
    EXPECT_EQ(app.editing.stepTool, c.tool);
    EXPECT_EQ(app.status.text, c.text);
  }
}

TEST_F(EditingTest, MuteAllThenUnmuteAllRestoresEveryChannel) {
  addChannels({10, 10, 10});
  // Starting from the default 127/127, a change of 73 moves left to 200 and right to 54, so the
  // sum stays 254, the volume.
  app.song.channels[0].changeLeft(73);  // 200 / 54
  app.song.channels[2].left = 100;
  app.song.channels[2].right = 20;
  app.song.channels[2].volume = 120;
  // Channel 2 is already silent when mute-all runs. Its 100/20/120 must come back at the end, so
  // mute-all must not store the zeros it finds there as the levels to restore.
  app.editor.toggleChannelMute(2);  // muted one by one before
  app.editor.toggleMuteAll();
  for (const Channel& c : app.song.channels) {
    EXPECT_EQ(c.muted, 1);
    EXPECT_EQ(c.left + c.right + c.volume, 0);
  }
  // The second toggle also lifts the single mute of channel 2, so no channel is left muted.
  app.editor.toggleMuteAll();
  EXPECT_EQ(app.editing.muteAll, 0);
  const int32_t expected[3][3] = {{200, 54, 254}, {127, 127, 254}, {100, 20, 120}};
  for (int c = 0; c < 3; ++c) {
    const Channel& ch = app.song.channels[static_cast<size_t>(c)];
    EXPECT_EQ(ch.muted, 0);
    EXPECT_EQ(ch.left, expected[c][0]);
    EXPECT_EQ(ch.right, expected[c][1]);
    EXPECT_EQ(ch.volume, expected[c][2]);
  }
}

TEST_F(EditingTest, MuteAllWithoutChannelsDoesNothing) {
  app.editor.toggleMuteAll();
  EXPECT_EQ(app.editing.muteAll, 0);
}

// Copy and paste: each case fills channels 0..2 with distinct rows, copies,
// optionally adds a channel, pastes, and checks every channel's row.
TEST_F(EditingTest, CopyAndPasteCombinations) {
  // In the copy and paste selectors 0 is closed, 1 is all channels and n from 2 on is channel n -
  // 2, so 3 means C1. The numbers in source index the rows as they were before the copy.
  struct Case {
    const char* name;
    int32_t copy;
    int32_t paste;
    bool addFourth;
    int32_t source[4];  // which copied row each channel holds afterwards; -1 unchanged
    const char* copyText;
    const char* pasteText;
  };
  // With all copied, pasting on all matches row to channel, and a fourth channel has no row and
  // stays as it is. Pasting on one channel takes the first copied row: C2 receives row 0, not its
  // own row 2.
  const Case cases[] = {
      {"all to all, fourth added",
       1,
       1,
       true,
       {0, 1, 2, -1},
       "All channels copied.",
       "Pasted on all channels."},
      {"one to all", 3, 1, false, {1, 1, 1, -1}, "C1 copied.", "Pasted on all channels."},
      {"all to one", 1, 4, false, {-1, -1, 0, -1}, "All channels copied.", "Pasted on: C2"},
      {"one to one", 2, 3, false, {-1, 0, -1, -1}, "C0 copied.", "Pasted on: C1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one app, so the song and its bank are emptied to make channel and sample
    // numbers start at 0 again.
    app.song.channels.clear();
    app.song.sampleBank.clear();
    addChannels({10, 10, 10});
    for (int32_t ch = 0; ch < 3; ++ch) {
      // Each row differs in position, kind and param: channel 0 has kind 1 with param 10 at step
      // 0, channel 2 has kind 3 with param 30 at step 2. A mixed-up row cannot compare equal.
      pattern(ch)[ch].kind = ch + 1;
      pattern(ch)[ch].param = 10 * (ch + 1);
    }
    std::vector<Pattern> originals;
    for (int32_t ch = 0; ch < 3; ++ch) originals.push_back(pattern(ch));

    app.lines.copy = test::choice(c.copy);
    copyChannels(app);
    EXPECT_EQ(app.lines.copy, test::choice(0));
    EXPECT_EQ(app.status.text, c.copyText);
    EXPECT_EQ(app.editing.copySource, test::choice(c.copy));
    if (c.addFourth) addChannels({10});
    // Editing after the copy must not change what was copied.
    pattern(0)[9].kind = 4;
    pattern(1)[9].kind = 4;
    pattern(2)[9].kind = 4;
    // Taken after the edits at step 9, so an untouched channel must still show kind 4 there, while
    // a pasted one must have lost it.
    std::vector<Pattern> before;
    for (const Channel& ch : app.song.channels) before.push_back(ch.patterns[0]);

    app.lines.paste = test::choice(c.paste);
    pasteChannels(app);
    EXPECT_EQ(app.lines.paste, test::choice(0));
    EXPECT_EQ(app.status.text, c.pasteText);
    for (int32_t ch = 0; ch < static_cast<int32_t>(app.song.channels.size()); ++ch) {
      if (c.source[ch] >= 0) {
        EXPECT_EQ(pattern(ch), originals[static_cast<size_t>(c.source[ch])]) << "channel " << ch;
      } else {
        EXPECT_EQ(pattern(ch), before[static_cast<size_t>(ch)]) << "channel " << ch;
      }
    }
  }
}

TEST_F(EditingTest, CopyPasteCarriesAPatternToAnotherPosition) {
  addChannels({10});
  app.song.growLastPattern();
  app.song.growLastPattern();
  pattern(0, 0)[7].kind = 6;
  app.lines.copy = test::choice(2);
  copyChannels(app);
  // The clipboard row is not tied to the pattern it came from. Copy reads the pattern current at
  // that moment, and paste writes to the one current later, here from 0 to 2, leaving 1 empty.
  app.transport.currentPattern = 2;
  app.lines.paste = test::choice(2);
  pasteChannels(app);
  EXPECT_EQ(pattern(0, 2)[7].kind, 6);
  EXPECT_EQ(pattern(0, 1)[7].kind, 0);
}

TEST_F(EditingTest, SelectorsNamingNoChannelOnlyCloseTheirLine) {
  addChannels({10, 10});
  pattern(0)[0].kind = 1;
  app.lines.copy = test::choice(2);
  copyChannels(app);  // clipboard: C0's row
  // Cleared so that the empty text checked below shows that the rejected commands reported
  // nothing.
  app.status.text.clear();

  app.lines.copy = test::choice(5);  // C3: gone
  copyChannels(app);
  EXPECT_EQ(app.lines.copy, test::choice(0));
  ASSERT_EQ(app.editing.clipboard.size(), 1u);
  EXPECT_EQ(app.editing.clipboard[0][0].kind, 1);
  EXPECT_EQ(app.status.text, "");

  app.lines.paste = test::choice(6);
  pasteChannels(app);
  EXPECT_EQ(app.lines.paste, test::choice(0));
  EXPECT_EQ(app.status.text, "");

  app.lines.deleteSelector = true;
  // The delete cursor is the channel number itself, without the shift of 2 used by copy and paste,
  // so 4 is beyond the two channels here.
  app.lines.deleteCursor = 4;
  deleteChannel(app);
  EXPECT_FALSE(app.lines.deleteSelector);
  EXPECT_EQ(app.song.channels.size(), 2u);
  EXPECT_EQ(app.status.text, "");
}

TEST_F(EditingTest, DeletingChannelZeroOfThree) {
  addChannels({10, 20, 30});
  // Both this and the level selection below point at channel 2, which is no longer a valid number
  // once two channels remain.
  app.screens.firstVisibleChannel = 2;
  app.levels.left = 2;
  app.lines.deleteSelector = true;
  app.lines.deleteCursor = 0;
  deleteChannel(app);
  EXPECT_EQ(app.status.text, "Channel 0 deleted");
  ASSERT_EQ(app.song.channels.size(), 2u);
  EXPECT_EQ(app.song.channels[0].id, 0);
  // The channels move up and get new ids, but their sample indexes stay 1 and 2. The bank keeps
  // all three samples, so those indexes remain valid.
  EXPECT_EQ(app.song.channels[0].sampleIndex, 1);
  EXPECT_EQ(app.song.channels[1].id, 1);
  EXPECT_EQ(app.song.channels[1].sampleIndex, 2);
  EXPECT_EQ(app.song.sampleBank.size(), 3);
  EXPECT_EQ(app.screens.firstVisibleChannel, 0);
  EXPECT_FALSE(app.lines.deleteSelector);
  EXPECT_EQ(app.lines.deleteCursor, 0);
  EXPECT_EQ(app.levels.left, -1);  // channel 2 no longer exists
}

TEST_F(EditingTest, RandomTargetCycle) {
  struct Case {
    int32_t channels;
    int32_t from;
    int32_t to;
  };
  // With three channels the target goes -1, 0, 1, 2 and back to -1. A 7 is above the count and
  // restarts at 0, whereas 3 is stepped as (3 + 1) mod 3 = 1.
  const Case cases[] = {
      {0, 2, -1}, {3, -1, 0}, {3, 0, 1},  {3, 1, 2},
      {3, 2, -1}, {1, -1, 0}, {1, 0, -1}, {3, 7, 0},  // stale
      {3, 3, 1},                                      // not above the count: stepped as it is
  };
  for (const Case& c : cases) {
    app.song.channels.clear();
    for (int32_t i = 0; i < c.channels; ++i) app.song.addChannel(0);
    app.editing.randomTarget = c.from;
    app.editor.nextRandomTarget();
    EXPECT_EQ(app.editing.randomTarget, c.to) << c.channels << " channels from " << c.from;
  }
}

TEST_F(EditingTest, RandomKindCycleSkipsEmptyAndNoteOff) {
  std::vector<int32_t> seen;
  for (int i = 0; i < 8; ++i) {
    app.editor.nextRandomKind();
    seen.push_back(app.editing.randomKind);
  }
  // Kind 8 wraps to 1, passing over 0, and the step after 1 goes straight to 3, passing over 2.
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 1, 3}));
}

TEST_F(EditingTest, RandomizeAllDrawsOneValuePerStepInChannelOrder) {
  addChannels({10, 10, 10});
  for (int32_t c = 0; c < 3; ++c) setKinds(c, std::vector<int32_t>(16, 2));
  pattern(1)[4].param = 99;
  app.editing.randomKind = 6;
  std::srand(1234);
  std::vector<int> draws;
  // One draw more than the 48 steps: seeding again replays the sequence, and the extra value shows
  // where the generator stands afterwards.
  for (int i = 0; i < 49; ++i) draws.push_back(std::rand());
  std::srand(1234);
  randomizePattern(app);
  EXPECT_EQ(app.status.text, "Pattern randomized!");
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t s = 0; s < 16; ++s) {
      const int r = draws[static_cast<size_t>(16 * c + s)];
      // A step is changed when its number times the channel plus r mod 5 is odd. In C1 at step 3,
      // r = 7 gives 3 + 2 = 5 and writes kind 6; r = 6 gives 4 and keeps the 2.
      EXPECT_EQ(pattern(c)[s].kind, (s * c + r % 5) % 2 == 1 ? 6 : 2) << "C" << c << " step " << s;
    }
  }
  // Writing kind 6 through writeStep would compute a param, but randomizing changes the kind
  // alone.
  EXPECT_EQ(pattern(1)[4].param, 99);
  EXPECT_EQ(std::rand(), draws[48]);  // exactly one draw per step
}

TEST_F(EditingTest, RandomizeOneChannel) {
  addChannels({10, 10});
  app.editing.randomTarget = 0;
  app.editing.randomKind = 1;
  std::srand(99);
  std::vector<int> draws;
  for (int i = 0; i < 16; ++i) draws.push_back(std::rand());
  std::srand(99);
  randomizePattern(app);
  EXPECT_EQ(app.status.text, "C0: randomized!");
  // With target 0 the step index does not matter: r mod 5 odd gives a note.
  for (int32_t s = 0; s < 16; ++s)
    EXPECT_EQ(pattern(0)[s].kind, draws[static_cast<size_t>(s)] % 5 % 2 == 1 ? 1 : 0) << s;
  // The channel that is not the target keeps its empty steps.
  EXPECT_EQ(kinds(1), std::vector<int32_t>(16, 0));

  app.editing.randomTarget = 1;
  randomizePattern(app);
  EXPECT_EQ(app.status.text, "C1: randomized!");
}

TEST_F(EditingTest, RandomizeWithoutChannelsOrWithAStaleTarget) {
  randomizePattern(app);
  EXPECT_EQ(app.status.text, "No pattern to randomize.");
  addChannels({10});
  // A target beyond the last channel is not replaced by another one: the command reports as if
  // there were no channels and leaves channel 0 empty.
  app.editing.randomTarget = 4;
  randomizePattern(app);
  EXPECT_EQ(app.status.text, "No pattern to randomize.");
  EXPECT_EQ(kinds(0), std::vector<int32_t>(16, 0));
}

}  // namespace
}  // namespace quorvel
