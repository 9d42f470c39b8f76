/*
 * Turns edits of a song into steps that can be replayed in both directions. Between the outermost
 * begin and end, the setters write records straight into current_, while the touch calls only keep
 * old values, which settle later compares with the song. Closing a step numbers it, throws the
 * redo steps away and trims the oldest undo steps to a bound taken from the song's size. Undo and
 * redo pass a step between undo_ and redo_ and run its records through replay. Records name
 * channels and patterns by index, so they fit the song only when replayed strictly in order.
 */
#include "song/history.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quorvel {

SongHead SongHead::of(const Song& song) { return {song.lastPattern, song.bpm, song.linesPerBeat}; }

namespace {

// Takes 3 to 7 as lastPattern: every channel with fewer than 8 patterns grows to 8. Undoing that
// sets lastPattern back to 3 but leaves the added patterns in place.
void applySongHead(Song& song, const SongHead& head) {
  song.lastPattern = head.lastPattern;
  song.bpm = head.bpm;
  song.linesPerBeat = head.linesPerBeat;
  // Patterns past the last one stay in memory when the song shrinks, as
  // they do when it is shortened by hand, so only growth adds any.
  const size_t needed = static_cast<size_t>(head.lastPattern) + 1;
  for (Channel& c : song.channels)
    if (c.patterns.size() < needed) c.patterns.resize(needed);
}

// Keeps each channel's id equal to its index. Channels before `at` did not move, so they are left
// alone.
void renumberFrom(Song& song, int32_t at) {
  for (size_t i = static_cast<size_t>(at); i < song.channels.size(); ++i)
    song.channels[i].id = static_cast<int32_t>(i);
}

// `at` must be a valid index. The channel is moved out before the erase, which would otherwise
// destroy its patterns.
std::unique_ptr<Channel> takeChannel(Song& song, int32_t at) {
  auto channel = std::make_unique<Channel>(std::move(song.channels[static_cast<size_t>(at)]));
  song.channels.erase(song.channels.begin() + at);
  renumberFrom(song, at);
  return channel;
}

// The pointer must hold a channel. It is emptied afterwards, so a record owns a channel only while
// that channel is out of the song.
void putChannel(Song& song, int32_t at, std::unique_ptr<Channel>& channel) {
  song.channels.insert(song.channels.begin() + at, std::move(*channel));
  channel.reset();
  renumberFrom(song, at);
}

}  // namespace

// For example, 10,000 bytes give 40,000, which is raised to 65,536; 1 MiB gives 4 MiB; 5 MiB would
// give 20 MiB and is cut to 16 MiB.
size_t History::limitFor(size_t songBytes) {
  return std::clamp(songBytes * 4, MIN_BYTES, MAX_BYTES);
}

size_t History::heapOf(const Channel& c) {
  return sizeof(Channel) + c.patterns.size() * sizeof(Pattern);
}

// Only the outermost call starts a fresh Change; nested ones just deepen the count, so their edits
// join the step already open.
void History::begin(const Song&) {
  if (depth_++ > 0) return;
  current_ = Change{};
  current_.before = state_;
  overflowed_ = false;
}

// An end without a begin is ignored. The touched values must be settled before the test for an
// empty step, or edits made in place would be lost. An empty step returns early and so keeps the
// redo steps and the state number.
void History::end(const Song& song) {
  if (depth_ == 0 || --depth_ > 0) return;
  settle(song);
  if (current_.records.empty() && !overflowed_) return;  // nothing changed
  // What the step really holds: its records as allocated, and what they own.
  try {
    // Shrinking may itself need memory. If that fails the records stay as they are, and the count
    // below uses their real capacity either way.
    current_.records.shrink_to_fit();
  } catch (const std::bad_alloc&) {
  }
  current_.bytes += sizeof(Change) + current_.records.capacity() * sizeof(Record);
  // Numbers are never reused: after an edit gives 1 and undo returns to 0, a different edit gives
  // 2, so two different songs don't share a number.
  current_.after = nextState_++;
  state_ = current_.after;
  // The redo steps were recorded against a song that this change has replaced. bytes_ counts both
  // stacks, so their share comes off first.
  for (const Change& c : redo_) bytes_ -= c.bytes;
  redo_.clear();
  // Steps that only note an added channel or sample, or touch outside values, are never measured;
  // the size at closing stands in for them.
  const size_t before = current_.measured ? current_.songBytes : song.heapBytes();
  const size_t limit = limitFor(std::max(before, song.heapBytes()));
  // Older steps cannot be kept when this one is lost, because their records expect the song as it
  // was before it.
  if (overflowed_ || current_.bytes > limit) {
    // The change is made; only the way back is lost.
    undo_.clear();
    bytes_ = 0;
    current_ = Change{};
    lastFit_ = Fit::Cleared;
    return;
  }
  lastFit_ = Fit::Kept;
  bytes_ += current_.bytes;
  undo_.push_back(std::move(current_));
  current_ = Change{};
  // Redo is empty here, so bytes_ covers undo_ alone. With a limit of 100 and steps of 50, 40 and
  // 30, the total of 120 drops the 50 and stops at 70.
  while (bytes_ > limit && undo_.size() > 1) {
    bytes_ -= undo_.front().bytes;
    undo_.pop_front();
    lastFit_ = Fit::DroppedOldest;
  }
}

