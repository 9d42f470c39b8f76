#include "audio/sample_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "audio/tests/sdl_support.h"
#include "testing/files.h"
#include "testing/limits.h"

namespace quorvel {
namespace {

using testing::deviceFormat;
using testing::writeWav;

constexpr double TONE_SECONDS = 0.5;

// A 1 kHz tone at half scale, `bits` 8 (unsigned) or 16, every channel alike.
std::string tonePcm(int channels, int rate, int bits) {
  std::string pcm;
  int frames = static_cast<int>(rate * TONE_SECONDS);
  for (int f = 0; f < frames; ++f) {
    double v = 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * f / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        pcm.push_back(static_cast<char>(128 + std::lround(v * 127)));
      } else {
        testing::put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
      }
    }
  }
  return pcm;
}

int16_t valueAt(const Sample& s, size_t byte) {
  return static_cast<int16_t>(s.data[byte] | (s.data[byte + 1] << 8));
}

// Sign changes of the left channel, with a little hysteresis so that coding
// noise near zero (ADPCM) does not count.
int zeroCrossings(const Sample& s) {
  int crossings = 0;
  int lastSign = 0;
  for (size_t b = 0; b + 4 <= s.length; b += 4) {
    int16_t v = valueAt(s, b);
    int sign = v > 2000 ? 1 : v < -2000 ? -1 : 0;
    if (sign != 0 && lastSign != 0 && sign != lastSign) ++crossings;
    if (sign != 0) lastSign = sign;
  }
  return crossings;
}

bool haveSox() { return std::filesystem::exists("/usr/bin/sox"); }

struct FormatCase {
  const char* name;
  // Either written by our own writer (bits 8 or 16) or made by sox.
  int channels;
  int rate;
  int bits;
  const char* soxArgs;  // nullptr: our own writer
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class LoadFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LoadFormat, StoresA1kHzToneAs44kStereo16) {
  const FormatCase& c = GetParam();
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = dir / (std::string(c.name) + ".wav");
  if (c.soxArgs) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    std::string cmd = "/usr/bin/sox -q -n " + std::string(c.soxArgs) + " '" + path.string() +
                      "' synth 0.5 sine 1000 vol 0.5";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  } else {
    writeWav(path, c.channels, c.rate, c.bits, tonePcm(c.channels, c.rate, c.bits));
  }

  Sample sample(path.string());
  ASSERT_EQ(loadSample(sample, path.string(), deviceFormat()), 0) << SDL_GetError();
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(sample.length % 4, 0u);
  const double expectedBytes = TONE_SECONDS * 44100 * 4;
  EXPECT_NEAR(sample.length, expectedBytes, expectedBytes * 0.01);
  EXPECT_NEAR(zeroCrossings(sample), 2 * 1000 * TONE_SECONDS, 4);
  // Both channels carry the tone, at roughly the level it was written.
  int16_t peak = 0;
  for (size_t b = 0; b + 4 <= sample.length; b += 4) {
    peak = std::max<int16_t>(peak, valueAt(sample, b));
    EXPECT_NEAR(valueAt(sample, b), valueAt(sample, b + 2), 1) << "frame " << b / 4;
  }
  EXPECT_NEAR(peak, 16384, 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LoadFormat,
    ::testing::Values(FormatCase{"u8_mono_22k", 1, 22050, 8, nullptr},
                      FormatCase{"s16_stereo_48k", 2, 48000, 16, nullptr},
                      FormatCase{"s16_stereo_44k", 2, 44100, 16, nullptr},
                      FormatCase{"s24_stereo_44k", 0, 0, 0, "-b 24 -r 44100 -c 2"},
                      FormatCase{"s32_mono_48k", 0, 0, 0, "-b 32 -e signed -r 48000 -c 1"},
                      FormatCase{"f32_mono_48k", 0, 0, 0, "-b 32 -e float -r 48000 -c 1"},
                      FormatCase{"f32_stereo_22k", 0, 0, 0, "-b 32 -e float -r 22050 -c 2"},
                      FormatCase{"ima_adpcm_mono_22k", 0, 0, 0, "-e ima-adpcm -r 22050 -c 1"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The stored buffer is what SDL reported as converted, not the working size.
TEST(LoadSample, StoresExactlyTheConvertedLength) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = dir / "u8.wav";
  std::string pcm = tonePcm(1, 22050, 8);
  writeWav(path, 1, 22050, 8, pcm);

  SDL_AudioCVT cvt;
  ASSERT_GE(SDL_BuildAudioCVT(&cvt, AUDIO_U8, 1, 22050, AUDIO_S16LSB, 2, 44100), 0);
  std::vector<Uint8> work(pcm.size() * static_cast<size_t>(cvt.len_mult));
  std::memcpy(work.data(), pcm.data(), pcm.size());
  cvt.buf = work.data();
  cvt.len = static_cast<int>(pcm.size());
  ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);

  Sample sample;
  ASSERT_EQ(loadSample(sample, path.string(), deviceFormat()), 0);
  ASSERT_EQ(sample.length, static_cast<uint32_t>(cvt.len_cvt));
  EXPECT_EQ(std::memcmp(sample.data.get(), work.data(), sample.length), 0);
}

// The error text of SDL's own loader for `path`.
std::string sdlLoaderError(const std::string& path) {
  SDL_AudioSpec audioSpec;
  Uint8* bytes = nullptr;
  Uint32 length = 0;
  SDL_SetError("none");
  if (SDL_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1, &audioSpec, &bytes, &length)) {
    SDL_FreeWAV(bytes);
    return "";
  }
  return SDL_GetError();
}

