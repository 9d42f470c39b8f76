// The configuration reader on any text. Contract: what it accepts, written
// back in our form, reads back to the same two settings.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "song/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Settings settings;
  std::ostringstream err;
  if (!parseConfig(text, settings, err)) {
    if (err.str() != "#Error: Incorrect config file.\n") std::abort();
    return 0;
  }
  if (!err.str().empty()) std::abort();
  Settings again{-1, -1};
  std::ostringstream err2;
  if (!parseConfig(formatConfig(settings), again, err2)) std::abort();
  if (again.globalVolume != settings.globalVolume || again.softClipping != settings.softClipping)
    std::abort();
  return 0;
}
