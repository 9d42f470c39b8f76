/*
 * Checks that edits made through History can be taken back and made again exactly, by comparing
 * the encoded bytes of a Song before and after. An edit reaches the history in two ways: a set,
 * add or delete call makes the change itself, while a touch call notes the old value before the
 * test writes in place. Calls between begin and end form one undo step, and a set, add or delete
 * call outside them is a step of its own. A table covers each kind of change alone, a random run
 * mixes them, and further tests cover state ids and the memory bound. The last test checks how
 * SampleBank gives up and takes back its last entry.
 */
#include "song/history.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "song/song_file.h"

namespace quorvel {
namespace {

// make_unique zero-fills the array, so the sound is the same in each run. The length has to be set
// to match the array by hand.
std::unique_ptr<Sample> soundOf(const std::string& path, uint32_t bytes = 64) {
  auto s = std::make_unique<Sample>(path);
  s->data = std::make_unique<uint8_t[]>(bytes);
  s->length = bytes;
  return s;
}

// Three channels over two samples, two patterns, a few steps and levels set.
Song threeChannels() {
  // The samples go in first because addChannel takes an index into the bank. Several tests lean on
  // the exact values set here, so changing one can turn a case into a change of nothing.
  Song song;
  song.sampleBank.append(soundOf("./samples/kick.wav"));
  song.sampleBank.append(soundOf("./samples/snare.wav"));
  song.growLastPattern();
  for (int32_t sample : {0, 1, 0}) song.addChannel(sample);
  // The "erase" case removes this note, and ChangesThatChangeNothingLeaveNoStep writes it a second
  // time.
  song.channels[0].patterns[0][0] = {Note, 0};
  // The "tool click" case overwrites this step, so its undo must bring back both the kind and the
  // 77.
  song.channels[1].patterns[1][4] = {NoteOffset, 77};
  song.channels[2].changeLeft(-20);
  song.bpm = 133;
  return song;
}

// Lives outside the Song. History::undo is handed only the song and still has to restore these
// fields, so the history keeps its own way to reach them, and a Transport must outlive the steps
// that refer to it.
struct Transport {
  int32_t loopFlags = 0;
  bool loopSong = false;
};

// A make function must alter the picture and leave exactly one undo step; the test that runs the
// table asserts both.
struct ChangeCase {
  const char* kind;
  std::function<void(History&, Song&, Transport&)> make;
};

// The same seed gives the same pattern: the engine's sequence is fixed by the standard, and the
// two draws inside the braces are evaluated left to right. The first field falls in 0 to 8, the
// second in 0 to 99.
Pattern randomized(uint32_t seed) {
  std::mt19937 random(seed);
  Pattern p;
  for (Step& s : p.steps)
    s = {static_cast<int32_t>(random() % 9), static_cast<int32_t>(random() % 100)};
  return p;
}

const std::vector<ChangeCase> CHANGE_CASES = {
    {"painted stroke",
     [](History& h, Song& s, Transport&) {
       // Three channels times steps 3 to 8 make 18 setStep calls, which have to come back with a
       // single undo.
       h.begin(s);
       for (int32_t c = 0; c < 3; ++c)
         for (int32_t step = 3; step < 9; ++step) h.setStep(s, c, 0, step, {Note, 0});
       h.end(s);
     }},
    {"tool click",
     [](History& h, Song& s, Transport&) {
       h.setStep(s, 1, 1, 4, {Reverse, 0});
     }},
    {"erase", [](History& h, Song& s, Transport&) { h.setStep(s, 0, 0, 0, {}); }},
    {"add channel with a new sample",
     [](History& h, Song& s, Transport&) {
       // The sample and the channel playing it must go and return together, hence one group. The
       // bank already holds indices 0 and 1, so the new index is 2.
       h.begin(s);
       const int32_t index = h.appendSample(s, soundOf("./samples/hat.wav"));
       h.addChannel(s, index);
       h.end(s);
     }},
    {"add channel sharing a sample", [](History& h, Song& s, Transport&) { h.addChannel(s, 1); }},
    {"delete a middle channel", [](History& h, Song& s, Transport&) { h.deleteChannel(s, 1); }},
    {"delete the last channel", [](History& h, Song& s, Transport&) { h.deleteChannel(s, 2); }},
    {"paste over two channels",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       const Pattern source = s.channels[0].patterns[0];
       h.setPattern(s, 1, 0, source);
       h.setPattern(s, 2, 0, source);
       h.end(s);
     }},
    {"randomize", [](History& h, Song& s, Transport&) { h.setPattern(s, 2, 1, randomized(7)); }},
    {"mute",
     [](History& h, Song& s, Transport&) {
       // Edits a copy and hands over only its head, so the song still holds the old values when
       // setChannelHead is called.
       Channel c = s.channels[2];
       c.toggleMute();
       h.setChannelHead(s, 2, ChannelHead::of(c));
     }},
    {"mute all",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       for (int32_t i = 0; i < s.channelCount(); ++i) {
         Channel c = s.channels[static_cast<size_t>(i)];
         c.mute();
         h.setChannelHead(s, i, ChannelHead::of(c));
       }
       h.end(s);
     }},
    {"held level change",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       // Each repeat starts from the channel as the previous one left it, so the changes add up,
       // yet one undo must return to the level before the first.
       for (int repeat = 0; repeat < 30; ++repeat) {
         Channel c = s.channels[0];
         c.changeVolume(-1);
         h.setChannelHead(s, 0, ChannelHead::of(c));
       }
       h.end(s);
     }},
    {"held tempo change",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       for (int repeat = 0; repeat < 12; ++repeat) {
         SongHead head = SongHead::of(s);
         // Twelve repeats take the tempo from 133 to 145 in one step; undo goes straight back to
         // 133.
         head.bpm += 1;
         h.setSongHead(s, head);
       }
       h.end(s);
     }},
    {"lines per beat",
     [](History& h, Song& s, Transport&) {
       SongHead head = SongHead::of(s);
       head.linesPerBeat = 3;
       h.setSongHead(s, head);
     }},
    {"song made longer",
     [](History& h, Song& s, Transport&) {
       // The last pattern moves from 1 to 4 before the step in pattern 3 is set, since that
       // pattern lies beyond the original end. Undo has to take back both.
       h.begin(s);
       for (int repeat = 0; repeat < 3; ++repeat) {
         SongHead head = SongHead::of(s);
         head.lastPattern += 1;
         h.setSongHead(s, head);
       }
       h.setStep(s, 0, 3, 15, {Note, 0});
       h.end(s);
     }},
    {"song made shorter",
     [](History& h, Song& s, Transport&) {
       // Pattern 1 falls outside the song here, and it holds the NoteOffset of channel 1. That
       // step must be back after the undo for the bytes to match.
       SongHead head = SongHead::of(s);
       head.lastPattern = 0;
       h.setSongHead(s, head);
     }},
    {"loop flags", [](History& h, Song& s, Transport& t) { h.setExternal(s, t.loopFlags, 3); }},
    // Code that edits in place notes what it is about to change.
    {"stroke edited in place",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       for (int32_t step = 0; step < 16; step += 3) {
         // Touched again before each of the six writes, so from the second time on the pattern is
         // already edited. Undo must still end at the pattern as it was before the stroke.
         h.touchPattern(s, 1, 0);
         s.channels[1].patterns[0][step] = {Note, 0};
       }
       h.end(s);
     }},
    {"mute all in place",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       for (int32_t c = 0; c < s.channelCount(); ++c) {
         // Has to come before mute(): noted afterwards, the muted channel would pass for the old
         // one and undo would change nothing.
         h.touchChannel(s, c);
         s.channels[static_cast<size_t>(c)].mute();
       }
       h.end(s);
     }},
    {"song grown in place",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       // The order matters: the song is noted before it grows, but pattern 3 can be noted only
       // once two calls to growLastPattern have made it part of the song.
       h.touchSong(s);
       s.growLastPattern();
       s.growLastPattern();
       h.touchPattern(s, 0, 3);
       s.channels[0].patterns[3][2] = {Reverse, 0};
       h.end(s);
     }},
    {"loop flags in place",
     [](History& h, Song& s, Transport& t) {
       h.begin(s);
       h.touchExternal(t.loopFlags);
       h.touchExternal(t.loopSong);
       t.loopFlags = 2;
       t.loopSong = true;
       h.end(s);
     }},
    {"an edit, then a channel before it deleted",
     [](History& h, Song& s, Transport&) {
       h.begin(s);
       // A noted position is valid only for the song as it stood at that moment. The same channel
       // is noted as 2 here and as 1 after the deletion, so undo must put channel 0 back before it
       // restores anything noted at position 2.
       h.touchPattern(s, 2, 0);
       s.channels[2].patterns[0][9] = {NoteOff, 0};
       h.touchChannel(s, 2);
       s.channels[2].changeVolume(-40);
       h.deleteChannel(s, 0);
       h.touchPattern(s, 1, 1);  // the same channel, one place up now
       s.channels[1].patterns[1][1] = {Note, 0};
       h.end(s);
     }},
};