// `heap` is what the record owns outside itself. Once a step has overflowed, its later records are
// ignored until the next outermost begin, since half a step could not be undone correctly.
void History::record(Record r, size_t heap) {
  if (overflowed_) return;
  try {
    // Checked against the fixed maximum while the step is open, so that it cannot grow without
    // end; the tighter bound for this song is applied in end(). Throwing sends both kinds of
    // failure through the same handler.
    if (current_.bytes + (current_.records.size() + 1) * sizeof(Record) + heap > MAX_BYTES)
      throw std::bad_alloc();
    current_.records.push_back(std::move(r));
    current_.bytes += heap;  // the records themselves are counted when the step closes
  } catch (const std::bad_alloc&) {
    // Too big to take back (or no memory to note it): the edit still goes
    // ahead, and end() clears the history.
    overflowed_ = true;
    current_.records.clear();
    current_.bytes = 0;
  }
}

void History::setStep(Song& song, int32_t channel, int32_t pattern, int32_t step, Step value) {
  if (!song.hasChannel(channel) || step < 0 || step >= STEPS_PER_PATTERN) return;
  Channel& c = song.channels[static_cast<size_t>(channel)];
  if (pattern < 0 || static_cast<size_t>(pattern) >= c.patterns.size()) return;
  Step& target = c.patterns[static_cast<size_t>(pattern)][step];
  if (target == value) return;
  begin(song);
  // The size has to be taken, and the old value recorded, before the assignment below overwrites
  // it.
  measure(song);
  record(StepEdit{channel, pattern, step, target, value}, 0);
  target = value;
  end(song);
}

void History::setPattern(Song& song, int32_t channel, int32_t pattern, const Pattern& value) {
  if (!song.hasChannel(channel)) return;
  Channel& c = song.channels[static_cast<size_t>(channel)];
  if (pattern < 0 || static_cast<size_t>(pattern) >= c.patterns.size()) return;
  Pattern& target = c.patterns[static_cast<size_t>(pattern)];
  if (target == value) return;
  begin(song);
  measure(song);
  // Both patterns aside: a third of what sixteen step records would take.
  try {
    auto both = std::make_unique<std::array<Pattern, 2>>(std::array<Pattern, 2>{target, value});
    record(PatternEdit{channel, pattern, std::move(both)}, sizeof(std::array<Pattern, 2>));
  } catch (const std::bad_alloc&) {
    // The step can no longer be undone, but the new pattern is still written below.
    overflowed_ = true;
  }
  target = value;
  end(song);
}

void History::setChannelHead(Song& song, int32_t channel, const ChannelHead& value) {
  if (!song.hasChannel(channel)) return;
  Channel& c = song.channels[static_cast<size_t>(channel)];
  const ChannelHead before = ChannelHead::of(c);
  if (before == value) return;
  begin(song);
  measure(song);
  record(HeadEdit{channel, before, value}, 0);
  value.applyTo(c);
  end(song);
}

void History::setSongHead(Song& song, const SongHead& value) {
  const SongHead before = SongHead::of(song);
  if (before == value) return;
  begin(song);
  measure(song);
  record(SongEdit{before, value}, 0);
  applySongHead(song, value);
  end(song);
}

void History::setExternal(Song& song, int32_t& target, int32_t value) {
  if (target == value) return;
  begin(song);
  measure(song);
  record(ExternalEdit{{&target, nullptr}, target, value}, 0);
  target = value;
  end(song);
}

