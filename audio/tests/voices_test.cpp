/*
 * Checks the step actions and the clearing of voices by the fields they leave behind. Each table
 * case sets up a voice and a channel, runs its steps through runStepAction on that one voice, and
 * compares all four fields with the expected ones. Samples are compared by address, against
 * pointers into a bank that the test builds for itself. A second test fills a whole voice table
 * with varied values, clears it and checks which fields survive.
 */
#include "audio/voices.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "audio/tests/test_support.h"

namespace quorvel {
namespace {

// Which sample a voice points at, by name, so the table reads plainly.
enum Target { NONE, S, OTHER };

struct VoiceState {
  Target sample;
  int32_t position;
  int32_t direction;
  int32_t reversed;
};

struct ActionStep {
  int32_t kind;
  int32_t param;
};

// The steps of a case share one voice, so a later step sees what an earlier one left. In {1, 0},
// {7, 400}, {3, 0} kind 7 sets direction to 1 but not reversed, so kind 3 finds reversed at 0 and
// ends with both at 1.
struct ActionCase {
  const char* name;
  VoiceState before;
  int32_t volume;
  int32_t sampleIndex;  // the channel's; 0 is S, 1 is OTHER, others name nothing
  std::vector<ActionStep> steps;
  VoiceState after;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

// In bytes, as voice positions are. A frame takes 4 bytes, so the test builds 4000 / 4 = 1000
// frames, and a backward note without an offset must start at 4000.
constexpr uint32_t S_LENGTH = 4000;

const ActionCase actionCases[] = {
    {"note_starts_forward", {OTHER, 80, 1, 1}, 254, 0, {{1, 0}}, {S, 0, 0, 0}},
    {"note_on_muted_channel_stops", {S, 80, 1, 1}, 0, 0, {{1, 0}}, {NONE, 0, 1, 1}},
    {"note_reverse_on_muted_channel_starts", {NONE, 0, 0, 0}, 0, 0, {{5, 0}}, {S, S_LENGTH, 1, 1}},
    {"note_off", {S, 80, 1, 1}, 254, 0, {{2, 0}}, {NONE, 0, 1, 1}},
    {"reverse_twice_restores", {S, 80, 0, 0}, 254, 0, {{3, 0}, {3, 0}}, {S, 80, 0, 0}},
    {"reverse_once", {S, 80, 0, 0}, 254, 0, {{3, 0}}, {S, 80, 1, 1}},
    {"reverse_on_idle_voice_then_offset_stays_idle",
     {NONE, 0, 0, 0},
     254,
     0,
     {{3, 0}, {4, 400}},
     {NONE, 400, 0, 0}},
    {"note_then_reverse_offset_then_reverse_keeps_backward",
     {NONE, 0, 0, 0},
     254,
     0,
     {{1, 0}, {7, 400}, {3, 0}},
     {S, 400, 1, 1}},
    {"reverse_offset_keeps_reversed", {S, 8, 0, 1}, 254, 0, {{7, 402}}, {S, 402, 1, 1}},
    {"offset_keeps_sample", {OTHER, 8, 1, 1}, 254, 0, {{4, 402}}, {OTHER, 402, 0, 0}},
    {"note_offset", {NONE, 0, 1, 1}, 254, 0, {{6, 1000}}, {S, 1000, 0, 0}},
    {"note_reverse_offset", {NONE, 0, 0, 0}, 254, 0, {{8, 1000}}, {S, 1000, 1, 1}},
    {"offset_takes_any_param", {S, 8, 0, 0}, 254, 0, {{4, -7}}, {S, -7, 0, 0}},
    {"note_offset_takes_huge_param", {NONE, 0, 0, 0}, 254, 0, {{6, INT_MAX}}, {S, INT_MAX, 0, 0}},
    {"kind_12_does_nothing", {S, 80, 1, 0}, 254, 0, {{12, 5}}, {S, 80, 1, 0}},
    {"kinds_9_to_15_and_outside_do_nothing",
     {OTHER, 80, 1, 0},
     254,
     0,
     {{9, 1},
      {10, 1},
      {11, 1},
      {13, 1},
      {14, 1},
      {15, 1},
      {16, 1},
      {-1, 1},
      {INT_MIN, 1},
      {INT_MAX, 1}},
     {OTHER, 80, 1, 0}},
    {"empty_does_nothing", {OTHER, 80, 1, 0}, 254, 0, {{0, 4}}, {OTHER, 80, 1, 0}},
    {"other_sample_index", {NONE, 0, 0, 0}, 254, 1, {{1, 0}}, {OTHER, 0, 0, 0}},
    // A sample index that names nothing (a damaged song) leaves the voice idle.
    {"note_with_bad_sample_index", {S, 80, 0, 0}, 254, 7, {{1, 0}}, {NONE, 0, 0, 0}},
    {"note_reverse_with_bad_sample_index", {S, 80, 0, 0}, 254, -1, {{5, 0}}, {NONE, 0, 1, 1}},
};

class StepActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(StepActions, SetTheVoice) {
  const ActionCase& c = GetParam();
  SampleBank bank;
  bank.append(testing::makeFrames(std::vector<std::pair<int16_t, int16_t>>(S_LENGTH / 4)));
  bank.append(testing::makeFrames({{1, 1}}));
  // Indexed by Target, so the order must follow the enum: NONE is 0 and gives null, S is 1 and
  // gives bank[0]. Both samples have to be in the bank before their addresses are taken.
  const Sample* targets[] = {nullptr, &bank[0], &bank[1]};

  Channel channel(c.sampleIndex, 0);
  channel.volume = c.volume;
  Voice voice{targets[c.before.sample], c.before.position, c.before.direction, c.before.reversed};
  for (const ActionStep& s : c.steps) {
    runStepAction(s.kind, voice, channel, Step{s.kind, s.param}, bank);
  }
  EXPECT_EQ(voice.sample, targets[c.after.sample]);
  EXPECT_EQ(voice.position, c.after.position);
  EXPECT_EQ(voice.direction, c.after.direction);
  EXPECT_EQ(voice.reversed, c.after.reversed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StepActions, ::testing::ValuesIn(actionCases),
                         [](const ::testing::TestParamInfo<ActionCase>& info) {
                           // googletest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return info.param.name;
                         });

TEST(ClearVoices, IdlesEveryVoiceAndKeepsTheFlags) {
  Sample sample;
  VoiceTable voices{};
  for (int32_t i = 0; i < VOICE_COUNT; ++i) {
    // The position is at least 2 for every i, so a voice that the clearing skipped would show. The
    // flags run through all four pairs: i = 0 to 3 gives 0/0, 1/0, 0/1 and 1/1.
    voices[static_cast<size_t>(i)] = Voice{&sample, i * 4 + 2, i % 2, (i / 2) % 2};
  }
  clearVoices(voices);
  for (int32_t i = 0; i < VOICE_COUNT; ++i) {
    const Voice& v = voices[static_cast<size_t>(i)];
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.position, 0);
    EXPECT_EQ(v.direction, i % 2);
    EXPECT_EQ(v.reversed, (i / 2) % 2);
  }
}

}  // namespace
}  // namespace quorvel
