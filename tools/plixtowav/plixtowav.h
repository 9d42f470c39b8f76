// plixtowav: a song file bounced to a 16-bit stereo 44 100 Hz WAV file through
// the sample import, step actions and mixer the sequencer plays it with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "song/atomic_file.h"
#include "song/song.h"
#include "tools/plixtowav/output_format.h"
#include "tools/plixtowav/renderer.h"

namespace quorvel {

// Longest song rendered, and the most data bytes one WAV file can hold (its
// sizes are 32-bit; the rest of the range is left for the header).
constexpr int64_t MAX_RENDER_SECONDS = 24 * 60 * 60;
constexpr int64_t MAX_WAV_DATA_BYTES = 0xFFFFFFFFLL - 4096;
constexpr int64_t WAV_FRAME_BYTES = 4;
// Most steps rendered: one a millisecond for 24 hours, the most a song with
// steps of at least 1 ms can have. Steps of 0 ms (above 15 000 BPM) take no
// time but still take work.
constexpr int64_t MAX_RENDER_STEPS = MAX_RENDER_SECONDS * 1000;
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
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. On a mistake returns false
// with the reason in `error`.
bool parsePlixToWavArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                             std::string& error);

// The input path with the extension of its last component replaced by "wav",
// or with ".wav" appended when that component has none (the rule plixtomid
// follows for "mid").
std::string wavOutputName(const std::string& input);

// Where a sample path of the song is looked for: relative paths below `root`,
// absolute ones as they are.
std::string resolveSamplePath(const std::string& root, const std::string& path);

// Renders to `path` in `encoding` (16-bit stereo 44 100 Hz WAV unless told
// otherwise) through a temporary file that replaces `path` only once
// complete. `progress` is called now and then with the frames done. On
// failure returns false with the reason, and nothing is left behind.
bool writeWavFile(const std::string& path, SongRenderer& renderer, std::string& reason,
                  const std::function<void(int64_t framesDone)>& progress = {},
                  const OutputEncoding& encoding = OutputEncoding());
// The same into a prepared output. A stream (a device, a pipe, standard
// output) cannot be sought back in: a WAV gets a header for `streamFrames`
// frames first, which must be what the renderer gives.
bool writeWavFile(OutputTarget& target, SongRenderer& renderer, int64_t streamFrames,
                  std::string& reason, const std::function<void(int64_t framesDone)>& progress = {},
                  const OutputEncoding& encoding = OutputEncoding());

// The 44-byte header of a 16-bit stereo 44 100 Hz WAV file of `frames` frames.
std::vector<uint8_t> wavHeader(int64_t frames);

// The whole program: arguments as main receives them; results to `out`,
// messages, warnings and the progress bar to `err`. `progressBar` says whether
// `err` is a terminal. Returns the exit status.
int runPlixToWav(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool progressBar);

}  // namespace quorvel