// The song as a file holds it, with the transport state a change may touch.
std::vector<uint8_t> picture(const Song& song, const Transport& t) {
  // Adds the transport fields that encodeSong is not given. The tests keep loopFlags within 0 to
  // 3, so the cast to one byte loses nothing.
  std::vector<uint8_t> bytes = encodeSong(song);
  bytes.push_back(static_cast<uint8_t>(t.loopFlags));
  bytes.push_back(t.loopSong ? 1 : 0);
  return bytes;
}

TEST(History, EveryKindOfChangeIsUndoneAndRedoneExactly) {
  for (const ChangeCase& c : CHANGE_CASES) {
    SCOPED_TRACE(c.kind);
    Song song = threeChannels();
    Transport transport;
    History history;
    const std::vector<uint8_t> before = picture(song, transport);
    const uint64_t stateBefore = history.state();
    c.make(history, song, transport);
    const std::vector<uint8_t> after = picture(song, transport);
    ASSERT_NE(before, after) << "the case changes nothing";
    ASSERT_EQ(history.steps(), 1u) << "one change, one undo step";
    EXPECT_TRUE(history.undo(song).done);
    EXPECT_EQ(picture(song, transport), before);
    EXPECT_EQ(history.state(), stateBefore);
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.redo(song).done);
    EXPECT_EQ(picture(song, transport), after);
    EXPECT_NE(history.state(), stateBefore);
    // Ids follow positions, as the mixer and the grid expect.
    for (int32_t i = 0; i < song.channelCount(); ++i)
      EXPECT_EQ(song.channels[static_cast<size_t>(i)].id, i);
  }
}

