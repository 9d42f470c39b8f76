#include "audio/preview_decoder.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <optional>
#include <string>

#include "audio/tests/sdl_support.h"
#include "testing/files.h"
#include "testing/limits.h"

namespace quorvel {
namespace {

using testing::deviceFormat;

enum class File { Tone, Missing, Huge };

struct DecodeCase {
  const char* name;
  File file;
  uint32_t length;    // of the sample handed over; 0: none
  const char* error;  // the status line's words, when none (a missing file's name them)
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

class PreviewDecoding : public ::testing::TestWithParam<DecodeCase> {};

// The decoder's thread hands over the sample whole, or the words the status
// line shows, as read on that thread. The huge file (2 GiB of 8-bit mono at
// 4 MHz, sparse) is decoded under an address space cap: refused from its
// header, not read.
TEST_P(PreviewDecoding, HandsOverTheSampleOrWhyNot) {
  const DecodeCase& c = GetParam();
  if (c.file == File::Huge) {
    if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  }
  const testing::ScratchDir scratch;
  const std::string path = scratch / "a.wav";
  if (c.file == File::Tone)
    testing::writeWav(path, 2, 44100, 16, testing::stereoBytes(testing::Frames(100, {1, 2})));
  if (c.file == File::Huge) testing::writeSparseWav(path, 1, 4000000, 8, 2u << 30);
  PreviewDecoder decoder;
  PreviewDecoder::Result r;
  {
    // Room for the decoder's thread (its stack) and the loader's small reads.
    std::optional<testing::AddressSpaceCap> cap;
    if (c.file == File::Huge) {
      cap.emplace(96u << 20);
      ASSERT_TRUE(cap->ok());
    }
    decoder.request(path, deviceFormat());
    decoder.waitIdle();
    // The finished decode wakes the loop until it is taken.
    EXPECT_TRUE(readable(decoder.wakeDescriptor()));
    ASSERT_TRUE(decoder.take(r));
    EXPECT_FALSE(readable(decoder.wakeDescriptor()));
  }
  EXPECT_FALSE(decoder.busy());
  EXPECT_EQ(r.path, path);
  if (c.length > 0) {
    ASSERT_TRUE(r.sample);
    EXPECT_EQ(r.sample->length, c.length);
    EXPECT_EQ(r.error, "");
  } else {
    EXPECT_FALSE(r.sample);
    EXPECT_EQ(r.error, c.file == File::Missing ? "Couldn't open " + path : c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewDecoding,
    ::testing::Values(DecodeCase{"tone", File::Tone, 400, nullptr},
                      DecodeCase{"missing", File::Missing, 0, nullptr},
                      DecodeCase{"huge", File::Huge, 0, "Internal audio conversion failed."}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// After stop no request starts the thread again: shutdown leaves no decode.
TEST(PreviewDecoder, IgnoresRequestsAfterStop) {
  PreviewDecoder decoder;
  decoder.stop();
  decoder.request("a.wav", deviceFormat());
  EXPECT_FALSE(decoder.busy());
}

// The samples the preview voices let go are taken from the side voices to
// be freed by the decoder (the sanitizer build sees any it loses), and by
// the caller once the decoder has stopped.
TEST(PreviewDecoder, TakesTheReleasedSamplesToFree) {
  PreviewDecoder decoder;
  SideVoices side;
  for (bool stopped : {false, true}) {
    if (stopped) decoder.stop();
    auto sample = std::make_unique<Sample>();
    sample->data = std::make_unique<uint8_t[]>(4);
    sample->length = 4;
    side.retire(std::move(sample));
    ASSERT_TRUE(side.retiring());
    decoder.disposeReleased(side);
    EXPECT_FALSE(side.retiring());
  }
}

}  // namespace
}  // namespace quorvel