struct FailureCase {
  const char* name;
  const char* contents;  // nullptr: no file at all
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LoadFailure : public ::testing::TestWithParam<FailureCase> {};

// A failed load leaves the sample empty, even one that held a sound, and
// leaves SDL's own reason (not libsndfile's) for the status line.
TEST_P(LoadFailure, GivesMinusOneWithSdlsReason) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / (std::string(GetParam().name) + ".wav")).string();
  if (GetParam().contents) std::ofstream(path, std::ios::binary) << GetParam().contents;
  std::string expected = sdlLoaderError(path);
  ASSERT_FALSE(expected.empty());

  Sample sample;
  sample.data = std::make_unique<uint8_t[]>(8);
  sample.length = 8;
  SDL_SetError("stale");
  EXPECT_EQ(loadSample(sample, path, deviceFormat()), -1);
  EXPECT_TRUE(sample.empty());
  EXPECT_EQ(sample.length, 0u);
  EXPECT_EQ(std::string(SDL_GetError()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoadFailure,
    ::testing::Values(FailureCase{"missing", nullptr},
                      FailureCase{"text", "this is a text file, not a sound\n"},
                      FailureCase{"empty", ""},
                      FailureCase{"truncated_riff", "RIFF\x10\x00\x00\x00WAVEfmt "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Floating-point files keep their level, and overs clip instead of wrapping.
TEST(LoadSample, FloatWavKeepsItsLevelAndClips) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / "float.wav").string();
  const float values[] = {0.5f, -0.5f, 2.0f, -2.0f, 1.0f, -1.0f, 0.0f, 0.25f};
  const int16_t expected[] = {16384, -16384, 32767, -32768, 32767, -32768, 0, 8192};
  std::string pcm;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    testing::put32(pcm, bits);
  }
  writeWav(path, 1, 44100, 32, pcm, 3);

  Sample sample;
  ASSERT_EQ(loadSample(sample, path, deviceFormat()), 0) << SDL_GetError();
  ASSERT_EQ(sample.length, sizeof values / sizeof values[0] * 4);
  // SDL's mono-to-stereo step goes through floats and may move a value by one.
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NEAR(valueAt(sample, 4 * i), expected[i], 1) << "frame " << i;
    EXPECT_NEAR(valueAt(sample, 4 * i + 2), expected[i], 1) << "frame " << i;
  }
}

