// plixtowav's command line: the options it takes, their text for --help, and
// the parser that turns the arguments into them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// The mixer shifts a sum right by at most 31 bits.
constexpr int32_t MAX_SOFT_CLIPPING = 31;

struct PlixToWavOptions {
  std::string input;
  std::string output;  // empty: the input's name with the format's extension
  std::string format;  // --format: overrides the output's extension
  std::optional<double> quality;
  int32_t loops = 1;
  std::optional<double> tailSeconds;
  std::optional<int32_t> softClipping;  // none: from quorvel.conf, else 0
  std::string root = ".";
  bool rootGiven = false;  // without --root, the song's run folder is tried too
  bool stems = false;      // --stems: one file per channel instead of the mix
  bool help = false;
  bool version = false;
};

// The usage line, shown with every argument mistake and first in --help.
extern const char* const PLIXTOWAV_USAGE;
// The rest of --help.
extern const char* const PLIXTOWAV_HELP;

// Parses the arguments after the program name. On a mistake returns false
// with the reason in `error`.
bool parsePlixToWavArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                             std::string& error);

}  // namespace quorvel
