// The file format a bounce is written in: chosen by the output's extension or
// by --format, and handed to libsndfile as its format code and settings.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/plixtowav/renderer.h"

namespace quorvel {

enum class OutputFormat { Wav, Flac, Ogg, Opus, Mp3 };

// Vorbis quality when none is asked for: transparent for most material at
// about 190 kbit/s, what musicians usually share.
constexpr double DEFAULT_OGG_QUALITY = 0.6;

// The Ogg stream serial when the caller chooses none: fixed, as every
// byte of a bounce is.
constexpr uint32_t DEFAULT_STREAM_SERIAL = 0x71756F72;  // "quor"

struct OutputEncoding {
  OutputFormat format = OutputFormat::Wav;
  const char* label = "WAV";  // in messages: "Finished writing WAV file ..."
  const char* extension = "wav";
  int sndfileFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // Opus knows no 44.1 kHz: its files are written at 48 kHz.
  int32_t sampleRate = RENDER_RATE;
  // libsndfile's quality of the lossy formats, 0 (smallest) to 1 (best);
  // none: the encoder's own default.
  std::optional<double> quality;
  // The serial number of an Ogg file's stream (Vorbis, Opus). Chosen by the
  // caller from what it renders, so that one render gives the same bytes
  // every time.
  uint32_t streamSerial = DEFAULT_STREAM_SERIAL;
};

// The format a --format word (wav, flac, ogg, opus, mp3) or a file name's
// extension (those, and oga) names, in any case; none for anything else.
std::optional<OutputFormat> formatByName(const std::string& name);

// Whether this build and the installed libsndfile can write the format; when
// not, `why` says so.
bool formatWritable(OutputFormat format, std::string& why);

// Settles the output's encoding: by `formatName` (from --format) when not
// empty, else by the extension of `output`; a name without an extension is
// WAV, as it always was. `quality` applies to the lossy formats only. On a
// mistake returns false with the reason in `error`.
bool chooseOutputEncoding(const std::string& output, const std::string& formatName,
                          std::optional<double> quality, OutputEncoding& encoding,
                          std::string& error);

// Feeds rendered 16-bit stereo 44.1 kHz frames to an open libsndfile handle
// in the encoding's rate, converting through a resampler where that differs.
class FrameWriter {
 public:
  FrameWriter(SNDFILE* file, const OutputEncoding& encoding);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Applies the encoder settings; call before the first write.
  bool start(std::string& error);
  bool write(const int16_t* frames, int32_t count, std::string& error);
  // Writes what the resampler still holds.
  bool finish(std::string& error);

 private:
  struct Resampler;
  bool pushResampled(const int16_t* frames, int32_t count, bool last, std::string& error);

  SNDFILE* file_;
  const OutputEncoding& encoding_;
  std::unique_ptr<Resampler> resampler_;
  std::vector<float> floats_;
};

}  // namespace quorvel