TEST(History, UndoOfAnAddedSampleFreesNothingAVoiceMayStillPlay) {
  Song song = threeChannels();
  History history;
  history.begin(song);
  const int32_t index = history.appendSample(song, soundOf("./samples/hat.wav"));
  history.addChannel(song, index);
  history.end(song);
  // The address is only compared, never read through. After the undo the sample is no longer in
  // the bank, so finding the same buffer after the redo means the history held on to it meanwhile.
  const uint8_t* sound = song.sampleBank[index].data.get();
  history.undo(song);
  EXPECT_EQ(song.sampleBank.size(), 2);
  history.redo(song);
  ASSERT_EQ(song.sampleBank.size(), 3);
  EXPECT_EQ(song.sampleBank[index].data.get(), sound);  // the same sound, never copied
}

TEST(History, ChangesThatChangeNothingLeaveNoStep) {
  Song song = threeChannels();
  History history;
  history.setStep(song, 0, 0, 0, {Note, 0});  // already a note
  history.begin(song);
  history.setChannelHead(song, 1, ChannelHead::of(song.channels[1]));
  history.end(song);
  history.setStep(song, 9, 0, 0, {Note, 0});   // no such channel
  history.setStep(song, 0, 99, 0, {Note, 0});  // no such pattern
  // Steps run from 0 to 15, so 16 is the first index refused. An index out of range must be
  // ignored without leaving a step.
  history.setStep(song, 0, 0, 16, {Note, 0});  // no such step
  EXPECT_EQ(history.steps(), 0u);
  EXPECT_FALSE(history.undo(song).done);
}

TEST(History, ANewChangeDropsWhatCouldBeRedone) {
  Song song = threeChannels();
  History history;
  history.setStep(song, 0, 0, 1, {Note, 0});
  history.setStep(song, 0, 0, 2, {Note, 0});
  history.undo(song);
  // The undo above took back step 2, and this edit ends the chance to redo it. The two undos below
  // then remove steps 3 and 1, which leaves both checked steps empty.
  history.setStep(song, 0, 0, 3, {Note, 0});
  EXPECT_FALSE(history.canRedo());
  history.undo(song);
  history.undo(song);
  EXPECT_EQ(song.channels[0].patterns[0][1], Step{});
  EXPECT_EQ(song.channels[0].patterns[0][2], Step{});
}

