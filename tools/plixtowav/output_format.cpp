#include "tools/plixtowav/output_format.h"

#ifdef QUORVEL_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace quorvel {

namespace {

struct FormatEntry {
  OutputFormat format;
  const char* name;  // the --format word and the usual extension
  const char* label;
  int sndfileFormat;
  int32_t sampleRate;
  bool lossy;
};

// WAV stays first because entryOf falls back to the first row. A rate other than RENDER_RATE makes
// the format depend on libsamplerate, in formatWritable as in FrameWriter::start.
constexpr FormatEntry FORMATS[] = {
    {OutputFormat::Wav, "wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, RENDER_RATE, false},
    {OutputFormat::Flac, "flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, RENDER_RATE, false},
    {OutputFormat::Ogg, "ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, RENDER_RATE, true},
    {OutputFormat::Opus, "opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, true},
    {OutputFormat::Mp3, "mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, RENDER_RATE, true},
};

const FormatEntry& entryOf(OutputFormat format) {
  for (const FormatEntry& e : FORMATS) {
    if (e.format == format) return e;
  }
  return FORMATS[0];
}

std::string lowercase(std::string text) {
  // tolower is undefined for negative values, which bytes above 0x7F are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extension of the path's last component, as exportName replaces it;
// empty when there is none.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A dot at or before the start of the last component does not count: "a.b/song" and "dir/.ogg"
  // have no extension, while "dir/song.ogg" gives "ogg".
  if (dot == std::string::npos || dot <= start) return std::string();
  return path.substr(dot + 1);
}

constexpr double MIN_MP3_QUALITY = 0.001;

// The handle's error in words. libsndfile 1.2.0's Vorbis encoder leaves a
// code of its own (-1) that sf_strerror would print to standard output, the
// stream of a render to "-", before it returns its text.
std::string libraryError(SNDFILE* file) {
  const int code = sf_error(file);
  if (code < 0) return "libsndfile error " + std::to_string(code);
  return sf_strerror(file);
}

const char* const FORMAT_LIST = "wav, flac, ogg, opus or mp3";

}  // namespace

std::optional<OutputFormat> formatByName(const std::string& name) {
  const std::string word = lowercase(name);
  if (word == "oga") return OutputFormat::Ogg;  // libsndfile's name for Ogg audio
  for (const FormatEntry& e : FORMATS) {
    if (word == e.name) return e.format;
  }
  return std::nullopt;
}

bool formatWritable(OutputFormat format, std::string& why) {
  const FormatEntry& e = entryOf(format);
#ifndef QUORVEL_HAVE_SAMPLERATE
  if (e.sampleRate != RENDER_RATE) {
    why = std::string("this plixtowav was built without libsamplerate, which ") + e.label +
          " needs for its " + std::to_string(e.sampleRate) + " Hz";
    return false;
  }
#endif
  // Asks the library at run time, since a libsndfile can be built without some of its encoders.
  SF_INFO info{};
  info.samplerate = e.sampleRate;
  info.channels = 2;
  info.format = e.sndfileFormat;
  if (sf_format_check(&info) == SF_TRUE) return true;
  why = std::string("the installed ") + sf_version_string() + " cannot write " + e.label + " files";
  return false;
}

bool chooseOutputEncoding(const std::string& output, const std::string& formatName,
                          std::optional<double> quality, OutputEncoding& encoding,
                          std::string& error) {
  std::optional<OutputFormat> format;
  if (!formatName.empty()) {
    format = formatByName(formatName);
    // formatByName also knows "oga", but only as an extension: as a --format word it is refused,
    // in line with FORMAT_LIST.
    if (!format || lowercase(formatName) == "oga") {
      error = "--format takes " + std::string(FORMAT_LIST) + ", not \"" + formatName + "\"";
      return false;
    }
  } else {
    const std::string extension = extensionOf(output);
    format = extension.empty() ? OutputFormat::Wav : formatByName(extension);
    if (!format) {
      error = "\"" + output + "\" ends in ." + extension +
              ", which names no format plixtowav writes (" + FORMAT_LIST +
              "); choose one with --format";
      return false;
    }
  }
  const FormatEntry& e = entryOf(*format);
  std::string why;
  if (!formatWritable(e.format, why)) {
    error = "cannot write " + std::string(e.label) + ": " + why;
    return false;
  }
  if (quality && !e.lossy) {
    error = std::string("--quality is for ogg, opus and mp3; ") + e.label + " is lossless";
    return false;
  }
  // Filled in only after every check has passed, so a refused choice leaves the caller's encoding
  // as it was.
  encoding.format = e.format;
  encoding.label = e.label;
  encoding.extension = e.name;
  encoding.sndfileFormat = e.sndfileFormat;
  encoding.sampleRate = e.sampleRate;
  encoding.quality = quality;
  // Opus and MP3 without a --quality keep an empty quality; start then sends no command and the
  // encoder uses its own default.
  if (!quality && e.format == OutputFormat::Ogg) encoding.quality = DEFAULT_OGG_QUALITY;
  return true;
}

// Only Opus goes through here: libsamplerate's sinc converter, fed as the
// render goes, so that no block boundary leaves a seam.
struct FrameWriter::Resampler {
#ifdef QUORVEL_HAVE_SAMPLERATE
  SRC_STATE* state = nullptr;
  ~Resampler() {
    if (state) src_delete(state);
  }
#endif
  double ratio = 1;
  std::vector<float> in;
  std::vector<float> out;
};

FrameWriter::FrameWriter(SNDFILE* file, const OutputEncoding& encoding)
    : file_(file), encoding_(encoding) {}

// Defined here, where Resampler is a complete type, because destroying resampler_ has to run its
// destructor.
FrameWriter::~FrameWriter() = default;

bool FrameWriter::start(std::string& error) {
  if (encoding_.quality) {
    double quality = *encoding_.quality;
    // libsndfile takes MP3's quality 0 to LAME's VBR quality 10, past the
    // end of LAME's scale (0 to 9.999), and refuses it; LAME's own smallest
    // is what 0 means.
    if (encoding_.format == OutputFormat::Mp3) quality = std::max(quality, MIN_MP3_QUALITY);
    if (sf_command(file_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality) != SF_TRUE) {
      error = std::string("quality: ") + libraryError(file_);
      return false;
    }
  }
  if (encoding_.sampleRate == RENDER_RATE) return true;
#ifdef QUORVEL_HAVE_SAMPLERATE
  resampler_ = std::make_unique<Resampler>();
  int code = 0;
  resampler_->state = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &code);
  if (!resampler_->state) {
    error = std::string("resampler: ") + src_strerror(code);
    return false;
  }
  resampler_->ratio = static_cast<double>(encoding_.sampleRate) / RENDER_RATE;
  return true;
#else
  error = "no resampler in this build";
  return false;
#endif
}

bool FrameWriter::write(const int16_t* frames, int32_t count, std::string& error) {
  if (resampler_) return pushResampled(frames, count, false, error);
  // The lossy encoders work on floats. libsndfile 1.2.0 garbles 16-bit input
  // to its MP3 encoder (a burst of noise from the second frame on), so they
  // are all given floats.
  if (entryOf(encoding_.format).lossy) {
    floats_.resize(2 * static_cast<size_t>(count));
    for (size_t i = 0; i < floats_.size(); ++i) floats_[i] = frames[i] / 32768.0f;
    if (sf_writef_float(file_, floats_.data(), count) != count) {
      error = std::string("write: ") + libraryError(file_);
      return false;
    }
    return true;
  }
  if (sf_writef_short(file_, frames, count) != count) {
    error = std::string("write: ") + libraryError(file_);
    return false;
  }
  return true;
}

bool FrameWriter::finish(std::string& error) {
  if (resampler_) return pushResampled(nullptr, 0, true, error);
  return true;
}

bool FrameWriter::pushResampled([[maybe_unused]] const int16_t* frames,
                                [[maybe_unused]] int32_t count, [[maybe_unused]] bool last,
                                std::string& error) {
#ifdef QUORVEL_HAVE_SAMPLERATE
  Resampler& r = *resampler_;
  r.in.resize(2 * static_cast<size_t>(count));
  if (count > 0) src_short_to_float_array(frames, r.in.data(), 2 * count);
  const long room = static_cast<long>(count * r.ratio) + 1024;
  r.out.resize(2 * static_cast<size_t>(room));
  SRC_DATA data{};
  data.data_in = r.in.data();
  data.input_frames = count;
  data.src_ratio = r.ratio;
  data.end_of_input = last ? 1 : 0;
  // The converter keeps what it cannot use yet; at the end it is called until
  // it has nothing left to give.
  for (;;) {
    data.data_out = r.out.data();
    data.output_frames = room;
    const int code = src_process(r.state, &data);
    if (code != 0) {
      error = std::string("resampler: ") + src_strerror(code);
      return false;
    }
    if (data.output_frames_gen > 0 &&
        sf_writef_float(file_, r.out.data(), data.output_frames_gen) != data.output_frames_gen) {
      error = std::string("write: ") + libraryError(file_);
      return false;
    }
    if (data.input_frames_used == 0 && data.output_frames_gen == 0 && !last) {
      error = "resampler: no progress";
      return false;
    }
    data.data_in += 2 * data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return true;
  }
#else
  error = "no resampler in this build";
  return false;
#endif
}

}  // namespace quorvel