// Only the first call in a step counts; by a later one the song may already have changed size.
void History::measure(const Song& song) {
  if (current_.measured) return;
  current_.measured = true;
  current_.songBytes = song.heapBytes();
}

void History::touchPattern(const Song& song, int32_t channel, int32_t pattern) {
  if (depth_ == 0 || overflowed_ || !song.hasChannel(channel)) return;
  measure(song);
  const Channel& c = song.channels[static_cast<size_t>(channel)];
  if (pattern < 0 || static_cast<size_t>(pattern) >= c.patterns.size()) return;
  // The first note wins: a second one would hold a value already changed within this step.
  for (const TouchedPattern& t : touchedPatterns_)
    if (t.channel == channel && t.pattern == pattern) return;
  try {
    touchedPatterns_.push_back({channel, pattern, c.patterns[static_cast<size_t>(pattern)]});
  } catch (const std::bad_alloc&) {
    overflowed_ = true;
  }
}

void History::touchChannel(const Song& song, int32_t channel) {
  if (depth_ == 0 || overflowed_ || !song.hasChannel(channel)) return;
  measure(song);
  for (const TouchedChannel& t : touchedChannels_)
    if (t.channel == channel) return;
  try {
    touchedChannels_.push_back(
        {channel, ChannelHead::of(song.channels[static_cast<size_t>(channel)])});
  } catch (const std::bad_alloc&) {
    overflowed_ = true;
  }
}

void History::touchSong(const Song& song) {
  // Nothing is allocated here, so an overflowed step needs no check; settle clears the flag in any
  // case.
  if (depth_ == 0 || songTouched_) return;
  measure(song);
  songTouched_ = true;
  songBefore_ = SongHead::of(song);
}

void History::touchExternal(int32_t& target) { touch({&target, nullptr}); }

void History::touchExternal(bool& target) { touch({nullptr, &target}); }

// Has no song at hand, so it does not measure. A flag is kept as 0 or 1 in the same field as a
// number.
void History::touch(ExternalRef target) {
  if (depth_ == 0 || overflowed_) return;
  for (const TouchedExternal& t : touchedExternals_)
    if (t.target == target) return;
  try {
    touchedExternals_.push_back({target, target.get()});
  } catch (const std::bad_alloc&) {
    overflowed_ = true;
  }
}

// The noted indexes must still point at the same channels and patterns. Values that ended up as
// they began leave no record, and the lists are emptied so that later touches in the same step
// note afresh.
void History::settle(const Song& song) {
  for (const TouchedPattern& t : touchedPatterns_) {
    const Pattern& now =
        song.channels[static_cast<size_t>(t.channel)].patterns[static_cast<size_t>(t.pattern)];
    if (now == t.before) continue;
    try {
      auto both = std::make_unique<std::array<Pattern, 2>>(std::array<Pattern, 2>{t.before, now});
      record(PatternEdit{t.channel, t.pattern, std::move(both)}, sizeof(std::array<Pattern, 2>));
    } catch (const std::bad_alloc&) {
      overflowed_ = true;
    }
  }
  for (const TouchedChannel& t : touchedChannels_) {
    const ChannelHead now = ChannelHead::of(song.channels[static_cast<size_t>(t.channel)]);
    if (now != t.before) record(HeadEdit{t.channel, t.before, now}, 0);
  }
  if (songTouched_ && SongHead::of(song) != songBefore_)
    record(SongEdit{songBefore_, SongHead::of(song)}, 0);
  for (const TouchedExternal& t : touchedExternals_)
    if (t.target.get() != t.before) record(ExternalEdit{t.target, t.before, t.target.get()}, 0);
  touchedPatterns_.clear();
  touchedChannels_.clear();
  touchedExternals_.clear();
  songTouched_ = false;
}

bool History::addChannel(Song& song, int32_t sampleIndex) {
  if (!song.addChannel(sampleIndex)) return false;
  noteChannelAdded(song);
  return true;
}

// The record starts without a channel, because the song holds it; undo moves it in. Its size is
// charged now, as bytes_ is not adjusted when a step is undone.
void History::noteChannelAdded(const Song& song) {
  if (song.channels.empty()) return;
  begin(song);
  record(ChannelEdit{song.channelCount() - 1, true, nullptr}, heapOf(song.channels.back()));
  end(song);
}

