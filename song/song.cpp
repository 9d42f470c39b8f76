/*
 * Keeps a song's channels, patterns and sample bank consistent while they are edited. A channel's
 * left and right add up to its volume, and the level changes here go through relaxed atomic stores
 * because a playing channel is read meanwhile. In the bank, slots_ maps an index to an entry of
 * samples_, so several indexes can share one sample, while spellings_ holds path text that differs
 * from the sample's own. Song methods keep channel ids equal to their positions and pattern lists
 * long enough for lastPattern.
 */
#include "song/song.h"

#include <algorithm>

namespace quorvel {

Channel::Channel(int32_t sampleIndex_, int32_t lastPattern)
    : ChannelHead{.sampleIndex = sampleIndex_} {
  // lastPattern is an inclusive index, hence the + 1: 3 gives four patterns, and a negative value
  // still gives one.
  patterns.resize(static_cast<size_t>(std::max(lastPattern, 0)) + 1);
}

namespace {
// The audio thread reads the live levels of a playing channel while the main
// thread changes them without the audio lock: each is one atomic store (and
// one atomic load in the mixer). No ordering between them is needed; the
// mixer takes whatever pair it sees for one buffer.
void setLevel(int32_t& level, int32_t value) { __atomic_store_n(&level, value, __ATOMIC_RELAXED); }
}  // namespace

// The levels are saved before they are zeroed. A second call in a row would save the zeros, which
// is why toggleMute tests muted first.
void Channel::mute() {
  savedLeft = left;
  savedRight = right;
  muted = 1;
  setLevel(volume, 0);
  setLevel(left, 0);
  setLevel(right, 0);
}

void Channel::unmute() {
  muted = 0;
  setLevel(left, savedLeft);
  setLevel(right, savedRight);
  setLevel(volume, savedLeft + savedRight);
}

void Channel::toggleMute() {
  if (muted == 0)
    mute();
  else
    unmute();
}

namespace {
int32_t clampLevel(int32_t v) { return std::clamp(v, 0, MAX_LEVEL); }
}  // namespace

// Each side is clamped on its own, so the balance can shift: left 5 and right 20 with delta -10
// become 0 and 10. A sum above MAX_LEVEL changes nothing.
bool Channel::changeVolume(int32_t delta) {
  const int32_t newLeft = clampLevel(left + delta);
  const int32_t newRight = clampLevel(right + delta);
  if (newLeft + newRight > MAX_LEVEL) return false;
  setLevel(left, newLeft);
  setLevel(right, newRight);
  setLevel(volume, newLeft + newRight);
  return true;
}

// Volume stays fixed and the right side takes the rest: at volume 50, left 30 raised by 10 gives
// 40 and 10.
bool Channel::changeLeft(int32_t delta) {
  const int32_t newLeft = left + delta;
  if (newLeft < 0 || newLeft > MAX_LEVEL || newLeft > volume) return false;
  setLevel(left, newLeft);
  setLevel(right, volume - newLeft);
  return true;
}

bool Channel::changeRight(int32_t delta) {
  const int32_t newRight = right + delta;
  if (newRight < 0 || newRight > MAX_LEVEL || newRight > volume) return false;
  setLevel(right, newRight);
  setLevel(left, volume - newRight);
  return true;
}

// Members are initialised in declaration order, so name must be declared before path: path_ is
// moved from afterwards.
Sample::Sample(std::string path_) : name(nameFromPath(path_)), path(std::move(path_)) {}

void Sample::free() {
  data.reset();
  length = 0;
}

// Cuts the last four characters whatever they are, then keeps at most five:
// "./samples/kickdrum.wav" gives "kickd". A base shorter than four characters stays whole.
std::string Sample::nameFromPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() >= 4) base.resize(base.size() - 4);
  if (base.size() > 5) base.resize(5);
  return base;
}

int32_t SampleBank::findByPath(const std::string& path) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (this->path(static_cast<int32_t>(i)) == path) return static_cast<int32_t>(i);
  return -1;
}

int32_t SampleBank::append(std::unique_ptr<Sample> sample) {
  samples_.push_back(std::move(sample));
  try {
    slots_.push_back(static_cast<uint32_t>(samples_.size() - 1));
  } catch (...) {
    samples_.pop_back();  // a failed allocation leaves the bank as it was
    throw;
  }
  return size() - 1;
}

int32_t SampleBank::appendShared(int32_t index, const std::string& spelling) {
  const uint32_t slot = slots_[static_cast<size_t>(index)];
  const bool ownText = !spelling.empty() && spelling != samples_[slot]->path;
  // size() is still the index the new slot is about to get, so the spelling is keyed by it before
  // the push.
  if (ownText) spellings_.emplace(size(), spelling);
  try {
    slots_.push_back(slot);
  } catch (...) {
    if (ownText) spellings_.erase(size());
    throw;
  }
  return size() - 1;
}

