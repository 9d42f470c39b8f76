// Rendering a song offline: the step actions and the mixer that play it live,
// driven by a sample clock instead of the wall clock. No SDL, no files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "audio/voices.h"
#include "song/song.h"

namespace quorvel {

constexpr int32_t RENDER_RATE = 44100;        // frames per second of the output
constexpr int32_t RENDER_BLOCK_FRAMES = 256;  // the live callback's buffer
constexpr int32_t AUTO_TAIL_SECONDS = 10;     // longest ring-out when none is asked for

struct RenderSettings {
  int32_t loops = 1;                  // whole passes over patterns 0..lastPattern
  std::optional<double> tailSeconds;  // none: until every voice has ended
  int32_t softClipping = 0;
  // Milliseconds per step; none: the song's stepDuration(). Lets a caller lay
  // the step starts wherever it needs them.
  std::optional<int32_t> stepDurationMs;
};

// First frame of step n (counted across patterns and passes) for a step of
// `stepDurationMs` milliseconds: floor(n * stepDurationMs * 44100 / 1000).
int64_t stepStartFrame(int64_t n, int32_t stepDurationMs);

// Frames of a tail of `seconds`, rounded to the nearest frame.
int64_t tailFrames(double seconds);

// Renders `song` block by block into the caller's buffers. The song (its
// channels, steps, gains and sample bank) must outlive the renderer and stay
// unchanged while it runs.
class SongRenderer {
 public:
  SongRenderer(const Song& song, const RenderSettings& settings);

  // Frames from the first step to the end of the last one, all passes.
  int64_t songFrames() const { return songFrames_; }
  // The longest the output can get: the song and the whole tail allowance.
  int64_t maxFrames() const { return songFrames_ + tailLimit_; }
  int64_t framesDone() const { return frame_; }
  // Steps played, all passes: loops x patterns x 16.
  int64_t totalSteps() const { return totalSteps_; }
  bool finished() const { return finished_; }

  // Writes the next frames (left, right interleaved) into `frames`, whole
  // blocks only, and returns how many; 0 once the render is complete.
  // `capacity` must hold at least one block (RENDER_BLOCK_FRAMES).
  int32_t render(int16_t* frames, int32_t capacity);

  // The channels that can sound: one voice each, the first ones of the song.
  int32_t voiceCount() const { return voiceCount_; }
  // As render, but each channel alone into its own buffer (stems[c] for
  // channel c, voiceCount() of them): the mix of each block is made once per
  // channel from the same voices, the others silenced, so that every channel
  // goes through the mixer's soft clipping and saturation as it does in the
  // mix. The stems sum to the mix but for the rounding of those shifts, and
  // where the mix saturates.
  int32_t renderStems(int16_t* const* stems, int32_t capacity);

 private:
  int32_t renderBlocks(int32_t capacity,
                       const std::function<void(int32_t done, int32_t length)>& mix);
  void runDueSteps();
  bool anyVoiceActive() const;

  const Song& song_;
  int32_t softClipping_;
  int32_t stepDurationMs_;
  int32_t patternCount_;
  int32_t voiceCount_;
  int64_t totalSteps_;
  int64_t songFrames_;
  int64_t tailLimit_;
  bool autoTail_;
  int64_t nextStep_ = 0;
  int64_t nextStepFrame_ = 0;
  int64_t frame_ = 0;
  bool finished_ = false;
  VoiceTable voices_{};
  // For renderStems: the voices a block starts from, and which are silenced.
  std::vector<Voice> blockStart_;
  std::vector<uint8_t> silenced_;
  std::vector<int16_t> offsets_;
};

}  // namespace quorvel