// The second decoder only reads WAV files: another container libsndfile
// knows, named .wav, is refused with SDL's reason.
TEST(LoadSample, OtherContainersNamedWavAreRefused) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed";
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / "really_aiff.wav").string();
  std::string cmd =
      "/usr/bin/sox -q -n -t aiff -b 16 -r 44100 -c 1 '" + path + "' synth 0.1 sine 1000";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string expected = sdlLoaderError(path);
  ASSERT_FALSE(expected.empty());
  Sample sample;
  EXPECT_EQ(loadSample(sample, path, deviceFormat()), -1);
  EXPECT_TRUE(sample.empty());
  EXPECT_EQ(std::string(SDL_GetError()), expected);
}

// A device format SDL cannot convert to: -2 by both decoding routes.
TEST(LoadSample, UnconvertibleDeviceFormatGivesMinusTwo) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  SDL_AudioSpec odd = deviceFormat();
  odd.format = 0x1234;

  auto sdlPath = (dir / "s16.wav").string();
  writeWav(sdlPath, 2, 44100, 16, tonePcm(2, 44100, 16));
  Sample viaSdl;
  EXPECT_EQ(loadSample(viaSdl, sdlPath, odd), -2);
  EXPECT_TRUE(viaSdl.empty());

  if (haveSox()) {
    auto floatPath = (dir / "f32.wav").string();
    std::string cmd =
        "/usr/bin/sox -q -n -b 32 -e float -r 44100 -c 1 '" + floatPath + "' synth 0.1 sine 1000";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Sample viaSndfile;
    EXPECT_EQ(loadSample(viaSndfile, floatPath, odd), -2);
    EXPECT_TRUE(viaSndfile.empty());
  }
}

// A WAV with no frames loads, as an empty sample a voice can still point at.
TEST(LoadSample, WavWithoutFramesLoadsEmpty) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / "silence.wav").string();
  writeWav(path, 2, 44100, 16, "");
  Sample sample;
  EXPECT_EQ(loadSample(sample, path, deviceFormat()), 0);
  EXPECT_EQ(sample.length, 0u);
}