TEST(History, UndoWaitsForTheOpenStrokeToEnd) {
  Song song = threeChannels();
  History history;
  history.begin(song);
  history.setStep(song, 0, 0, 1, {Note, 0});
  EXPECT_FALSE(history.undo(song).done);  // mid-stroke: nothing taken back
  history.end(song);
  EXPECT_TRUE(history.undo(song).done);
}

// An id stands for a point in the history, not for the song's content: undo returns to the earlier
// id, but making the same edit again, or clearing, gives a new one. Code that compares ids can
// therefore see a difference between equal songs.
TEST(History, StateNamesTheSongAlongTheHistory) {
  Song song = threeChannels();
  History history;
  const uint64_t saved = history.state();
  history.setStep(song, 0, 0, 1, {Note, 0});
  const uint64_t one = history.state();
  EXPECT_NE(one, saved);
  history.undo(song);
  EXPECT_EQ(history.state(), saved);
  history.setStep(song, 0, 0, 1, {Note, 0});  // the same edit again is a new state
  EXPECT_NE(history.state(), one);
  history.clear();
  EXPECT_NE(history.state(), saved);
  EXPECT_FALSE(history.canUndo());
}

// Thousands of random changes mixed with undo and redo, against the song's
// bytes after each change.
TEST(History, RandomEditingAgreesWithEveryEarlierSong) {
  std::mt19937 random(20261214);
  Song song = threeChannels();
  Transport transport;
  History history;
  // Pictures before index at are those undo should reach, and pictures after it are those redo
  // should reach. Both kinds of roll below check the history's answer against this list.
  std::vector<std::vector<uint8_t>> states{picture(song, transport)};
  size_t at = 0;  // states[at] is the song now
  for (int round = 0; round < 6000; ++round) {
    const uint32_t roll = random() % 100;
    if (roll < 15) {
      const bool done = history.undo(song).done;
      ASSERT_EQ(done, at > 0 && history.steps() > 0);
      if (done) {
        --at;
        ASSERT_EQ(picture(song, transport), states[at]) << "round " << round;
      }
      continue;
    }
    if (roll < 25) {
      const bool done = history.redo(song).done;
      ASSERT_EQ(done, at + 1 < states.size());
      if (done) {
        ++at;
        ASSERT_EQ(picture(song, transport), states[at]) << "round " << round;
      }
      continue;
    }
    const size_t stepsBefore = history.steps();
    const std::vector<uint8_t> before = picture(song, transport);
    const int32_t channels = song.channelCount();
    // Deletions can leave no channels, and a remainder by zero must be avoided; c then goes
    // unused, because the branches that need it also ask for channels > 0.
    const int32_t c = channels > 0 ? static_cast<int32_t>(random() % channels) : 0;
    const int32_t p = static_cast<int32_t>(random() % (song.lastPattern + 1));
    // With no channels, rolls 25 to 78 fall through to the song head branch and rolls 88 to 93 to
    // the loop flags.
    if (roll < 60 && channels > 0) {
      history.setStep(song, c, p, static_cast<int32_t>(random() % 16),
                      {static_cast<int32_t>(random() % 9), static_cast<int32_t>(random() % 50)});
    } else if (roll < 68 && channels > 0) {
      history.setPattern(song, c, p, randomized(static_cast<uint32_t>(random())));
    } else if (roll < 76 && channels > 0) {
      Channel changed = song.channels[static_cast<size_t>(c)];
      if (random() % 3 == 0)
        changed.toggleMute();
      else
        changed.changeLeft(static_cast<int32_t>(random() % 21) - 10);
      history.setChannelHead(song, c, ChannelHead::of(changed));
    } else if (roll < 79 && channels > 0) {
      // A stroke written in place over a few patterns.
      history.begin(song);
      for (int k = 0; k < 4; ++k) {
        const int32_t pc = static_cast<int32_t>(random() % channels);
        const int32_t pp = static_cast<int32_t>(random() % (song.lastPattern + 1));
        history.touchPattern(song, pc, pp);
        song.channels[static_cast<size_t>(pc)]
            .patterns[static_cast<size_t>(pp)][static_cast<int32_t>(random() % 16)] = {Note, k};
      }
      history.end(song);
    } else if (roll < 82) {
      SongHead head = SongHead::of(song);
      // The draw is cast to a signed type before 1 is taken off, so it moves the end by -1, 0 or
      // +1 instead of wrapping; max keeps at least pattern 0.
      head.lastPattern = std::max(0, head.lastPattern + static_cast<int32_t>(random() % 3) - 1);
      head.bpm = 60 + static_cast<int32_t>(random() % 120);
      head.linesPerBeat = 1 + static_cast<int32_t>(random() % 16);
      history.setSongHead(song, head);
    } else if (roll < 88) {
      history.begin(song);
      int32_t sample = static_cast<int32_t>(random() % song.sampleBank.size());
      if (random() % 2)
        sample = history.appendSample(song, soundOf("./s" + std::to_string(round) + ".wav"));
      history.addChannel(song, sample);
      history.end(song);
    } else if (roll < 94 && channels > 0) {
      history.deleteChannel(song, c);
    } else {
      history.setExternal(song, transport.loopFlags, static_cast<int32_t>(random() % 4));
    }
    const std::vector<uint8_t> after = picture(song, transport);
    // A draw may match what is already there. The list of states then stays as it is, so a later
    // redo is still expected to work: a change of nothing must not drop redoable steps.
    if (after == before) {
      ASSERT_EQ(history.steps(), stepsBefore) << "a change of nothing left a step";
      continue;
    }
    // Forgets the pictures that were ahead, just as a new change drops what could be redone.
    states.resize(at + 1);
    states.push_back(after);
    at = states.size() - 1;
    // Steps the bound dropped are gone from the front.
    const size_t kept = history.steps();
    ASSERT_LE(kept, at);
    // With at = 5 and 4 steps kept, one picture goes from the front and at becomes 4, so index 0
    // is again the oldest song undo can reach.
    states.erase(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(at - kept));
    at = kept;
  }
}

