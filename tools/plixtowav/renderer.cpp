#include "tools/plixtowav/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/mixer.h"

namespace quorvel {

namespace {

constexpr int64_t INT64_LIMIT = std::numeric_limits<int64_t>::max();

}  // namespace

int64_t stepStartFrame(int64_t n, int32_t stepDurationMs) {
  if (n <= 0 || stepDurationMs <= 0) return 0;
  // Without a 128-bit type, which 32-bit processors lack: with
  // n = 1000 q + r the frame is q * perStep + r * perStep / 1000, exactly, and
  // only the first product and the sum can leave 64 bits (perStep is below
  // 2^47, r * perStep below 2^57).
  const int64_t perStep = int64_t{stepDurationMs} * RENDER_RATE;
  int64_t whole = 0;
  int64_t frame = 0;
  if (__builtin_mul_overflow(n / 1000, perStep, &whole) ||
      __builtin_add_overflow(whole, n % 1000 * perStep / 1000, &frame))
    return INT64_LIMIT;
  return frame;
}

int64_t tailFrames(double seconds) {
  if (!(seconds > 0)) return 0;
  // Far beyond any length a WAV file can hold, and still within 64 bits.
  constexpr double MAX_SECONDS = 1e12;
  return std::llround(std::min(seconds, MAX_SECONDS) * RENDER_RATE);
}

SongRenderer::SongRenderer(const Song& song, const RenderSettings& settings)
    : song_(song),
      softClipping_(settings.softClipping),
      stepDurationMs_(settings.stepDurationMs.value_or(song.stepDuration())),
      patternCount_(std::max(song.lastPattern, 0) + 1),
      voiceCount_(std::min(song.channelCount(), VOICE_COUNT)),
      totalSteps_(static_cast<int64_t>(std::max(settings.loops, 0)) * patternCount_ *
                  STEPS_PER_PATTERN),
      songFrames_(stepStartFrame(totalSteps_, stepDurationMs_)),
      tailLimit_(tailFrames(settings.tailSeconds.value_or(AUTO_TAIL_SECONDS))),
      autoTail_(!settings.tailSeconds) {
  tailLimit_ = std::min(tailLimit_, INT64_LIMIT - songFrames_);
}

// Every step that starts at the current frame, in order; with a step
// duration of 0 that is all of them at once, as a live clock firing on every
// pass would run them before the next buffer.
void SongRenderer::runDueSteps() {
  while (nextStep_ < totalSteps_ && nextStepFrame_ <= frame_) {
    const int32_t pattern = static_cast<int32_t>((nextStep_ / STEPS_PER_PATTERN) % patternCount_);
    const int32_t step = static_cast<int32_t>(nextStep_ % STEPS_PER_PATTERN);
    for (const Channel& channel : song_.channels) {
      // A channel without a voice or without this pattern plays nothing, as
      // on the live clock.
      if (channel.id < 0 || channel.id >= VOICE_COUNT ||
          static_cast<size_t>(pattern) >= channel.patterns.size()) {
        continue;
      }
      const Step& s = channel.patterns[static_cast<size_t>(pattern)][step];
      runStepAction(s.kind, voices_[static_cast<size_t>(channel.id)], channel, s, song_.sampleBank);
    }
    ++nextStep_;
    nextStepFrame_ = stepStartFrame(nextStep_, stepDurationMs_);
  }
}

bool SongRenderer::anyVoiceActive() const {
  for (int32_t i = 0; i < voiceCount_; ++i) {
    if (voices_[static_cast<size_t>(i)].sample) return true;
  }
  return false;
}

int32_t SongRenderer::render(int16_t* frames, int32_t capacity) {
  return renderBlocks(capacity, [&](int32_t done, int32_t length) {
    int16_t* out = frames + 2 * static_cast<size_t>(done);
    std::memset(out, 0, static_cast<size_t>(length) * 2 * sizeof(int16_t));
    mixVoices(out, length, voices_, song_.channels.data(), voiceCount_, softClipping_);
  });
}

int32_t SongRenderer::renderStems(int16_t* const* stems, int32_t capacity) {
  silenced_.assign(static_cast<size_t>(voiceCount_), 1);
  const auto used = static_cast<std::ptrdiff_t>(voiceCount_);
  return renderBlocks(capacity, [&](int32_t done, int32_t length) {
    const size_t values = 2 * static_cast<size_t>(length);
    offsets_.resize(values);
    blockStart_.assign(voices_.begin(), voices_.begin() + used);
    for (int32_t c = 0; c < voiceCount_; ++c) {
      // The mixer adds -1 for every voice that plays, even silenced, and
      // shifts the sum after every voice when soft clipping is on. The
      // channel mixed with the others silenced keeps the shifts its sound
      // has in the mix; what the others' -1s make of it alone (the same mix
      // without this channel's voice) is taken away again, so that the
      // stems add up to the mix.
      std::copy(blockStart_.begin(), blockStart_.end(), voices_.begin());
      voices_[static_cast<size_t>(c)].sample = nullptr;
      std::fill(offsets_.begin(), offsets_.end(), 0);
      mixVoices(offsets_.data(), length, voices_, song_.channels.data(), voiceCount_, softClipping_,
                silenced_.data());
      // Last, so that the voices move on as the mix moves them.
      std::copy(blockStart_.begin(), blockStart_.end(), voices_.begin());
      int16_t* out = stems[c] + 2 * static_cast<size_t>(done);
      std::memset(out, 0, values * sizeof(int16_t));
      silenced_[static_cast<size_t>(c)] = 0;
      mixVoices(out, length, voices_, song_.channels.data(), voiceCount_, softClipping_,
                silenced_.data());
      silenced_[static_cast<size_t>(c)] = 1;
      for (size_t v = 0; v < values; ++v)
        out[v] = static_cast<int16_t>(std::clamp(out[v] - offsets_[v], -32768, 32767));
    }
  });
}

int32_t SongRenderer::renderBlocks(int32_t capacity,
                                   const std::function<void(int32_t, int32_t)>& mix) {
  int32_t done = 0;
  const int64_t end = songFrames_ + tailLimit_;
  while (!finished_) {
    runDueSteps();
    if (frame_ >= end || (autoTail_ && frame_ >= songFrames_ && !anyVoiceActive())) {
      finished_ = true;
      break;
    }
    // Blocks keep to the live callback's 256-frame grid and are cut short at
    // a step start, so that every step is heard from its own frame on, and at
    // the end of the last step (where a next pass would start), so that a
    // song that rings out in time is exactly its own length.
    int64_t blockEnd = (frame_ / RENDER_BLOCK_FRAMES + 1) * RENDER_BLOCK_FRAMES;
    if (frame_ < songFrames_) blockEnd = std::min(blockEnd, nextStepFrame_);
    blockEnd = std::min(blockEnd, end);
    const int32_t length = static_cast<int32_t>(blockEnd - frame_);
    // A block is never split: the end-of-voice test belongs after its last frame.
    if (length > capacity - done) break;
    mix(done, length);
    frame_ = blockEnd;
    done += length;
  }
  return done;
}

}  // namespace quorvel
