// quorvel.conf: four text lines, the first two being the hardware volume and
// the soft-clipping shift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace quorvel {

// In the run folder, read at start-up and written by "Save configuration".
constexpr const char* CONFIG_FILE = "quorvel.conf";

struct Settings {
  int32_t globalVolume = 128;
  int32_t softClipping = 0;
};

// The longest file taken: four lines of a number with blanks around it or a
// note after it fit many times over. A longer one is refused as incorrect
// after reading this much, so that a huge file costs neither memory nor time.
constexpr size_t MAX_CONFIG_BYTES = 4096;

// Reads the file; on failure writes the error line to `err` and returns false.
bool readConfig(const std::string& path, Settings& settings, std::ostream& err);
// The same rules for the file's text already in memory.
bool parseConfig(const std::string& text, Settings& settings, std::ostream& err);
// The exact text writeConfig writes.
std::string formatConfig(const Settings& settings);
// Writes the nine-byte form; false when the file could not be written completely.
bool writeConfig(const std::string& path, const Settings& settings);

}  // namespace quorvel