// A big song: every channel's levels changed at once, again and again.
TEST(History, StaysWithinItsBoundOnA512ChannelSong) {
  Song song;
  song.sampleBank.append(soundOf("./samples/kick.wav"));
  song.lastPattern = 63;
  for (int32_t i = 0; i < MAX_CHANNELS; ++i) song.addChannel(0);
  History history;
  // The bound depends on the size of the song but has a floor and a ceiling: this song gets
  // MAX_BYTES, while the three-channel song gets MIN_BYTES.
  const size_t limit = History::limitFor(song.heapBytes());
  ASSERT_EQ(limit, History::MAX_BYTES);
  bool dropped = false;
  for (int round = 0; round < 200; ++round) {
    history.begin(song);
    Pattern filled;
    // Every step carries its round number, so any pattern tells which round wrote it last. The
    // check after the undos relies on this.
    for (Step& s : filled.steps) s = {Note, round};
    for (int32_t c = 0; c < MAX_CHANNELS; ++c) history.setPattern(song, c, round % 64, filled);
    history.end(song);
    ASSERT_LE(history.bytes(), limit);
    // Cleared would mean that one round alone did not fit; only older rounds may be given up here.
    ASSERT_NE(history.lastFit(), History::Fit::Cleared);
    dropped = dropped || history.lastFit() == History::Fit::DroppedOldest;
  }
  EXPECT_TRUE(dropped);
  // The newest steps are the ones kept: undoing them all leaves the song as
  // the last dropped round made it.
  const int32_t kept = static_cast<int32_t>(history.steps());
  for (int32_t i = 0; i < kept; ++i) ASSERT_TRUE(history.undo(song).done);
  EXPECT_FALSE(history.undo(song).done);
  // If 50 steps were kept, rounds 150 to 199 are undone and last is 149, found in pattern 149 % 64
  // = 21.
  const int32_t last = 200 - kept - 1;
  EXPECT_EQ(song.channels[511].patterns[static_cast<size_t>(last % 64)][15], (Step{Note, last}));
}

