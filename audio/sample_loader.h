// WAV files into samples of the device format, through SDL's loader and
// converter (with libsndfile for the formats SDL's loader refuses).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "song/song.h"

namespace quorvel {

// 0 success; -1 cannot be opened or read as WAV (reason in SDL_GetError);
// -2 no conversion can be set up; -3 the conversion failed. Any non-zero
// result leaves the sample empty.
int loadSample(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec);

// A sample constructed from a path: name and path set, then loaded; a failed
// load leaves it empty and is not reported.
std::unique_ptr<Sample> makeSample(const std::string& path, const SDL_AudioSpec& deviceSpec);

}  // namespace quorvel