// A header can ask for far more sound than its file holds: one frame a
// second turns a few kilobytes into hundreds of megabytes. Such a file is
// refused from its header, by either decoder, before anything is converted.
struct LimitCase {
  const char* name;
  int channels, rate, bits, formatTag;
  size_t frames;
  bool refused;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SampleLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SampleLimit, HeadersAskingForMoreThanTenMinutesAreRefused) {
  const LimitCase& c = GetParam();
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / (std::string(c.name) + ".wav")).string();
  writeWav(path, c.channels, c.rate, c.bits,
           std::string(c.frames * c.channels * c.bits / 8, '\x10'), c.formatTag);
  Sample sample;
  const int result = loadSample(sample, path, deviceFormat());
  if (c.refused) {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(std::string(SDL_GetError()), "Sample longer than 10 minutes.");
    EXPECT_TRUE(sample.empty());
  } else {
    EXPECT_EQ(result, 0) << SDL_GetError();
    EXPECT_FALSE(sample.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SampleLimit,
    ::testing::Values(LimitCase{"s16_stereo_1hz", 2, 1, 16, 1, 1000, true},
                      LimitCase{"u8_mono_1hz_just_over", 1, 1, 8, 1, 601, true},
                      LimitCase{"f32_mono_2hz", 1, 2, 32, 3, 1300, true},
                      LimitCase{"u8_mono_100hz", 1, 100, 8, 1, 2000, false},
                      LimitCase{"f32_mono_100hz", 1, 100, 32, 3, 2000, false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A long honest file, 1 GiB of 16-bit stereo (1.7 hours), is refused from
// its header: read whole first, it would need its gigabyte before the length
// was checked. The address space cap shows which happened.
TEST(LoadSample, LongHonestFileIsRefusedBeforeItIsRead) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  const std::string path = (dir / "long.wav").string();
  constexpr uint32_t DATA_BYTES = 1u << 30;
  writeWav(path, 2, 44100, 16, std::string(4, '\x10'));
  {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(4);
    std::string riff;
    testing::put32(riff, 36 + DATA_BYTES);
    f << riff;
    f.seekp(40);
    std::string data;
    testing::put32(data, DATA_BYTES);
    f << data;
  }
  // Sparse: the gigabyte takes no disk.
  std::filesystem::resize_file(path, 44 + DATA_BYTES);
  Sample sample;
  int result = 0;
  {
    testing::AddressSpaceCap cap(64u << 20);
    ASSERT_TRUE(cap.ok());
    result = loadSample(sample, path, deviceFormat());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(std::string(SDL_GetError()), "Sample longer than 10 minutes.");
  EXPECT_TRUE(sample.empty());
}

// Two gigabytes of sound at a megahertz rate last a few minutes and would
// fit once converted, but their data would have to be read whole, and the
// conversion of them needs several times that: refused from the header with
// what the conversion would say, before any of the data is read. The files
// are sparse (no disk), the address space cap shows nothing was read.
struct HugeDataCase {
  const char* name;
  int channels, rate, bits, formatTag;
  int result;
  const char* message;  // SDL's reason, for -1
};
void PrintTo(const HugeDataCase& c, std::ostream* os) { *os << c.name; }

class HugeData : public ::testing::TestWithParam<HugeDataCase> {};

TEST_P(HugeData, IsRefusedFromTheHeaderBeforeItIsRead) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  const HugeDataCase& c = GetParam();
  const testing::ScratchDir scratch;
  const std::string path = scratch / (std::string(c.name) + ".wav");
  testing::writeSparseWav(path, c.channels, c.rate, c.bits, 2u << 30, c.formatTag);
  Sample sample;
  int result = 0;
  {
    testing::AddressSpaceCap cap(64u << 20);
    ASSERT_TRUE(cap.ok());
    result = loadSample(sample, path, deviceFormat());
  }
  EXPECT_EQ(result, c.result);
  if (c.message) {
    EXPECT_EQ(std::string(SDL_GetError()), c.message);
  }
  EXPECT_TRUE(sample.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, HugeData,
    ::testing::Values(
        // 537 s: SDL's loader reads the bytes as they are, then converts.
        HugeDataCase{"u8_mono_4mhz", 1, 4000000, 8, 1, -3, nullptr},
        HugeDataCase{"s16_stereo_2mhz", 2, 2000000, 16, 1, -3, nullptr},
        // Decoded to 16 bits by SDL's loader first: twice the bytes.
        HugeDataCase{"ulaw_mono_4mhz", 1, 4000000, 8, 7, -3, nullptr},
        // SDL's loader refuses these; libsndfile's header says as much.
        HugeDataCase{"s24_stereo_4mhz", 2, 4000000, 24, 1, -1, "Sample longer than 10 minutes."},
        HugeDataCase{"f32_mono_4mhz", 1, 4000000, 32, 3, -1, "Sample longer than 10 minutes."}),
    [](const ::testing::TestParamInfo<HugeDataCase>& info) { return info.param.name; });

// A data chunk that claims four gigabytes in a small file: SDL's loader
// would ask for all of them first. With the RIFF header the frames that are
// there are loaded; a file that starts at "WAVE" (SDL reads those too) is
// refused with a reason, as libsndfile does not take it.
struct ClaimCase {
  const char* name;
  bool bareWave;  // the 8-byte RIFF header cut off
  int result;
  uint32_t length;
};

class ChunkClaim : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ChunkClaim, NeverAllocatesTheClaim) {
  const ClaimCase& c = GetParam();
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / "cut.wav").string();
  writeWav(path, 2, 44100, 16, std::string(400, '\x10'));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes.replace(40, 4, "\x80\xff\xff\xff");  // the data chunk's length
  if (c.bareWave) bytes.erase(0, 8);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  Sample sample;
  EXPECT_EQ(loadSample(sample, path, deviceFormat()), c.result) << SDL_GetError();
  EXPECT_EQ(sample.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Table, ChunkClaim,
                         ::testing::Values(ClaimCase{"riff", false, 0, 400},
                                           ClaimCase{"bare_wave", true, -1, 0}),
                         [](const ::testing::TestParamInfo<ClaimCase>& info) {
                           return info.param.name;
                         });

// A named pipe called x.wav is not opened for reading (that waits for a
// writer); it is refused at once with a reason.
TEST(LoadSample, NamedPipeIsRefusedWithoutWaiting) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  auto path = (dir / "pipe.wav").string();
  quorvel::testing::NamedPipe pipe(path);
  ASSERT_TRUE(pipe.made());
  Sample sample;
  int result = 0;
  EXPECT_LT(
      quorvel::testing::millisecondsOf([&] { result = loadSample(sample, path, deviceFormat()); }),
      1500);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(std::string(SDL_GetError()), "Not a regular file: " + path);
  EXPECT_TRUE(sample.empty());
}

// The bytes of a file in memory give the same sample as the file, by both
// decoders.
TEST(LoadSampleFromMemory, GivesWhatTheFileGives) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  std::vector<std::string> paths = {(dir / "u8.wav").string()};
  writeWav(paths[0], 1, 22050, 8, tonePcm(1, 22050, 8));
  if (haveSox()) {
    paths.push_back((dir / "f32.wav").string());
    std::string cmd =
        "/usr/bin/sox -q -n -b 32 -e float -r 48000 -c 2 '" + paths[1] + "' synth 0.1 sine 1000";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Sample fromFile, fromMemory;
    ASSERT_EQ(loadSample(fromFile, path, deviceFormat()), 0);
    ASSERT_EQ(loadSampleFromMemory(fromMemory, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size(), deviceFormat()),
              0);
    ASSERT_EQ(fromMemory.length, fromFile.length);
    EXPECT_EQ(std::memcmp(fromMemory.data.get(), fromFile.data.get(), fromFile.length), 0);
  }
  Sample none;
  const uint8_t junk[] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(loadSampleFromMemory(none, junk, sizeof junk, deviceFormat()), -1);
  EXPECT_TRUE(none.empty());
}

// What SDL's own loader and converter make of a WAV file, the way every
// coding was loaded before plain PCM was read straight into place.
std::string throughSdl(const std::string& wav) {
  SDL_AudioSpec wavFormat;
  Uint8* bytes = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1, &wavFormat,
                      &bytes, &length))
    return "refused: " + std::string(SDL_GetError());
  const SDL_AudioSpec device = deviceFormat();
  SDL_AudioCVT cvt;
  SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, device.format,
                    device.channels, device.freq);
  std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult) + 1);
  std::memcpy(work.data(), bytes, length);
  SDL_FreeWAV(bytes);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  SDL_ConvertAudio(&cvt);
  return std::string(reinterpret_cast<const char*>(work.data()), static_cast<size_t>(cvt.len_cvt));
}

