/*
 * Turns the command line into a PlixToWavOptions, or into one error message for the user. A first
 * pass looks only for a request for help or version and, if it finds one, ends the parsing there.
 * Otherwise a second pass goes left to right, collecting positional arguments and passing options
 * with a value through a table to a function that checks and stores it. The positional arguments
 * are judged last, once the options have been accepted. The first mistake stops the parse, and
 * options stored before it stay set.
 */
#include "tools/plixtowav/arguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quorvel {

const char* const PLIXTOWAV_USAGE = "Usage: plixtowav [options] SONG.plix [OUT.wav]\n";

// The ranges quoted here are enforced by the take functions below and repeated in their error
// messages, so a changed limit has to be changed in each place.
const char* const PLIXTOWAV_HELP =
    "Renders a quorvel song to a 16-bit stereo 44100 Hz WAV file, or to FLAC,\n"
    "Ogg Vorbis, Opus (48000 Hz) or MP3 when OUT ends in .flac, .ogg, .opus or\n"
    ".mp3. Without OUT the output is the song's name with the extension wav\n"
    "(or that of --format) in the exports folder (made when missing) of the\n"
    "song's run folder: --root when given, else the folder that holds the\n"
    "song's saves folder, else the current one. - writes to standard output\n"
    "(and every message to standard error).\n"
    "\n"
    "Options:\n"
    "  --format F           wav, flac, ogg, opus or mp3, whatever OUT ends in\n"
    "  --quality Q          ogg, opus, mp3: from 0 (smallest) to 1 (best);\n"
    "                       ogg 0.6 unless given\n"
    "  --loops N            play the song N times (default 1)\n"
    "  --tail S             S seconds after the last step (default: until every\n"
    "                       sample has ended, at most 10)\n"
    "  --soft-clipping N    shift every mixed sum right by N bits, 0 to 31: 0 is\n"
    "                       off, 1 halves it (default: line 2 of ./quorvel.conf,\n"
    "                       else 0)\n"
    "  --root DIR           the folder sample paths are relative to (default: .)\n"
    "  --stems              one file per channel, each channel alone, in one\n"
    "                       pass: OUT-NN-SAMPLE.EXT (NN the channel number)\n"
    "  --help               show this text\n"
    "  --version            show the version\n";

namespace {

// Ten characters are enough for INT32_MAX (2147483647) and few enough that std::stoll cannot
// overflow and throw: the largest text let through, 9999999999, fits a long long and is then
// refused by the range check. Leading zeros count towards the ten. `loops` is written only on
// success.
bool parseLoops(const std::string& text, int32_t& loops) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long long value = std::stoll(text);
  if (value < 1 || value > INT32_MAX) return false;
  loops = static_cast<int32_t>(value);
  return true;
}

// Digits with at most one decimal point: strtod alone would also take
// "0x10" (16), "1e3", "inf" and leading blanks.
bool plainDecimal(const std::string& text) {
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  // At least one digit refuses "" and ".", while "5." and ".5" pass.
  return digits > 0 && points <= 1;
}

bool parseSeconds(const std::string& text, double& seconds) {
  if (!plainDecimal(text)) return false;
  char* end = nullptr;
  // strtod reports a number out of range through errno but does not clear it on success, so an
  // older error would otherwise be taken for this one.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The end check refuses text read only in part, as when the locale's decimal point is not '.'
  // and "1.5" stops after the 1.
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) {
    return false;
  }
  seconds = value;
  return true;
}

bool takeLoops(const std::string& value, PlixToWavOptions& options, std::string& error) {
  if (parseLoops(value, options.loops)) return true;
  error = "--loops takes a whole number of passes from 1 up, not \"" + value + "\"";
  return false;
}

bool takeTail(const std::string& value, PlixToWavOptions& options, std::string& error) {
  double seconds = 0;
  if (!parseSeconds(value, seconds)) {
    error = "--tail takes a number of seconds from 0 up, not \"" + value + "\"";
    return false;
  }
  options.tailSeconds = seconds;
  return true;
}

// The same shift quorvel.conf's second line gives the mixer, which holds it
// to 0..31.
bool takeSoftClipping(const std::string& value, PlixToWavOptions& options, std::string& error) {
  const bool digits = !value.empty() && value.size() <= 2 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  // The order matters: std::stoi runs only on one or two digits, so it can neither throw nor
  // overflow. "07" gives 7.
  if (!digits || std::stoi(value) > MAX_SOFT_CLIPPING) {
    error = "--soft-clipping takes a shift from 0 to 31, not \"" + value + "\"";
    return false;
  }
  options.softClipping = std::stoi(value);
  return true;
}

