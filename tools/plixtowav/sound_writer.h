// A render written out: the frames a SongRenderer gives, encoded in the
// chosen format, into a file (through a temporary file) or a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "song/atomic_file.h"
#include "tools/plixtowav/output_format.h"
#include "tools/plixtowav/renderer.h"

namespace quorvel {

// The most data bytes one WAV file can hold (its sizes are 32-bit; the rest
// of the range is left for the header).
constexpr int64_t MAX_WAV_DATA_BYTES = 0xFFFFFFFFLL - 4096;
constexpr int64_t WAV_FRAME_BYTES = 4;
// Frames rendered and written at a time: 16 KB a write.
constexpr int32_t CHUNK_FRAMES = 16 * RENDER_BLOCK_FRAMES;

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

// Renders each channel alone (SongRenderer::renderStems) in one pass, stem c
// into targets[c] in encodings[c]: prepared files (not streams), one per
// channel the renderer sounds. Each replaces its path only once every stem is
// complete; on failure returns false with the reason, and no stem is left
// (but for the rare rename that fails after others were made).
bool writeStemFiles(std::vector<OutputTarget>& targets, SongRenderer& renderer,
                    const std::vector<OutputEncoding>& encodings, std::string& reason,
                    const std::function<void(int64_t framesDone)>& progress = {});

// The 44-byte header of a 16-bit stereo 44 100 Hz WAV file of `frames` frames.
std::vector<uint8_t> wavHeader(int64_t frames);

}  // namespace quorvel
