// WAV files into samples of the device format, through SDL's loader and
// converter (with libsndfile for the formats SDL's loader refuses).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "song/song.h"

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

// 0 success; -1 cannot be opened or read as WAV, is not a regular file, or
// would be longer than MAX_SAMPLE_SECONDS (reason in SDL_GetError); -2 no
// conversion can be set up; -3 the conversion failed; -4 not enough memory
// (SDL_GetError says so). Any non-zero result leaves the sample empty. An
// empty path fails with -1 without touching the disk.
int loadSample(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec);
constexpr int SAMPLE_OUT_OF_MEMORY = -4;

// The same for the bytes of a WAV file already in memory.
int loadSampleFromMemory(Sample& sample, const uint8_t* bytes, size_t size,
                         const SDL_AudioSpec& deviceSpec);

// A sample constructed from a path: name and path set, then loaded; a failed
// load leaves it empty and is not reported. `result`, when given, receives
// loadSample's result.
std::unique_ptr<Sample> makeSample(const std::string& path, const SDL_AudioSpec& deviceSpec,
                                   int* result = nullptr);

}  // namespace quorvel
