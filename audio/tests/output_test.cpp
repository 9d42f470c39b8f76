#include "audio/output.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/tests/test_support.h"

namespace quorvel {
namespace {

int16_t littleEndianAt(const std::vector<uint8_t>& bytes, size_t value) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(bytes[2 * value] | (bytes[2 * value + 1] << 8)));
}

struct OutputCase {
  const char* name;
  int16_t sampleValue;  // the value each frame starts with (the one the mixer plays)
  int32_t gainLeft, gainRight, softClipping;
  int16_t expectedLeft, expectedRight;
};

class DeviceOutput : public ::testing::TestWithParam<OutputCase> {};

// The device was opened as little-endian: the low byte comes first whatever
// the host's own order (a big-endian host fails here if host order leaks out).
TEST_P(DeviceOutput, WritesLittleEndianFrames) {
  const OutputCase& c = GetParam();
  auto sample =
      testing::makeFrames(std::vector<std::pair<int16_t, int16_t>>(64, {c.sampleValue, 0}));
  Channel channel(0, 0);
  channel.left = c.gainLeft;
  channel.right = c.gainRight;
  VoiceTable voices{};
  voices[0] = Voice{sample.get(), 0, 0, 0};

  alignas(int16_t) uint8_t raw[16 * OUTPUT_FRAME_BYTES + 3];
  std::fill(std::begin(raw), std::end(raw), 0xAB);  // stale bytes from the last buffer
  renderOutput(raw, sizeof raw, voices, &channel, 1, c.softClipping);
  const std::vector<uint8_t> bytes(std::begin(raw), std::end(raw));

  for (size_t frame = 0; frame < 16; ++frame) {
    ASSERT_EQ(littleEndianAt(bytes, 2 * frame), c.expectedLeft) << "frame " << frame;
    ASSERT_EQ(littleEndianAt(bytes, 2 * frame + 1), c.expectedRight) << "frame " << frame;
  }
  // The bytes of a partial frame are silence, not left-overs.
  EXPECT_EQ(bytes[64], 0);
  EXPECT_EQ(bytes[65], 0);
  EXPECT_EQ(bytes[66], 0);
  EXPECT_EQ(voices[0].position, 16 * OUTPUT_FRAME_BYTES);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceOutput,
                         ::testing::Values(
                             // 32767 at gain 254, halved by soft clipping 1: 16255 (0x3F7F), right
                             // muted to -1 (0xFFFF).
                             OutputCase{"HalvedLoudLeft", 32767, 254, 0, 1, 16255, -1},
                             // Values whose two bytes differ.
                             OutputCase{"Negative", -32768, 254, 128, 0, -32513, -16385},
                             OutputCase{"MixedBytes", 0x1234, 254, 254, 0, 0x120E, 0x120E}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                           return info.param.name;
                         });

TEST(DeviceOutput, NoVoicesGiveSilence) {
  VoiceTable voices{};
  std::vector<uint8_t> bytes(1024, 0xAB);
  renderOutput(bytes.data(), static_cast<int32_t>(bytes.size()), voices, nullptr, 0, 0);
  EXPECT_EQ(bytes, std::vector<uint8_t>(1024, 0));
}

}  // namespace
}  // namespace quorvel
