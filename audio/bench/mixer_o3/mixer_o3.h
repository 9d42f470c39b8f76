// The mixer's portable paths built once more at -O3, in a shared library of
// their own (audio/CMakeLists.txt): the benchmark runs them beside the same
// loops built with its own flags, in the same rounds, so that what a build's
// optimisation level costs the loops is measured side by side.
#pragma once

#include <cstdint>

#include "audio/mixer.h"

namespace quorvel::mixer_o3 {

// mixVoicesOn of that copy; only the portable paths are built into it.
__attribute__((visibility("default"))) void mixVoicesOn(MixPath path, int16_t* frames,
                                                        int32_t frameCount, VoiceTable& voices,
                                                        const Channel* channels,
                                                        int32_t channelCount, int32_t softClipping);

}  // namespace quorvel::mixer_o3
