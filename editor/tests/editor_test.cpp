// The editor's commands without screens or audio: each case is a command on
// a small song, with the song it must leave, what it reports as changed, and
// (on the desktop's history) the song an undo brings back.
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "song/song_file.h"

namespace quorvel {
namespace {

// Counts the lock and checks that the channels change only under it.
class RecordingAudio : public AudioSide {
 public:
  // The held flag lets the calls below tell whether they came inside the lock, and the count lets
  // a test demand an exact number of lock sections.
  void lock() override {
    ++locks;
    held = true;
  }
  void unlock() override { held = false; }
  // Two totals go up together when the call comes under the lock. A call outside it raises only
  // the plain total, so a test that finds both at 1 knows the single call was covered.
  void silenceAll() override { silencedUnderLock += held ? 1 : 0, ++silenced; }
  void stopChannels(const Song&) override { stoppedUnderLock += held ? 1 : 0, ++stopped; }
  int locks = 0, silenced = 0, silencedUnderLock = 0, stopped = 0, stoppedUnderLock = 0;
  bool held = false;
};

// Two channels of a 1000-byte sample, two patterns, a note on step 3 of
// channel 1.
void fill(Editor& e) {
  // The length is set by hand because the offset case turns 58 percent of these 1000 bytes into a
  // step parameter.
  auto sample = std::make_unique<Sample>("samples/a.wav");
  sample->length = 1000;
  // Both channels play this one bank entry, so deleting a channel leaves the other one's sample
  // index valid.
  const int32_t index = e.song.sampleBank.append(std::move(sample));
  e.song.addChannel(index);
  e.song.addChannel(index);
  // This makes lastPattern 1, the index of the second pattern. The cases count from there: an
  // append must give 2 and a shortening 0.
  e.song.growLastPattern();
  e.song.channels[1].patterns[0][3].kind = Note;
  // The setup must not count as an edit. With the history emptied and the song marked saved, one
  // undo after a command has to land on the saved state.
  e.history.clear();
  e.markSaved();
}

// One row of the table. The runner skips before and expect when they are empty, but calls run
// without a check, so each row must supply it.
struct CommandCase {
  const char* name;
  std::function<void(Editor&)> before;  // beyond fill()
  std::function<Changed(Editor&, AudioSide&)> run;
  std::function<void(Editor&)> expect;  // the song after
  Changed changed;
  // When false, the runner demands the same encoded bytes and nothing to undo, even if the command
  // reports a change. Rows that move only the transport are therefore false.
  bool changesSong;  // an undo step is left
};
// GoogleTest finds this by overload when it prints a parameter; without it a failing case would
// show as raw bytes instead of its name.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// There is no range check here, so the channel and pattern must exist. A row that may have lost a
// channel has to assert the count first.
const Step& stepAt(const Editor& e, int c, int s, int p = 0) {
  return e.song.channels[static_cast<size_t>(c)].patterns[static_cast<size_t>(p)][s];
}

// GoogleTest builds test names from the name field, so names must be unique and hold only letters,
// digits or underscores.
const CommandCase COMMANDS[] = {
    {"WriteNote",
     {},
     [](Editor& e, AudioSide&) { return e.writeStep(0, 5, Note); },
     [](Editor& e) { EXPECT_EQ(stepAt(e, 0, 5).kind, Note); },
     Changed::of(Changed::Cells, 0),
     true},
    {"WriteNoteOffClearsTheNoteOffsAround",
     [](Editor& e) {
       // A note off on step 2 and a note on step 1 both stand before the note off written on step
       // 4. The first must go and the second must stay, which shows that the clearing picks by
       // kind.
       e.song.channels[0].patterns[0][2].kind = NoteOff;
       e.song.channels[0].patterns[0][1].kind = Note;
       // The steps above were put straight into the song, so the history and the saved mark are
       // set again; the runner expects undo to reach the saved state.
       e.history.clear();
       e.markSaved();
     },
     [](Editor& e, AudioSide&) { return e.writeStep(0, 4, NoteOff); },
     [](Editor& e) {
       EXPECT_EQ(stepAt(e, 0, 2).kind, Empty);
       EXPECT_EQ(stepAt(e, 0, 1).kind, Note);
       EXPECT_EQ(stepAt(e, 0, 4).kind, NoteOff);
     },
     Changed::of(Changed::Cells, 0), true},
    {"WriteOffsetTakesTheOffsetOfTheSample", [](Editor& e) { e.editing.offsetPercent = 58; },
     [](Editor& e, AudioSide&) { return e.writeStep(1, 0, Offset); },
     [](Editor& e) { EXPECT_EQ(stepAt(e, 1, 0).param, offsetParam(1000, 58)); },
     Changed::of(Changed::Cells, 1), true},
    {"WriteOutsideTheSongChangesNothing",
     {},
     [](Editor& e, AudioSide&) { return e.writeStep(2, 0, Note); },
     {},
     Changed{},
     false},
    {"WriteOnAStepPastTheEnd",
     {},
     [](Editor& e, AudioSide&) { return e.writeStep(0, STEPS_PER_PATTERN, Note); },
     {},
     Changed{},
     false},
    {"Mute",
     {},
     [](Editor& e, AudioSide&) { return e.toggleChannelMute(1); },
     [](Editor& e) { EXPECT_NE(e.song.channels[1].muted, 0); },
     Changed::of(Changed::ChannelHead, 1),
     true},
    {"LevelDown",
     {},
     [](Editor& e, AudioSide&) { return e.changeLevel(0, Editor::Level::Volume, -3); },
     [](Editor& e) {
       // The expected volume comes from Channel itself, so the row holds whatever scale the volume
       // uses. The second check proves that -3 really lowers it, or two unmoved values would
       // agree.
       Channel moved;  // as Channel moves its own volume
       moved.changeVolume(-3);
       EXPECT_EQ(e.song.channels[0].volume, moved.volume);
       EXPECT_LT(moved.volume, Channel{}.volume);
     },
     Changed::of(Changed::ChannelHead, 0),
     true},
    {"LevelOfAChannelThatIsNot",
     {},
     [](Editor& e, AudioSide&) { return e.changeLevel(4, Editor::Level::Left, 1); },
     {},
     Changed{},
     false},
    {"LeftShareCannotPassTheVolume",
     [](Editor& e) {
       // Lowering the volume first makes the limit this channel's present volume, not the default
       // one; a share of 100000 must then be cut down to it.
       e.song.channels[1].changeVolume(-100);
       e.history.clear();
       e.markSaved();
     },
     [](Editor& e, AudioSide&) { return e.setLevel(1, Editor::Level::Left, 100000); },
     [](Editor& e) { EXPECT_EQ(e.song.channels[1].left, e.song.channels[1].volume); },
     Changed::of(Changed::ChannelHead, 1), true},
    {"RecordNoteIntoAnotherPattern",
     {},
     [](Editor& e, AudioSide&) { return e.recordNote(0, 1, 7); },
     [](Editor& e) { EXPECT_EQ(stepAt(e, 0, 7, 1).kind, Note); },
     Changed::of(Changed::Cells, 0),
     true},
    {"RecordNoteIntoAPatternTheSongLacks",
     {},
     [](Editor& e, AudioSide&) { return e.recordNote(0, 5, 7); },
     {},
     Changed{},
     false},
    {"MuteAll",
     {},
     [](Editor& e, AudioSide&) { return e.toggleMuteAll(); },
     [](Editor& e) {
       EXPECT_NE(e.song.channels[0].muted, 0);
       EXPECT_NE(e.song.channels[1].muted, 0);
       // This flag lives in the editing tools, not in the song, which is why the row expects Tools
       // reported beside ChannelHead.
       EXPECT_EQ(e.editing.muteAll, 1);
     },
     Changed::of(Changed::ChannelHead | Changed::Tools),
     true},
    {"PasteOneChannelOnAll", [](Editor& e) { e.copyChannels(ChannelChoice::channel(1)); },
     [](Editor& e, AudioSide&) { return e.pasteChannels(ChannelChoice::all()); },
     [](Editor& e) { EXPECT_EQ(stepAt(e, 0, 3).kind, Note); }, Changed::of(Changed::Cells), true},
    {"PasteAllOnTheirOwnChannels",
     [](Editor& e) {
       // The copy is taken on pattern 0 and pasted on pattern 1. The note on step 3 must arrive on
       // channel 1 alone; on channel 0 too, it would mean one channel had been spread over all.
       e.copyChannels(ChannelChoice::all());
       e.transport.currentPattern = 1;
     },
     [](Editor& e, AudioSide&) { return e.pasteChannels(ChannelChoice::all()); },
     [](Editor& e) {
       EXPECT_EQ(stepAt(e, 1, 3, 1).kind, Note);
       EXPECT_EQ(stepAt(e, 0, 3, 1).kind, Empty);
     },
     Changed::of(Changed::Cells), true},
    {"PasteWithAnEmptyClipboard",
     {},
     [](Editor& e, AudioSide&) { return e.pasteChannels(ChannelChoice::channel(0)); },
     {},
     Changed{},
     false},
    {"DeleteChannel",
     {},
     [](Editor& e, AudioSide& a) { return e.deleteChannel(0, a); },
     [](Editor& e) {
       // An assert, because the next line indexes channel 0 and must not run if the count is
       // wrong. The old channel 1 has moved down to index 0, recognised by its note on step 3.
       ASSERT_EQ(e.song.channelCount(), 1);
       EXPECT_EQ(stepAt(e, 0, 3).kind, Note);
     },
     Changed::of(Changed::Channels, 0),
     true},
    {"DeleteAChannelThatIsNot",
     {},
     [](Editor& e, AudioSide& a) { return e.deleteChannel(5, a); },
     {},
     Changed{},
     false},
    {"RandomizeOneChannel",
     [](Editor& e) {
       e.editing.randomTarget = 0;
       // A fixed seed makes std::rand give the same sequence on every run, so a result drawn from
       // it does not vary between runs.
       std::srand(1);
     },
     [](Editor& e, AudioSide&) { return e.randomizePattern(); },
     [](Editor& e) {
       // Each comparison adds 1 or 0. Only "more than none" is asked, since the sequence behind a
       // seed differs between C libraries.
       int notes = 0;
       for (int s = 0; s < STEPS_PER_PATTERN; ++s) notes += stepAt(e, 0, s).kind == Note;
       EXPECT_GT(notes, 0);
     },
     Changed::of(Changed::Cells, 0), true},
    {"RandomizeADeletedTarget",
     [](Editor& e) { e.editing.randomTarget = 7; },
     [](Editor& e, AudioSide&) { return e.randomizePattern(); },
     {},
     Changed{},
     false},
    {"TempoUp",
     {},
     [](Editor& e, AudioSide&) { return e.tempoUp(); },
     [](Editor& e) { EXPECT_EQ(e.song.bpm, Song{}.bpm + 1); },
     Changed::of(Changed::SongSettings),
     true},
    {"TempoDownStopsAtItsFloor",
     [](Editor& e) {
       // At the floor the command still reports SongSettings, yet the song stays byte for byte the
       // same and no undo step may be left.
       e.song.bpm = MIN_BPM;
       e.history.clear();
       e.markSaved();
     },
     [](Editor& e, AudioSide&) { return e.tempoDown(); },
     [](Editor& e) { EXPECT_EQ(e.song.bpm, MIN_BPM); }, Changed::of(Changed::SongSettings), false},
    {"SetTempoWithinItsRange",
     {},
     [](Editor& e, AudioSide&) { return e.setTempo(-3); },
     [](Editor& e) { EXPECT_EQ(e.song.bpm, MIN_BPM); },
     Changed::of(Changed::SongSettings),
     true},
    {"LinesPerBeatUpStopsAtItsCeiling",
     [](Editor& e) {
       e.song.linesPerBeat = MAX_LINES_PER_BEAT;
       e.history.clear();
       e.markSaved();
     },
     [](Editor& e, AudioSide&) { return e.linesPerBeatUp(); },
     [](Editor& e) { EXPECT_EQ(e.song.linesPerBeat, MAX_LINES_PER_BEAT); },
     Changed::of(Changed::SongSettings), false},
    {"ShortenGoesBackToTheFirstPatternAndStops",
     [](Editor& e) {
       // Pattern 1 is the last one, so shortening removes the pattern the transport stands on
       // while it plays.
       e.transport.currentPattern = 1;
       e.transport.playing = true;
     },
     [](Editor& e, AudioSide&) { return e.shortenSong(); },
     [](Editor& e) {
       EXPECT_EQ(e.song.lastPattern, 0);
       EXPECT_EQ(e.transport.currentPattern, 0);
       EXPECT_FALSE(e.transport.playing);
     },
     Changed::of(Changed::SongSettings | Changed::Transport), true},
    {"AppendMovesToTheNewPattern",
     {},
     [](Editor& e, AudioSide&) { return e.appendPattern(); },
     [](Editor& e) {
       // lastPattern is an index, so three patterns give 2: fill() left it at 1 and the append
       // adds one.
       EXPECT_EQ(e.song.lastPattern, 2);
       EXPECT_EQ(e.transport.currentPattern, 2);
     },
     Changed::of(Changed::SongSettings | Changed::Transport),
     true},
    {"NextPatternAtTheEnd", [](Editor& e) { e.transport.currentPattern = 1; },
     [](Editor& e, AudioSide&) { return e.nextPattern(); },
     [](Editor& e) { EXPECT_EQ(e.transport.currentPattern, 1); }, Changed{}, false},
    {"PlayStartsFromTheFirstStep", [](Editor& e) { e.transport.currentStep = 9; },
     [](Editor& e, AudioSide& a) { return e.playStop(a); },
     [](Editor& e) {
       EXPECT_TRUE(e.transport.playing);
       EXPECT_EQ(e.transport.currentStep, 0);
     },
     Changed::of(Changed::Transport), false},
};

class Command : public ::testing::TestWithParam<CommandCase> {};

// Runs one row through its whole life: set up, run inside one open step, compare the report and
// the song, then undo and redo. Comparing encoded songs covers whatever the file format stores,
// without naming fields.
TEST_P(Command, ChangesTheSongReportsItAndUndoes) {
  const CommandCase& c = GetParam();
  Editor e(true);
  fill(e);
  if (c.before) c.before(e);
  const std::vector<uint8_t> before = encodeSong(e.song);
  // Read after the row's own setup, which may have marked the song saved again; the undo is held
  // to this value.
  const uint64_t savedBefore = e.savedState;
  RecordingAudio audio;
  // The step is opened before the command and closed after it, so all the command changes comes
  // back with a single undo.
  e.openStep();
  const Changed changed = c.run(e, audio);
  e.closeStep();
  EXPECT_EQ(changed.parts, c.changed.parts);
  EXPECT_EQ(changed.channel, c.changed.channel);
  if (c.expect) c.expect(e);
  if (!c.changesSong) {
    EXPECT_EQ(encodeSong(e.song), before);
    EXPECT_FALSE(e.history.canUndo());
    return;
  }
  EXPECT_NE(encodeSong(e.song), before);
  EXPECT_TRUE(e.unsaved());
  const std::vector<uint8_t> after = encodeSong(e.song);
  const Changed undone = e.undo(audio);
  EXPECT_TRUE(undone.has(Changed::WholeSong));
  EXPECT_EQ(encodeSong(e.song), before);
  // Equal bytes are not enough: the history must stand at the saved state again, so that the song
  // no longer counts as unsaved.
  EXPECT_EQ(e.history.state(), savedBefore);
  EXPECT_FALSE(e.unsaved());
  EXPECT_TRUE(e.redo(audio).any());
  EXPECT_EQ(encodeSong(e.song), after);
}

INSTANTIATE_TEST_SUITE_P(Editor, Command, ::testing::ValuesIn(COMMANDS),
                         [](const auto& info) { return std::string(info.param.name); });

// The handheld keeps no history: the same commands change the song and
// leave nothing to undo.
TEST(Editor, WithoutAHistoryCommandsLeaveNothingToUndo) {
  Editor e(false);
  fill(e);
  RecordingAudio audio;
  e.openStep();
  // Opening a step has no effect without a history, so callers can use the same open and close
  // around a command on both platforms.
  EXPECT_FALSE(e.history.open());
  e.writeStep(0, 1, Note);
  EXPECT_TRUE(e.deleteChannel(1, audio).has(Changed::Channels));
  e.closeStep();
  EXPECT_EQ(e.song.channelCount(), 1);
  EXPECT_EQ(stepAt(e, 0, 1).kind, Note);
  EXPECT_FALSE(e.history.canUndo());
  EXPECT_FALSE(e.undo(audio).any());
  // The song has been edited, yet no recovery file is wanted. UINT32_MAX is the answer for no
  // write due.
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::None);
  EXPECT_EQ(e.untilAutosave(0), UINT32_MAX);
}

TEST(Editor, ChannelsChangeOnlyUnderTheAudioLock) {
  Editor e(true);
  fill(e);
  RecordingAudio audio;
  // No step is opened around this call, yet the undo below still brings the channel back.
  e.deleteChannel(0, audio);
  EXPECT_EQ(audio.locks, 1);
  EXPECT_FALSE(audio.held);
  // Undoing a deletion brings a channel back: every voice stops under the
  // lock, as its sample may be another now.
  EXPECT_TRUE(e.undo(audio).has(Changed::Channels));
  EXPECT_EQ(audio.silencedUnderLock, 1);
  EXPECT_EQ(audio.silenced, 1);
  // Stopping rewinds the song's voices under the lock; starting touches none.
  e.playStop(audio);
  // The first call starts playing and the second stops it, so the count must still be 0 between
  // them.
  EXPECT_EQ(audio.stopped, 0);
  e.playStop(audio);
  EXPECT_EQ(audio.stoppedUnderLock, 1);
  EXPECT_FALSE(e.transport.playing);
}

// The loop flags are not in the song file, but a change of them is undone
// like one of the song's.
TEST(Editor, LoopFlagsAreOneOnAtMostAndComeBackOnUndo) {
  Editor e(true);
  fill(e);
  AudioSide audio;
  ASSERT_TRUE(e.transport.loopPattern);
  e.openStep();
  EXPECT_EQ(e.toggleLoopSong(), Changed::of(Changed::Transport));
  e.closeStep();
  EXPECT_TRUE(e.transport.loopSong);
  EXPECT_FALSE(e.transport.loopPattern);
  EXPECT_TRUE(e.unsaved());
  // Each toggle gets a step of its own, so the two undos below go back one toggle at a time.
  e.openStep();
  e.toggleLoopPattern();
  e.closeStep();
  EXPECT_TRUE(e.transport.loopPattern);
  EXPECT_FALSE(e.transport.loopSong);
  e.undo(audio);
  EXPECT_TRUE(e.transport.loopSong);
  EXPECT_FALSE(e.transport.loopPattern);
  e.undo(audio);
  EXPECT_TRUE(e.transport.loopPattern);
  EXPECT_FALSE(e.transport.loopSong);
  EXPECT_FALSE(e.unsaved());
}

TEST(Editor, ANewSongIsEmptyStoppedAndSaved) {
  Editor e(true);
  fill(e);
  RecordingAudio audio;
  e.openStep();
  // Leaves an undo step and an unsaved edit, so the checks for neither after newSong() have
  // something to catch.
  e.writeStep(0, 0, Note);
  e.closeStep();
  e.transport.currentPattern = 1;
  e.transport.playing = true;
  EXPECT_TRUE(e.newSong(audio).has(Changed::WholeSong));
  EXPECT_EQ(e.song.channelCount(), 0);
  EXPECT_EQ(e.song.sampleBank.size(), 0);
  EXPECT_EQ(e.transport.currentPattern, 0);
  EXPECT_FALSE(e.transport.playing);
  EXPECT_FALSE(e.unsaved());
  EXPECT_FALSE(e.history.canUndo());
  // Every voice stopped under the lock before the samples went.
  EXPECT_EQ(audio.silencedUnderLock, 1);
  EXPECT_FALSE(audio.held);
}

// A load empties the song under the lock, then takes what was made from the
// file; the old song's history goes with it.
TEST(Editor, ALoadReplacesTheSongInTwoHalves) {
  Editor e(true);
  fill(e);
  RecordingAudio audio;
  e.openStep();
  e.writeStep(0, 0, Note);
  e.closeStep();
  e.transport.currentPattern = 1;
  e.transport.currentStep = 9;
  e.transport.playing = true;
  // The arguments are the last pattern, the tempo and the lines per beat. They are in place before
  // any channel or sample arrives, and the emptied song already counts as saved.
  e.emptyForLoad(3, 97, 8, audio);
  EXPECT_EQ(e.song.channelCount(), 0);
  EXPECT_EQ(e.song.sampleBank.size(), 0);
  EXPECT_EQ(e.song.lastPattern, 3);
  EXPECT_EQ(e.song.bpm, 97);
  EXPECT_EQ(e.song.linesPerBeat, 8);
  EXPECT_EQ(e.transport.currentPattern, 0);
  EXPECT_EQ(e.transport.currentStep, 0);
  EXPECT_FALSE(e.transport.playing);
  EXPECT_FALSE(e.unsaved());
  EXPECT_FALSE(e.history.canUndo());
  EXPECT_EQ(audio.silencedUnderLock, 1);

  SampleBank bank;
  bank.append(std::make_unique<Sample>("samples/b.wav"));
  std::vector<Channel> channels(2);
  e.takeLoaded(bank, channels, audio);
  EXPECT_EQ(e.song.channelCount(), 2);
  EXPECT_EQ(e.song.sampleBank.size(), 1);
  // The channels are moved out of the caller's vector, which is left empty. The lock total of 2 is
  // one for each half of the load.
  EXPECT_TRUE(channels.empty());
  EXPECT_EQ(audio.locks, 2);
  EXPECT_FALSE(audio.held);
}

TEST(Editor, UndoKeepsTheCurrentPatternInsideTheSong) {
  Editor e(true);
  fill(e);
  AudioSide audio;
  e.openStep();
  e.appendPattern();
  e.closeStep();
  ASSERT_EQ(e.transport.currentPattern, 2);
  e.undo(audio);
  // The append moved the transport to pattern 2, which the undo takes away; the position must fall
  // back to 1, the last that exists.
  EXPECT_EQ(e.song.lastPattern, 1);
  EXPECT_EQ(e.transport.currentPattern, 1);
}

// One edit as a press makes it: a step of its own.
void note(Editor& e, int32_t step) {
  e.openStep();
  e.writeStep(0, step, Note);
  e.closeStep();
}

// When the recovery file is written, removed or left alone, at which time.
TEST(Editor, AutosaveDecisions) {
  Editor e(true);
  fill(e);
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::None);  // nothing unsaved
  note(e, 0);
  EXPECT_TRUE(e.unsaved());
  EXPECT_EQ(e.untilAutosave(0), 0u);  // the first write at once
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::Write);
  EXPECT_FALSE(e.recoveryWritten(100, true));
  // No further write is due while the history stands at the state the file holds, however much
  // time passes.
  EXPECT_EQ(e.untilAutosave(200), UINT32_MAX);  // the file holds this song
  note(e, 1);
  // The last write was at 100, so the next is due at 100 + AUTOSAVE_PERIOD_MS; at 200, that leaves
  // the period less 100.
  EXPECT_EQ(e.untilAutosave(200), AUTOSAVE_PERIOD_MS - 100);
  EXPECT_EQ(e.autosaveAction(100 + AUTOSAVE_PERIOD_MS), Editor::AutosaveAction::Write);
  // A failure is said once, until a write succeeds again.
  EXPECT_TRUE(e.recoveryWritten(100 + AUTOSAVE_PERIOD_MS, false));
  note(e, 2);
  // The return value says whether to tell the player. This second failure in a row stays quiet;
  // the success after it clears the mark, so the next failure is told again.
  EXPECT_FALSE(e.recoveryWritten(100 + 2 * AUTOSAVE_PERIOD_MS, false));
  EXPECT_FALSE(e.recoveryWritten(100 + 3 * AUTOSAVE_PERIOD_MS, true));
  EXPECT_TRUE(e.recoveryWritten(100 + 4 * AUTOSAVE_PERIOD_MS, false));
  // Saved: the file goes, and with it nothing is held.
  e.recoveryWritten(100 + 5 * AUTOSAVE_PERIOD_MS, true);
  e.markSaved();
  // Removal does not wait for the period: the time given is 0, earlier than the last write.
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::Remove);
  e.recoveryRemoved();
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::None);
  // Paused while a question about an earlier run's file waits.
  note(e, 3);
  // The edit above would otherwise call for a write, so None here comes from the pause.
  e.autosave.paused = true;
  EXPECT_EQ(e.autosaveAction(0), Editor::AutosaveAction::None);
  EXPECT_EQ(e.untilAutosave(0), UINT32_MAX);
  // A restored song is unsaved, and the file holds it already.
  e.autosave.paused = false;
  e.recoveryRestored();
  EXPECT_TRUE(e.unsaved());
  EXPECT_EQ(e.untilAutosave(0), UINT32_MAX);
}

}  // namespace
}  // namespace quorvel