std::string bytesOf(const Sample& s) {
  return std::string(reinterpret_cast<const char*>(s.data.get()), s.length);
}

// PCM values that reach both ends of the scale (SDL rounds those apart in
// the ends and the body of a buffer) and everything between.
std::string edgyPcm(size_t bytes) {
  std::string pcm;
  for (size_t i = 0; i < bytes; ++i) {
    const uint32_t k = static_cast<uint32_t>(i * 2654435761u) >> 13;
    pcm.push_back(static_cast<char>(i % 7 == 0 ? 0x80 : i % 11 == 0 ? 0x7F : k & 0xFF));
  }
  return pcm;
}

// The chunks of a RIFF WAVE file between the header and the end.
std::string riff(const std::string& chunks, int64_t sizeChange = 0) {
  std::string out = "RIFF";
  testing::put32(out, static_cast<uint32_t>(static_cast<int64_t>(chunks.size()) + 4 + sizeChange));
  return out + "WAVE" + chunks;
}

std::string chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  testing::put32(out, static_cast<uint32_t>(body.size()));
  out += body;
  if (body.size() % 2 != 0) out.push_back('\0');
  return out;
}

std::string fmtBody(int tag, int channels, int rate, int bits, int extra = -1) {
  std::string body;
  const int block = channels * bits / 8;
  testing::put16(body, static_cast<uint32_t>(tag));
  testing::put16(body, static_cast<uint32_t>(channels));
  testing::put32(body, static_cast<uint32_t>(rate));
  testing::put32(body, static_cast<uint32_t>(rate * block));
  testing::put16(body, static_cast<uint32_t>(block));
  testing::put16(body, static_cast<uint32_t>(bits));
  if (extra >= 0) testing::put16(body, static_cast<uint32_t>(extra));
  return body;
}

