// Solo reaches the sound through the engine's silenced flags, one byte a
// voice written without the lock, like a level change.
#include "app/solo.h"

namespace quorvel {

namespace {

// Every voice position, also those of channels added later, so a channel
// added while another is soloed is quiet at once.
bool publish(const SoloState& solo, AudioEngine& audio) {
  const bool any = solo.count > 0;
  for (size_t i = 0; i < audio.silenced.size(); ++i) {
    const uint8_t quiet = any && (i >= solo.soloed.size() || solo.soloed[i] == 0);
    __atomic_store_n(&audio.silenced[i], quiet, __ATOMIC_RELAXED);
  }
  return true;
}

}  // namespace

bool toggleSolo(SoloState& solo, AudioEngine& audio, const Song& song, int32_t c) {
  if (!song.hasChannel(c)) return false;
  uint8_t& flag = solo.soloed[static_cast<size_t>(c)];
  flag = flag == 0 ? 1 : 0;
  solo.count += flag != 0 ? 1 : -1;
  return publish(solo, audio);
}

bool clearSolo(SoloState& solo, AudioEngine& audio) {
  if (solo.count == 0) return false;
  solo = SoloState{};
  return publish(solo, audio);
}

bool soloChannelRemoved(SoloState& solo, AudioEngine& audio, int32_t at) {
  if (at < 0 || at >= MAX_CHANNELS || solo.count == 0) return false;
  auto& flags = solo.soloed;
  if (flags[static_cast<size_t>(at)] != 0) --solo.count;
  for (size_t i = static_cast<size_t>(at); i + 1 < flags.size(); ++i) flags[i] = flags[i + 1];
  flags.back() = 0;
  return publish(solo, audio);
}

bool soloed(const SoloState& solo, int32_t c) {
  return c >= 0 && c < MAX_CHANNELS && solo.soloed[static_cast<size_t>(c)] != 0;
}

bool silencedBySolo(const SoloState& solo, int32_t c) { return solo.count > 0 && !soloed(solo, c); }

}  // namespace quorvel