void History::noteSampleAppended(const Song& song) {
  if (song.sampleBank.size() == 0) return;
  const Sample& sample = song.sampleBank[song.sampleBank.size() - 1];
  begin(song);
  record(SampleEdit{}, sizeof(Sample) + sample.length + sample.path.capacity());
  end(song);
}

bool History::deleteChannel(Song& song, int32_t at) {
  // Removing a channel shifts the indexes after it, so touched values become records first. Undo
  // then puts the channel back before it reaches them.
  settle(song);
  if (!song.hasChannel(at)) return false;
  begin(song);
  measure(song);
  // Computed before the channel leaves the song, when the index still refers to it.
  const size_t heap = heapOf(song.channels[static_cast<size_t>(at)]);
  std::unique_ptr<Channel> channel = takeChannel(song, at);
  record(ChannelEdit{at, false, std::move(channel)}, heap);
  end(song);
  return true;
}

int32_t History::appendSample(Song& song, std::unique_ptr<Sample> sample) {
  const int32_t index = song.sampleBank.append(std::move(sample));
  noteSampleAppended(song);
  return index;
}

// Undo walks a step's records backwards with forward false, redo forwards.
void History::replay(Song& song, Record& r, bool forward, Replayed& out) {
  // Returns a reference, so choosing between two whole patterns copies neither.
  const auto pick = [forward](const auto& before, const auto& after) -> const auto& {
    return forward ? after : before;
  };
  if (auto* e = std::get_if<StepEdit>(&r)) {
    song.channels[static_cast<size_t>(e->channel)]
        .patterns[static_cast<size_t>(e->pattern)][e->step] = pick(e->before, e->after);
  } else if (auto* e = std::get_if<PatternEdit>(&r)) {
    song.channels[static_cast<size_t>(e->channel)].patterns[static_cast<size_t>(e->pattern)] =
        pick((*e->beforeAfter)[0], (*e->beforeAfter)[1]);
  } else if (auto* e = std::get_if<HeadEdit>(&r)) {
    pick(e->before, e->after).applyTo(song.channels[static_cast<size_t>(e->channel)]);
  } else if (auto* e = std::get_if<SongEdit>(&r)) {
    applySongHead(song, pick(e->before, e->after));
    out.songHeadChanged = true;
  } else if (auto* e = std::get_if<ExternalEdit>(&r)) {
    e->target.set(pick(e->before, e->after));
  } else if (auto* e = std::get_if<ChannelEdit>(&r)) {
    // The channel is in the song after an insertion and before a removal.
    if (e->inserted != forward)
      e->channel = takeChannel(song, e->at);
    else
      putChannel(song, e->at, e->channel);
    // An undone insertion and a redone removal take the channel out; the other two cases put it
    // back. Either way the channels from that index on get new ids.
    out.channelsMoved = true;
  } else if (auto* e = std::get_if<SampleEdit>(&r)) {
    // Undo takes the bank's last entry, which is the right one only because later appends were
    // undone before it.
    if (forward) {
      song.sampleBank.putBack(std::move(e->entry));
      e->entry = BankEntry{};
    } else {
      e->entry = song.sampleBank.takeLast();
    }
  }
}

// Refused while a step is open. The step changes stacks whole, so bytes_ stays the same, and the
// state number returns to the one before the step.
Replayed History::undo(Song& song) {
  Replayed out;
  if (!canUndo()) return out;
  Change change = std::move(undo_.back());
  undo_.pop_back();
  for (auto r = change.records.rbegin(); r != change.records.rend(); ++r)
    replay(song, *r, false, out);
  state_ = change.before;
  redo_.push_back(std::move(change));
  out.done = true;
  return out;
}

Replayed History::redo(Song& song) {
  Replayed out;
  if (!canRedo()) return out;
  Change change = std::move(redo_.back());
  redo_.pop_back();
  for (Record& r : change.records) replay(song, r, true, out);
  state_ = change.after;
  undo_.push_back(std::move(change));
  out.done = true;
  return out;
}

// Also abandons an open step; its end() then finds a depth of 0 and does nothing. The state gets a
// new number instead of 0, so one remembered from the previous song cannot match.
void History::clear() {
  touchedPatterns_.clear();
  touchedChannels_.clear();
  touchedExternals_.clear();
  songTouched_ = false;
  undo_.clear();
  redo_.clear();
  current_ = Change{};
  depth_ = 0;
  overflowed_ = false;
  bytes_ = 0;
  state_ = nextState_++;
  lastFit_ = Fit::Kept;
}

}  // namespace quorvel
