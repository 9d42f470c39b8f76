// plixtowav's option parsing and render path on fuzzed arguments and a fuzzed
// song. The input is a count k (its first byte, modulo 8), k arguments each
// ended by a zero byte, then the bytes of a song file. Every path line names
// one short sample held in memory. Contract: options that parse hold values
// in their ranges; a song within the limits renders whole blocks that never
// pass its longest length; the stream header says what follows it. At most
// three seconds are rendered, so a long song costs no more than a short one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "song/song_file.h"
#include "tools/plixtowav/plixtowav.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

constexpr int64_t MAX_FUZZ_FRAMES = 3 * quorvel::RENDER_RATE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  if (size == 0) return 0;
  const size_t count = data[0] % 8;
  size_t at = 1;
  std::vector<std::string> args = {"plixtowav"};
  for (size_t i = 0; i < count && at < size; ++i) {
    const void* end = std::memchr(data + at, 0, size - at);
    const size_t length = end ? static_cast<const uint8_t*>(end) - (data + at) : size - at;
    args.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length + 1;
  }
  if (at > size) at = size;

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  PlixToWavOptions options;
  std::string error;
  const bool parsed =
      parsePlixToWavArguments(static_cast<int>(argv.size()), argv.data(), options, error);
  if (!parsed) {
    if (error.empty()) fail("a refusal without a reason");
    return 0;
  }
  if (options.loops < 1) fail("loops below 1");
  if (options.tailSeconds && !(std::isfinite(*options.tailSeconds) && *options.tailSeconds >= 0))
    fail("a tail that is no length");
  if (options.softClipping && (*options.softClipping < 0 || *options.softClipping > 31))
    fail("a shift the mixer does not take");

  SongFileData file;
  if (parseSongFile(data + at, size - at, file).status != ReadStatus::Ok) return 0;
  Song song;
  song.lastPattern = file.lastPattern;
  song.bpm = file.bpm;
  song.linesPerBeat = file.linesPerBeat;
  song.channels = std::move(file.channels);
  for (size_t i = 0; i < file.samplePaths.size() && i < 4096; ++i) {
    auto sample = std::make_unique<Sample>(std::string(file.samplePaths[i]));
    constexpr uint32_t BYTES = 4 * 300;
    sample->data.reset(new uint8_t[BYTES]);
    for (uint32_t b = 0; b < BYTES; ++b) sample->data[b] = static_cast<uint8_t>(b * 37 + i);
    sample->length = BYTES;
    song.sampleBank.append(std::move(sample));
  }
  // Channels whose sample is past the ones made here are left out.
  while (!song.channels.empty() && song.channels.back().sampleIndex >= song.sampleBank.size())
    song.channels.pop_back();
  for (const Channel& c : song.channels)
    if (c.sampleIndex >= song.sampleBank.size()) return 0;

  RenderSettings settings;
  settings.loops = options.loops;
  settings.tailSeconds = options.tailSeconds;
  settings.softClipping = options.softClipping.value_or(0);
  SongRenderer renderer(song, settings);
  // The program refuses these before any work; so does the harness.
  if (renderer.totalSteps() > MAX_RENDER_STEPS ||
      renderer.maxFrames() > MAX_RENDER_SECONDS * RENDER_RATE ||
      renderer.maxFrames() > MAX_WAV_DATA_BYTES / WAV_FRAME_BYTES)
    return 0;

  const std::vector<uint8_t> header = wavHeader(renderer.maxFrames());
  const uint32_t riff =
      header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  const uint32_t dataBytes =
      header[40] | header[41] << 8 | header[42] << 16 | static_cast<uint32_t>(header[43]) << 24;
  if (header.size() != 44 || riff != 36 + dataBytes ||
      dataBytes != static_cast<uint64_t>(renderer.maxFrames()) * WAV_FRAME_BYTES)
    fail("a stream header that does not fit its sound");

  std::vector<int16_t> block(2 * 4 * RENDER_BLOCK_FRAMES);
  while (renderer.framesDone() < MAX_FUZZ_FRAMES) {
    const int64_t before = renderer.framesDone();
    const int32_t got = renderer.render(block.data(), 4 * RENDER_BLOCK_FRAMES);
    if (got < 0 || got > 4 * RENDER_BLOCK_FRAMES) fail("more frames than asked for");
    if (renderer.framesDone() != before + got) fail("frames counted wrong");
    if (got == 0) {
      if (!renderer.finished()) fail("no frames before the end");
      break;
    }
  }
  if (renderer.framesDone() > renderer.maxFrames()) fail("longer than its longest length");
  return 0;
}