TEST(History, AChangeTooBigToTakeBackIsMadeAndClearsTheHistory) {
  Song song = threeChannels();
  History history;
  history.setStep(song, 0, 0, 5, {Note, 0});
  ASSERT_EQ(History::limitFor(song.heapBytes()), History::MIN_BYTES);
  // A stroke noting more than the bound: every step of the song, many times.
  history.begin(song);
  // Rounds start at 1 and each writes a new value, so no call is a change of nothing. The open
  // group keeps growing until it passes the bound.
  for (int32_t round = 1; round <= 400; ++round)
    for (int32_t step = 0; step < STEPS_PER_PATTERN; ++step)
      history.setStep(song, 1, 0, step, {Note, round});
  history.end(song);
  EXPECT_EQ(song.channels[1].patterns[0][15], (Step{Note, 400}));  // made all the same
  EXPECT_EQ(history.lastFit(), History::Fit::Cleared);
  EXPECT_FALSE(history.canUndo());
  EXPECT_EQ(history.bytes(), 0u);
  history.setStep(song, 0, 0, 6, {Note, 0});  // and the history goes on from there
  // Takes back only step 6. Step 5 was set before the clearing, so no undo reaches it any more and
  // its note stays.
  EXPECT_TRUE(history.undo(song).done);
  EXPECT_EQ(song.channels[0].patterns[0][5], (Step{Note, 0}));
}

TEST(History, DeletingMostOfABigSongCanBeUndone) {
  Song song = threeChannels();
  song.lastPattern = 999;
  // lastPattern was set directly, so the pattern lists are sized by hand to agree with it: 999 is
  // the last index of 1000.
  for (Channel& c : song.channels) c.patterns.resize(1000);
  const std::vector<uint8_t> before = encodeSong(song);
  History history;
  history.begin(song);
  // Goes from the highest index down, so a deletion does not shift the channels still to go. The
  // single step must hold all three channels, far more than the song that remains, and still be
  // Kept.
  for (int32_t c = 2; c >= 0; --c) history.deleteChannel(song, c);
  history.end(song);
  EXPECT_EQ(history.lastFit(), History::Fit::Kept);
  history.undo(song);
  EXPECT_EQ(encodeSong(song), before);
}

// Whatever fill appends last is the entry the test takes out and puts back.
struct BankCase {
  const char* what;
  std::function<void(SampleBank&)> fill;
};

TEST(SampleBank, TakeLastAndPutBackLeaveTheBankAsItWas) {
  const std::vector<BankCase> cases = {
      {"a sample of its own",
       [](SampleBank& b) {
         b.append(soundOf("a.wav"));
         b.append(soundOf("b.wav"));
       }},
      {"an index sharing an earlier sample",
       [](SampleBank& b) {
         b.append(soundOf("a.wav"));
         b.appendShared(0);
       }},
      {"an index sharing with its own spelling",
       [](SampleBank& b) {
         b.append(soundOf("a.wav"));
         // This index has a path of its own but the sound of index 0, so the entry taken out must
         // carry the path and the link to the shared sample.
         b.appendShared(0, "./a.wav");
       }},
      {"the owner of a sample a later index shares",
       [](SampleBank& b) {
         b.append(soundOf("a.wav"));
         b.append(soundOf("b.wav"));
         // Index 2 is the one taken. Index 1 must keep its path, and both must name the same
         // Sample again once the entry is back.
         b.appendShared(1);
       }},
  };
  for (const BankCase& c : cases) {
    SCOPED_TRACE(c.what);
    SampleBank bank;
    c.fill(bank);
    std::vector<std::string> paths;
    std::vector<const Sample*> sounds;
    for (int32_t i = 0; i < bank.size(); ++i) {
      paths.push_back(bank.path(i));
      // Records addresses, so the final check asks for the very same Sample objects rather than
      // equal ones; indices that share a sample record the same address twice.
      sounds.push_back(&bank[i]);
    }
    BankEntry entry = bank.takeLast();
    ASSERT_EQ(bank.size(), static_cast<int32_t>(paths.size()) - 1);
    for (int32_t i = 0; i < bank.size(); ++i)
      EXPECT_EQ(bank.path(i), paths[static_cast<size_t>(i)]);
    // The entry is moved back in, so it must not be used afterwards.
    bank.putBack(std::move(entry));
    ASSERT_EQ(bank.size(), static_cast<int32_t>(paths.size()));
    for (int32_t i = 0; i < bank.size(); ++i) {
      EXPECT_EQ(bank.path(i), paths[static_cast<size_t>(i)]);
      EXPECT_EQ(&bank[i], sounds[static_cast<size_t>(i)]);
    }
  }
}

}  // namespace
}  // namespace quorvel