struct CodingCase {
  const char* name;
  std::string wav;
};
void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.name; }

std::vector<CodingCase> codingCases() {
  auto plain = [](int channels, int rate, int bits, size_t bytes) {
    return riff(chunk("fmt ", fmtBody(1, channels, rate, bits)) + chunk("data", edgyPcm(bytes)));
  };
  const std::string fmt16 = chunk("fmt ", fmtBody(1, 2, 44100, 16));
  const std::string data = chunk("data", edgyPcm(4000));
  return {
      {"Stereo16At44k", plain(2, 44100, 16, 40000)},
      {"Stereo16At48k", plain(2, 48000, 16, 40000)},
      {"Stereo16At22k", plain(2, 22050, 16, 4000)},
      {"Mono16At44k", plain(1, 44100, 16, 40002)},
      {"Mono16OneFrame", plain(1, 44100, 16, 2)},
      {"Mono16ThreeFrames", plain(1, 44100, 16, 6)},
      {"Mono16At48k", plain(1, 48000, 16, 20002)},
      {"Stereo8At44k", plain(2, 44100, 8, 20002)},
      {"Mono8At44k", plain(1, 44100, 8, 20001)},
      {"Mono8OneFrame", plain(1, 44100, 8, 1)},
      {"Mono8At48k", plain(1, 48000, 8, 9999)},
      {"Stereo8At48k", plain(2, 48000, 8, 10000)},
      {"ListBeforeFmt", riff(chunk("LIST", "INFOISFT\3\0\0\0ab") + fmt16 + data)},
      {"OddChunkBeforeData", riff(fmt16 + chunk("junk", "odd") + data)},
      {"FactAndTrailingChunks", riff(fmt16 + chunk("fact", "\x10\x27\0\0") + data +
                                     chunk("LIST", "INFO") + chunk("data", edgyPcm(8)))},
      {"DataBeforeFmt", riff(data + fmt16)},
      {"TwoFmtChunks", riff(chunk("fmt ", fmtBody(1, 1, 48000, 8)) + fmt16 + data)},
      {"FmtWithCbSize", riff(chunk("fmt ", fmtBody(1, 2, 44100, 16, 0)) + data)},
      {"CutLastFrame", riff(fmt16 + chunk("data", edgyPcm(4002)))},
      {"RiffSizeShort", riff(fmt16 + data, -100)},
      {"RiffSizeLong", riff(fmt16 + data, 1000)},
      {"ExtensibleForm", riff(chunk("fmt ", fmtBody(0xFFFE, 2, 44100, 16, 0)) + data)},
      {"BareWave", "WAVE" + fmt16 + data},
      {"BlockAlignWide", riff(chunk("fmt ",
                                    [] {
                                      std::string b = fmtBody(1, 2, 44100, 16);
                                      b[12] = 8;
                                      return b;
                                    }()) +
                              data)},
  };
}

