// Voices outside the song's channels: sounds the player hears that are not
// part of the song (a sample heard before it becomes a channel, a click on
// the beat). The main thread starts and stops them; the audio callback adds
// them after the song's voices, at the global volume. Nothing here locks or
// allocates on the audio thread: each voice is handed over through atomic
// words, and a sample is freed on the main thread once the audio thread has
// let it go. No SDL.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "song/song.h"

namespace quorvel {

constexpr int32_t SIDE_VOICE_COUNT = 4;

// Who plays on which voice: one sound each, a new start replaces the old.
enum class SideVoiceId : int32_t {
  Preview = 0,    // the sample browser's preview
  Metronome = 1,  // the click on the beat
};

// A voice's own level on top of the global volume: 256 is the sample as it is.
constexpr int32_t SIDE_FULL_LEVEL = 256;

class SideVoices {
 public:
  SideVoices() = default;
  SideVoices(const SideVoices&) = delete;
  SideVoices& operator=(const SideVoices&) = delete;

  // ---- main thread ----
  // Plays `sample` once from its start on `voice`, in place of whatever that
  // voice played (also the same sample again). The sample must stay alive
  // until released() says the audio thread has let it go.
  void start(SideVoiceId voice, const Sample* sample, int32_t level = SIDE_FULL_LEVEL);
  void stop(SideVoiceId voice);
  // Started and not yet run to its end (nor stopped).
  bool playing(SideVoiceId voice) const;
  // The global volume, 0..255: every side voice is scaled by it.
  void setVolume(int32_t volume);
  // No voice will read `sample` again: none is asked to play it, and the
  // audio thread has stopped reading it.
  bool released(const Sample* sample) const;
  // Takes `sample` over to be freed once released (a sample started with
  // start() that the caller no longer wants).
  void retire(std::unique_ptr<Sample> sample);
  // Frees the retired samples the audio thread has let go; true when any
  // are still waiting.
  bool freeReleased();
  // The same, but the samples are moved to the end of `out` for another
  // thread to free (their pages take a while to give back).
  bool handReleased(std::vector<std::unique_ptr<Sample>>& out);
  // Retired samples wait to be let go or freed.
  bool retiring() const { return !retired.empty(); }
  // Every voice stopped and every retired sample freed: only once nothing
  // runs the audio thread any more (the device is closed).
  void freeAll();

  // ---- audio thread ----
  // Adds every playing voice into `frames` (frameCount interleaved stereo
  // frames, host order), each value scaled by the volume and the voice's
  // level and saturated. The sample's left and right values go to the left
  // and right output.
  void mix(int16_t* frames, int32_t frameCount);

 private:
  struct Voice {
    // Written by the main thread.
    std::atomic<const Sample*> wanted{nullptr};
    std::atomic<int32_t> level{SIDE_FULL_LEVEL};
    std::atomic<uint32_t> generation{0};
    // Written by the audio thread: the sample it may be reading, and the
    // generation that ran to its end.
    std::atomic<const Sample*> reading{nullptr};
    std::atomic<uint32_t> finished{0};
    // The audio thread's own.
    const Sample* current = nullptr;
    uint32_t seen = 0;
    int64_t position = 0;
    bool done = true;
  };

  Voice& at(SideVoiceId voice) { return voices[static_cast<size_t>(voice)]; }
  const Voice& at(SideVoiceId voice) const { return voices[static_cast<size_t>(voice)]; }
  void mixVoice(Voice& v, int16_t* frames, int32_t frameCount, int32_t volume);

  std::array<Voice, SIDE_VOICE_COUNT> voices{};
  std::atomic<int32_t> volume{128};
  std::vector<std::unique_ptr<Sample>> retired;  // main thread only
};

}  // namespace quorvel
