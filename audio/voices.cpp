/*
 * Turns the kind of a step into a change of one voice. runStepAction drops codes that are no kind
 * and calls the matching function from a table indexed by kind. The actions write to the voice
 * alone and only read the channel, the step and the bank. A voice holds a bare pointer into the
 * bank and does not own its sample, so that sample must outlive the voice's use of it.
 */
#include "audio/voices.h"

#include <array>
#include <limits>

#include "song/step_kind.h"

namespace quorvel {

namespace {

using StepAction = void (*)(Voice&, const Channel&, const Step&, const SampleBank&);

// The channel's sample, or none when its index names no sample of the bank
// (a voice pointed at none simply stays idle).
const Sample* channelSample(const Channel& channel, const SampleBank& bank) {
  return bank.validIndex(channel.sampleIndex) ? &bank[channel.sampleIndex] : nullptr;
}

// Positions are signed 32-bit, so a length of 3000000000 gives 2147483647 here instead of a
// negative number. No sample gives 0.
int32_t sampleEnd(const Sample* sample) {
  if (!sample) return 0;
  constexpr uint32_t MAX = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(sample->length < MAX ? sample->length : MAX);
}

void actionEmpty(Voice&, const Channel&, const Step&, const SampleBank&) {}

void actionNote(Voice& v, const Channel& channel, const Step&, const SampleBank& bank) {
  // A note on a muted channel stops the voice but keeps its flags: position 80 with flags 1/1
  // becomes position 0 with flags 1/1.
  if (channel.volume == 0) {
    v.sample = nullptr;
    v.position = 0;
    return;
  }
  v.sample = channelSample(channel, bank);
  v.position = 0;
  v.direction = 0;
  v.reversed = 0;
}

void actionNoteOff(Voice& v, const Channel&, const Step&, const SampleBank&) {
  v.sample = nullptr;
  v.position = 0;
}

// Decides by reversed alone: a voice with direction 1 and reversed 0 stays backward and only gains
// the flag.
void actionReverse(Voice& v, const Channel&, const Step&, const SampleBank&) {
  if (v.reversed == 0) {
    v.direction = 1;
    v.reversed = 1;
  } else {
    v.direction = 0;
    v.reversed = 0;
  }
}

void actionOffset(Voice& v, const Channel&, const Step& step, const SampleBank&) {
  v.position = step.param;
  v.direction = 0;
  v.reversed = 0;
}

// Does not read the volume, so unlike actionNote it starts a voice on a muted channel too. The
// sample must be set before the position, which is taken from its end.
void actionNoteReverse(Voice& v, const Channel& channel, const Step&, const SampleBank& bank) {
  v.sample = channelSample(channel, bank);
  v.position = sampleEnd(v.sample);
  v.direction = 1;
  v.reversed = 1;
}

void actionNoteOffset(Voice& v, const Channel& channel, const Step& step, const SampleBank& bank) {
  v.sample = channelSample(channel, bank);
  v.position = step.param;
  v.direction = 0;
  v.reversed = 0;
}

// Leaves `reversed` alone on purpose: a later kind 3 then reverses again.
void actionReverseOffset(Voice& v, const Channel&, const Step& step, const SampleBank&) {
  v.position = step.param;
  v.direction = 1;
}

void actionNoteReverseOffset(Voice& v, const Channel& channel, const Step& step,
                             const SampleBank& bank) {
  v.sample = channelSample(channel, bank);
  v.position = step.param;
  v.direction = 1;
  v.reversed = 1;
}

// One action per kind, in the order of the kind table.
constexpr std::array<StepAction, STEP_KIND_COUNT> stepActions = {
    actionEmpty,       actionNote,       actionNoteOff,       actionReverse,           actionOffset,
    actionNoteReverse, actionNoteOffset, actionReverseOffset, actionNoteReverseOffset,
};

}  // namespace

void clearVoices(VoiceTable& voices) {
  for (Voice& v : voices) {
    v.sample = nullptr;
    v.position = 0;
  }
}

void runStepAction(int32_t kind, Voice& voice, const Channel& channel, const Step& step,
                   const SampleBank& bank) {
  if (!isStepKind(kind)) return;  // codes that are no kind do nothing
  // The table's order must match the kind numbers. An entry missing at its end would be a null
  // pointer, not a compile error.
  stepActions[static_cast<size_t>(kind)](voice, channel, step, bank);
}

}  // namespace quorvel
