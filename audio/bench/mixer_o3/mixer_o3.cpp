// The one visible function of the -O3 copy: every other symbol of the library
// is hidden, so its calls stay inside the library's own mixer.
#include "audio/bench/mixer_o3/mixer_o3.h"

namespace quorvel::mixer_o3 {

void mixVoicesOn(MixPath path, int16_t* frames, int32_t frameCount, VoiceTable& voices,
                 const Channel* channels, int32_t channelCount, int32_t softClipping) {
  quorvel::mixVoicesOn(path, frames, frameCount, voices, channels, channelCount, softClipping);
}

}  // namespace quorvel::mixer_o3
