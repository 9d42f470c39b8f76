// Voices and the step actions: what a due step does to its channel's voice.
// No SDL here; the step clock calls these with the audio lock held.
#pragma once

#include <array>
#include <cstdint>

#include "song/song.h"

namespace quorvel {

// One voice per channel: a channel's id is its voice's index.
constexpr int32_t VOICE_COUNT = 512;
static_assert(VOICE_COUNT >= MAX_CHANNELS, "every channel needs a voice of its own");

struct Voice {
  const Sample* sample = nullptr;  // none: idle
  int32_t position = 0;            // byte offset of the next value to read
  int32_t direction = 0;           // 0 forward, 1 backward
  int32_t reversed = 0;            // the state kind 3 toggles
};

using VoiceTable = std::array<Voice, VOICE_COUNT>;

// Every voice idle at position 0; direction and reversed are kept.
void clearVoices(VoiceTable& voices);

// Runs the action of `kind` for one channel: `voice` is the channel's voice,
// `step` the step that fell due. Codes that are no kind do nothing.
void runStepAction(int32_t kind, Voice& voice, const Channel& channel, const Step& step,
                   const SampleBank& bank);

}  // namespace quorvel
