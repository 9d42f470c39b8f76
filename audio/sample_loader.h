// WAV files into samples of the device format, through SDL's loader and
// converter (with libsndfile for the formats SDL's loader refuses).
//
// Threads: called on the main thread (a new channel, a loaded song), on the
// preview decoder's thread (preview_decoder.h) and in plixtowav. Every call
// works only on what its caller hands it and keeps nothing between calls
// (but a working buffer in the LoadScratch a caller may hand it);
// its reason for a failure is SDL's error text, which SDL keeps per thread,
// so it is read on the thread that loaded. Never called on the audio
// thread: a sample reaches the callback only once it is whole.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"

namespace quorvel {

// The longest sound a sample may hold: ten minutes in the device format
// (44100 Hz, 16-bit stereo), about 101 MiB. A WAV header can ask for far more
// than its file holds (a rate of 1 Hz turns every frame into a second of
// sound); such a file is refused from its header, before anything is
// converted.
constexpr uint32_t MAX_SAMPLE_SECONDS = 600;
constexpr uint64_t MAX_SAMPLE_BYTES = uint64_t{MAX_SAMPLE_SECONDS} * 44100 * 4;
// SDL converts in a working buffer of the WAV's size times its length
// multiplier, a few times the converted size; it is held to this much.
constexpr uint64_t MAX_CONVERSION_BYTES = 8 * MAX_SAMPLE_BYTES;

// Memory a caller that loads one sample after another (the preview
// decoder) keeps between loads: the working buffer a conversion needs is
// taken from here instead of fresh pages each time, and a new one of at most
// KEPT_BYTES stays here afterwards. Used by one thread at a time.
struct LoadScratch {
  static constexpr size_t KEPT_BYTES = size_t{16} << 20;
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

// 0 success; -1 cannot be opened or read as WAV, is not a regular file, or
// would be longer than MAX_SAMPLE_SECONDS (reason in SDL_GetError); -2 no
// conversion can be set up; -3 the conversion failed; -4 not enough memory
// (SDL_GetError says so). Any non-zero result leaves the sample empty. An
// empty path fails with -1 without touching the disk.
// Whatever the header shows cannot be held or converted (too long once
// converted, or data too large to convert within MAX_CONVERSION_BYTES) is
// refused from the header, with the result the conversion would give,
// before the data is read.
int loadSample(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec,
               LoadScratch* scratch = nullptr);
constexpr int SAMPLE_OUT_OF_MEMORY = -4;

// What the status line says about a sample loadSample refused with `code`:
// SDL's reason, so read on the thread that loaded it.
std::string sampleLoadMessage(int code);

// How loadSampleList treats the lines of a song.
struct SampleListOptions {
  // The file a line names; none: the line's text itself.
  std::function<std::string(std::string_view line)> fileFor;
  // Which lines are decoded at all; none: every line. The others stay empty.
  const std::vector<bool>* wanted = nullptr;
  // Told about each file that could not be loaded, with loadSample's result.
  std::function<void(size_t line, const std::string& file, int code)> failed;
};

// Fills `bank` with one index per path line, each keeping its line's text.
// A file named by several lines is decoded once and shared, however the
// lines spell it ("./a.wav", "././/a.wav", a link to it): the same file is
// the same device and inode once opened. A file that cannot be loaded leaves
// its index empty. Returns false when memory ran out; the bank then holds
// the lines before the one that failed.
bool loadSampleList(SampleBank& bank, const SamplePathList& paths, const SDL_AudioSpec& deviceSpec,
                    const SampleListOptions& options = {});

// The same for the bytes of a WAV file already in memory.
int loadSampleFromMemory(Sample& sample, const uint8_t* bytes, size_t size,
                         const SDL_AudioSpec& deviceSpec);

// A sample constructed from a path: name and path set, then loaded; a failed
// load leaves it empty and is not reported. `result`, when given, receives
// loadSample's result.
std::unique_ptr<Sample> makeSample(const std::string& path, const SDL_AudioSpec& deviceSpec,
                                   int* result = nullptr);

}  // namespace quorvel