// With slots_ {0, 1, 0} the last index shares sample 0 with index 0, so only sharedWith is
// recorded; with {0, 1} sample 1 itself moves into the entry.
BankEntry SampleBank::takeLast() {
  BankEntry entry;
  if (slots_.empty()) return entry;
  const int32_t last = size() - 1;
  const uint32_t slot = slots_.back();
  const auto own = spellings_.find(last);
  if (own != spellings_.end()) {
    entry.spelling = std::move(own->second);
    spellings_.erase(own);
  }
  // Indexes only ever point back at samples added before them, so the last
  // sample belongs to the last index alone when no earlier index names it.
  int32_t first = last;
  for (int32_t i = 0; i < last; ++i)
    if (slots_[static_cast<size_t>(i)] == slot) {
      first = i;
      break;
    }
  if (first == last) {
    entry.sample = std::move(samples_.back());
    samples_.pop_back();
  } else {
    entry.sharedWith = first;
  }
  slots_.pop_back();
  entry.valid = true;
  return entry;
}

// Undoes takeLast. Entries must return in the reverse order of their taking, since sharedWith and
// the spelling's key rely on the earlier indexes being in place.
void SampleBank::putBack(BankEntry entry) {
  if (!entry.valid) return;
  if (entry.sample)
    append(std::move(entry.sample));
  else
    appendShared(entry.sharedWith);
  if (!entry.spelling.empty()) spellings_[size() - 1] = std::move(entry.spelling);
}

const std::string& SampleBank::path(int32_t i) const {
  if (!spellings_.empty()) {
    const auto own = spellings_.find(i);
    if (own != spellings_.end()) return own->second;
  }
  return (*this)[i].path;
}

void SampleBank::clear() {
  spellings_.clear();
  slots_.clear();
  samples_.clear();
}

size_t SampleBank::heapBytes() const {
  size_t bytes = samples_.capacity() * sizeof(samples_[0]) + slots_.capacity() * sizeof(slots_[0]);
  // Walks samples_ rather than slots_, so a shared sample counts once.
  for (const std::unique_ptr<Sample>& s : samples_)
    bytes += sizeof(Sample) + s->length + s->path.capacity() + s->name.capacity();
  for (const auto& [index, text] : spellings_) bytes += sizeof(index) + 32 + text.capacity();
  return bytes;
}

size_t Song::heapBytes() const {
  size_t bytes = channels.capacity() * sizeof(Channel) + sampleBank.heapBytes();
  for (const Channel& c : channels) bytes += c.patterns.capacity() * sizeof(Pattern);
  return bytes;
}

int32_t Song::stepDuration() const {
  if (bpm <= 0) return 0;
  // Milliseconds per beat, then a quarter of that, both rounded down: 130 bpm gives 461, then 115.
  return (60000 / bpm) >> 2;
}

bool Song::addChannel(int32_t sampleIndex) {
  if (static_cast<int32_t>(channels.size()) >= MAX_CHANNELS) return false;
  channels.emplace_back(sampleIndex, lastPattern);
  channels.back().id = static_cast<int32_t>(channels.size()) - 1;
  return true;
}

bool Song::deleteChannel(int32_t d) {
  if (d < 0 || d >= static_cast<int32_t>(channels.size())) return false;
  for (size_t i = static_cast<size_t>(d) + 1; i < channels.size(); ++i) channels[i].id -= 1;
  channels.erase(channels.begin() + d);
  return true;
}

bool Song::growLastPattern() {
  if (lastPattern >= MAX_LAST_PATTERN) return false;
  lastPattern += 1;
  for (Channel& c : channels) {
    // A channel that kept patterns from before a shrink is already long enough and gets its old
    // contents back; only one ending just short of the new last pattern grows.
    if (static_cast<int32_t>(c.patterns.size()) == lastPattern) {
      // Grow by a sixteenth at a time so that a long song built pattern by
      // pattern wastes little memory, yet growth stays amortised.
      if (c.patterns.size() == c.patterns.capacity())
        c.patterns.reserve(c.patterns.size() + std::max<size_t>(16, c.patterns.size() / 16));
      c.patterns.emplace_back();
    }
  }
  return true;
}

// Only the bound moves; the channels keep their patterns.
bool Song::shrinkLastPattern() {
  if (lastPattern <= 0) return false;
  lastPattern -= 1;
  return true;
}

void Song::resetForNewSong() {
  bpm = 120;
  linesPerBeat = 4;
  sampleBank.clear();
  channels.clear();
  lastPattern = 0;
}

}  // namespace quorvel
