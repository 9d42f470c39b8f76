// Where each step starts, in frames, up to lengths that no longer fit in 64
// bits: the same figures on processors with and without 128-bit arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tools/plixtowav/renderer.h"

namespace quorvel {
namespace {

constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int32_t LONGEST_STEP = std::numeric_limits<int32_t>::max();

TEST(StepStartFrame, IsTheFloorOfTheExactProductOrTheLargestFrame) {
  struct Case {
    int64_t n;
    int32_t stepMs;
    int64_t frame;
  };
  const Case cases[] = {
      {0, 125, 0},
      {-5, 125, 0},
      {5, 0, 0},
      {1, 125, 5512},        // 5512.5
      {1001, 125, 5518012},  // the thousands and the rest of n both count
      {999, LONGEST_STEP, 94609324803867},
      {209146758205323714, 1, 9223372036854775787},  // the last that fits
      {209146758205323715, 1, MAX},
      {MAX / 1000, LONGEST_STEP, MAX},
      {MAX, LONGEST_STEP, MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepStartFrame(c.n, c.stepMs), c.frame) << c.n << " steps of " << c.stepMs << " ms";
  }
}

}  // namespace
}  // namespace quorvel
