#include "audio/side_voices.h"

#include <algorithm>

namespace quorvel {

namespace {

// Tries to announce a sample that the main thread keeps replacing; after
// that the voice sits out one buffer rather than spin on the audio thread.
constexpr int ANNOUNCE_TRIES = 4;

int32_t valueAt(const uint8_t* data, int64_t position) {
  return static_cast<int16_t>(static_cast<uint16_t>(data[position] | (data[position + 1] << 8)));
}

int16_t saturate(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void SideVoices::start(SideVoiceId voice, const Sample* sample, int32_t level) {
  Voice& v = at(voice);
  v.level.store(std::clamp(level, 0, SIDE_FULL_LEVEL), std::memory_order_relaxed);
  v.wanted.store(sample);
  v.generation.fetch_add(1);
}

void SideVoices::stop(SideVoiceId voice) { start(voice, nullptr); }

bool SideVoices::playing(SideVoiceId voice) const {
  const Voice& v = at(voice);
  return v.wanted.load() != nullptr && v.finished.load() != v.generation.load();
}

void SideVoices::setVolume(int32_t level) {
  volume.store(std::clamp(level, 0, 255), std::memory_order_relaxed);
}

bool SideVoices::released(const Sample* sample) const {
  if (!sample) return true;
  // The main thread stops asking for the sample before it looks whether the
  // audio thread reads it; the audio thread announces what it reads before it
  // checks that it is still asked for. One of the two sees the other, so a
  // sample both find unused is never read again.
  for (const Voice& v : voices)
    if (v.wanted.load() == sample || v.reading.load() == sample) return false;
  return true;
}

void SideVoices::retire(std::unique_ptr<Sample> sample) {
  // Even one already let go waits for freeReleased or handReleased, so that
  // the caller chooses the thread that frees it.
  if (sample) retired.push_back(std::move(sample));
}

bool SideVoices::freeReleased() {
  std::erase_if(retired, [this](const std::unique_ptr<Sample>& s) { return released(s.get()); });
  return !retired.empty();
}

bool SideVoices::handReleased(std::vector<std::unique_ptr<Sample>>& out) {
  for (std::unique_ptr<Sample>& s : retired)
    if (released(s.get())) out.push_back(std::move(s));
  std::erase_if(retired, [](const std::unique_ptr<Sample>& s) { return !s; });
  return !retired.empty();
}

void SideVoices::freeAll() {
  for (Voice& v : voices) {
    v.wanted.store(nullptr);
    v.reading.store(nullptr);
    v.current = nullptr;
    v.done = true;
  }
  retired.clear();
}

void SideVoices::mix(int16_t* frames, int32_t frameCount) {
  const int32_t level = volume.load(std::memory_order_relaxed);
  for (Voice& v : voices) mixVoice(v, frames, frameCount, level);
}

void SideVoices::mixVoice(Voice& v, int16_t* frames, int32_t frameCount, int32_t globalVolume) {
  const uint32_t generation = v.generation.load();
  const Sample* wanted = v.wanted.load();
  bool announced = false;
  for (int i = 0; i < ANNOUNCE_TRIES && !announced; ++i) {
    v.reading.store(wanted);
    const Sample* again = v.wanted.load();
    announced = again == wanted;
    wanted = again;
  }
  if (!announced) {
    v.reading.store(nullptr);
    v.current = nullptr;
    v.done = true;
    return;
  }
  if (wanted != v.current || generation != v.seen) {
    v.current = wanted;
    v.seen = generation;
    v.position = 0;
    v.done = wanted == nullptr;
  }
  if (v.done || !frames || frameCount <= 0) return;

  const Sample& sample = *v.current;
  const uint8_t* data = sample.data.get();
  const int64_t length = data ? sample.length : 0;
  const int32_t gain = globalVolume * v.level.load(std::memory_order_relaxed) / SIDE_FULL_LEVEL;
  // Whole frames only: a trailing part of a frame is not played.
  int64_t position = v.position;
  for (int32_t f = 0; f < frameCount && position + 4 <= length; ++f, position += 4) {
    const int32_t left = (valueAt(data, position) * gain) >> 8;
    const int32_t right = (valueAt(data, position + 2) * gain) >> 8;
    frames[2 * f] = saturate(frames[2 * f] + left);
    frames[2 * f + 1] = saturate(frames[2 * f + 1] + right);
  }
  v.position = position;
  if (position + 4 > length) {
    v.done = true;
    v.finished.store(generation);
  }
}

}  // namespace quorvel