class LoadCoding : public ::testing::TestWithParam<CodingCase> {};

// Plain PCM is read straight into place (or into a kept working buffer);
// the sample's bytes are those SDL's loader and converter make, whatever the
// coding and layout, the first time and again with the buffer kept. A file
// SDL's loader refuses goes on to libsndfile, the same way each time.
TEST_P(LoadCoding, GivesSdlsBytes) {
  const CodingCase& c = GetParam();
  const std::string bySdl = throughSdl(c.wav);
  const testing::ScratchDir dir;
  const std::filesystem::path path = std::filesystem::path(dir.path()) / "s.wav";
  std::ofstream(path, std::ios::binary) << c.wav;
  LoadScratch scratch;
  scratch.bytes = std::make_unique<uint8_t[]>(1 << 20);  // leftovers of an earlier sample
  std::fill_n(scratch.bytes.get(), 1 << 20, uint8_t{0x5A});
  scratch.size = 1 << 20;
  std::vector<std::string> loads;
  for (LoadScratch* kept : {static_cast<LoadScratch*>(nullptr), &scratch, &scratch}) {
    Sample s;
    const int code = loadSample(s, path.string(), deviceFormat(), kept);
    loads.push_back(std::to_string(code) + ":" + bytesOf(s));
  }
  Sample fromMemory;
  const int code = loadSampleFromMemory(fromMemory, reinterpret_cast<const uint8_t*>(c.wav.data()),
                                        c.wav.size(), deviceFormat());
  loads.push_back(std::to_string(code) + ":" + bytesOf(fromMemory));
  if (!bySdl.starts_with("refused: ")) {
    EXPECT_TRUE(loads[0] == "0:" + bySdl);
  }
  for (const std::string& load : loads) EXPECT_TRUE(load == loads[0]);
}

INSTANTIATE_TEST_SUITE_P(Table, LoadCoding, ::testing::ValuesIn(codingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeSample, MissingFileGivesAnEmptySampleWithNameAndPath) {
  auto sample = makeSample("./samples/drums/snare01.wav", deviceFormat());
  ASSERT_TRUE(sample);
  EXPECT_TRUE(sample->empty());
  EXPECT_EQ(sample->name, "snare");
  EXPECT_EQ(sample->path, "./samples/drums/snare01.wav");
}

TEST(SampleName, FollowsTheNameRule) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"./samples/kick.wav", "kick"},
      {"./samples/drums/snare01.wav", "snare"},
      {"./samples/ab.wav", "ab"},
      {"./samples/abcd", ""},
      {"abc", "abc"},
      {"kick.wav", "kick"},
      {"./samples/dir.v2/hat.WAV", "hat"},
      {"./samples/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Sample::nameFromPath(c.path), c.name) << c.path;
}

// The bank is searched by the exact path: the same file spelt another way is
// a second entry, the same spelling shares the first.
TEST(SampleBank, SharesOnlyTheSamePath) {
  const testing::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  writeWav(dir / "kick.wav", 1, 22050, 8, tonePcm(1, 22050, 8));
  std::string path = dir.string() + "/kick.wav";
  std::string other = dir.string() + "//kick.wav";

  SampleBank bank;
  EXPECT_EQ(bank.findByPath(path), -1);
  EXPECT_EQ(bank.append(makeSample(path, deviceFormat())), 0);
  EXPECT_FALSE(bank[0].empty());
  EXPECT_EQ(bank.findByPath(path), 0);
  EXPECT_EQ(bank.findByPath(other), -1);
  EXPECT_EQ(bank.append(makeSample(other, deviceFormat())), 1);
  EXPECT_EQ(bank.findByPath(other), 1);
  EXPECT_EQ(bank[1].length, bank[0].length);
}

}  // namespace
}  // namespace quorvel