// Stores any text, even an empty one, and so cannot fail; the unused error parameter is there to
// fit ValueOption::take.
bool takeFormat(const std::string& value, PlixToWavOptions& options, std::string&) {
  options.format = value;
  return true;
}

bool takeQuality(const std::string& value, PlixToWavOptions& options, std::string& error) {
  double quality = 0;
  // The parser for seconds already limits the value to plain decimals from 0 up, leaving just the
  // upper bound to check.
  if (!parseSeconds(value, quality) || quality > 1) {
    error = "--quality takes a number from 0 to 1, not \"" + value + "\"";
    return false;
  }
  options.quality = quality;
  return true;
}

bool takeRoot(const std::string& value, PlixToWavOptions& options, std::string& error) {
  if (value.empty()) {
    error = "--root needs a folder";
    return false;
  }
  options.root = value;
  // Tells a folder named by the user from the default one, even when both are the same text.
  options.rootGiven = true;
  return true;
}

struct ValueOption {
  const char* name;
  // On failure returns false with `error` set and `options` unchanged.
  bool (*take)(const std::string& value, PlixToWavOptions& options, std::string& error);
};

// An option listed here is accepted in both spellings, --name VALUE and --name=VALUE. Options
// without a value are handled outside the table.
constexpr ValueOption VALUE_OPTIONS[] = {
    {"--loops", takeLoops}, {"--tail", takeTail},     {"--soft-clipping", takeSoftClipping},
    {"--root", takeRoot},   {"--format", takeFormat}, {"--quality", takeQuality},
};

const ValueOption* valueOption(const std::string& name) {
  for (const ValueOption& o : VALUE_OPTIONS) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// --help and --version are honoured wherever they stand before "--", even
// after a mistake or in the place of another option's value.
bool asksForHelpOrVersion(int argc, const char* const* argv, PlixToWavOptions& options) {
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    // No early exit after a match, so both flags are set when both options are present.
    if (std::string(argv[i]) == "--help") options.help = true;
    if (std::string(argv[i]) == "--version") options.version = true;
  }
  return options.help || options.version;
}

// One option at argv[i], --name VALUE or --name=VALUE; `i` is moved past a
// value taken from the next argument.
bool takeOption(int argc, const char* const* argv, int& i, PlixToWavOptions& options,
                std::string& error) {
  const std::string arg = argv[i];
  // Splits at the first '=', so the value may contain more of them: --root=a=b gives the folder
  // "a=b".
  const size_t equals = arg.find('=');
  const std::string name = equals == std::string::npos ? arg : arg.substr(0, equals);
  const ValueOption* option = valueOption(name);
  if (option == nullptr) {
    error = "unknown option " + name;
    return false;
  }
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (i + 1 < argc) {
    // The next argument is taken whatever it looks like, so "--root --stems" names a folder
    // "--stems". Since `i` is the caller's loop index, the value is not parsed again as an
    // argument.
    value = argv[++i];
  } else {
    error = name + " needs a value";
    return false;
  }
  return option->take(value, options, error);
}

bool takePositional(const std::vector<std::string>& positional, PlixToWavOptions& options,
                    std::string& error) {
  if (positional.empty() || positional.size() > 2) {
    error = positional.empty() ? "no song file given" : "too many arguments";
    return false;
  }
  options.input = positional[0];
  options.output = positional.size() == 2 ? positional[1] : std::string();
  // An empty output stands for "none given", so an empty name given explicitly is refused rather
  // than mistaken for that.
  if (positional.size() == 2 && options.output.empty()) {
    error = "the output name is empty";
    return false;
  }
  return true;
}

}  // namespace

bool parsePlixToWavArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                             std::string& error) {
  // Succeeds without a song name or any other option having been read, so the caller has to look
  // at help and version before using the input.
  if (asksForHelpOrVersion(argc, argv, options)) return true;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A single dash does not start an option: "-" and "-x" are positional. After "--" everything
    // is, which lets a song's name begin with two dashes.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--stems") {
      options.stems = true;
    } else if (!takeOption(argc, argv, i, options, error)) {
      return false;
    }
  }
  return takePositional(positional, options, error);
}

}  // namespace quorvel
