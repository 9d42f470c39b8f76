// plixtowav: a song file bounced to a 16-bit stereo 44 100 Hz WAV file through
// the sample import, step actions and mixer the sequencer plays it with.
// Its parts: the command line (arguments.h), the writing of the sound
// (sound_writer.h), the removal of an unfinished file on a signal
// (pending_file.h); the run that ties them together is here.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/plixtowav/arguments.h"
#include "tools/plixtowav/sound_writer.h"

namespace quorvel {

// Longest song rendered.
constexpr int64_t MAX_RENDER_SECONDS = 24 * 60 * 60;
// Most steps rendered: one a millisecond for 24 hours, the most a song with
// steps of at least 1 ms can have. Steps of 0 ms (above 15 000 BPM) take no
// time but still take work.
constexpr int64_t MAX_RENDER_STEPS = MAX_RENDER_SECONDS * 1000;

// The input path with the extension of its last component replaced by "wav",
// or with ".wav" appended when that component has none (the rule plixtomid
// follows for "mid").
std::string wavOutputName(const std::string& input);

// Where a sample path of the song is looked for: relative paths below `root`,
// absolute ones as they are.
std::string resolveSamplePath(const std::string& root, const std::string& path);

// The serial number of an Ogg bounce's stream: a hash of the song file's
// bytes, the render's settings and its format, and `channel` (-1 for the
// mix). One song rendered alike gives the same bytes every time, and bounces
// that differ get serials of their own, as streams chained one after another
// in one file must.
uint32_t renderSerial(const std::string& songBytes, const RenderSettings& settings,
                      const OutputEncoding& encoding, int32_t channel);

// The whole program: arguments as main receives them; results to `out`,
// messages, warnings and the progress bar to `err`. `progressBar` says whether
// `err` is a terminal. Returns the exit status.
int runPlixToWav(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool progressBar);

}  // namespace quorvel
