#include "tools/plixtowav/plixtowav.h"

#include <SDL.h>
#include <sndfile.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>
#include <vector>

#include "audio/sample_loader.h"
#include "song/atomic_file.h"
#include "song/config.h"
#include "song/song_file.h"

namespace quorvel {

namespace {

constexpr const char* CONFIG_FILE = "quorvel.conf";
constexpr int32_t CHUNK_FRAMES = 16 * RENDER_BLOCK_FRAMES;  // 16 KB a write

const char* const USAGE = "Usage: plixtowav [options] SONG.plix [OUT.wav]\n";

const char* const HELP =
    "Renders a quorvel song to a 16-bit stereo 44100 Hz WAV file, or to FLAC,\n"
    "Ogg Vorbis, Opus (48000 Hz) or MP3 when OUT ends in .flac, .ogg, .opus or\n"
    ".mp3. Without OUT the output is the song's name with the extension wav\n"
    "(or that of --format).\n"
    "\n"
    "Options:\n"
    "  --format F           wav, flac, ogg, opus or mp3, whatever OUT ends in\n"
    "  --quality Q          ogg, opus, mp3: from 0 (smallest) to 1 (best);\n"
    "                       ogg 0.6 unless given\n"
    "  --loops N            play the song N times (default 1)\n"
    "  --tail S             S seconds after the last step (default: until every\n"
    "                       sample has ended, at most 10)\n"
    "  --soft-clipping 0|1  halve the sum at every mix (default: line 2 of\n"
    "                       ./quorvel.conf, else 0)\n"
    "  --root DIR           the folder sample paths are relative to (default: .)\n"
    "  --help               show this text\n"
    "  --version            show the version\n";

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

bool parseSeconds(const std::string& text, double& seconds) {
  if (text.empty() || text[0] == '-' || text[0] == '+' ||
      std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) {
    return false;
  }
  seconds = value;
  return true;
}

// The soft-clipping shift the sequencer would use here: line 2 of its
// configuration file, when that file is there and readable, else 0.
int32_t configuredSoftClipping() {
  Settings settings;
  std::ostringstream ignored;
  if (!readConfig(CONFIG_FILE, settings, ignored)) return 0;
  return settings.softClipping;
}

SDL_AudioSpec outputFormat() {
  SDL_AudioSpec format;
  std::memset(&format, 0, sizeof format);
  format.freq = RENDER_RATE;
  format.format = AUDIO_S16LSB;
  format.channels = 2;
  format.samples = RENDER_BLOCK_FRAMES;
  return format;
}

// Decodes the samples the channels use, each at its index; the rest stay
// empty, as they would never sound. A sample that cannot be loaded stays
// empty too (its channels are silent) and is named in a warning.
void loadSamples(Song& song, const SamplePathList& paths, const std::string& root,
                 std::ostream& err) {
  std::vector<bool> used(paths.size(), false);
  for (const Channel& c : song.channels) {
    if (c.sampleIndex >= 0 && static_cast<size_t>(c.sampleIndex) < paths.size()) {
      used[static_cast<size_t>(c.sampleIndex)] = true;
    }
  }
  const SDL_AudioSpec format = outputFormat();
  for (size_t i = 0; i < paths.size(); ++i) {
    auto sample = std::make_unique<Sample>(std::string(paths[i]));
    if (used[i]) {
      const std::string file = resolveSamplePath(root, std::string(paths[i]));
      struct stat st;
      std::string reason;
      if (::stat(file.c_str(), &st) != 0) {
        reason = std::strerror(errno);
      } else {
        const int code = loadSample(*sample, file, format);
        if (code == -1) reason = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        if (code == SAMPLE_OUT_OF_MEMORY)
          reason = "not enough memory";
        else if (code < -1)
          reason = "cannot be converted to 44100 Hz 16-bit stereo";
      }
      if (!reason.empty()) {
        err << "WARNING: Sample \"" << file << "\" cannot be loaded: " << reason
            << ". Its channels stay silent.\n";
      }
    }
    song.sampleBank.append(std::move(sample));
  }
}

std::string formatClock(double seconds) {
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

// One line on a terminal, redrawn at most ten times a second.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool enabled, int64_t total)
      : err_(err), enabled_(enabled && total > 0), total_(total), start_(Clock::now()) {}

  void update(int64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    shown_ = true;
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    constexpr int WIDTH = 30;
    const int filled = static_cast<int>(fraction * WIDTH);
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(WIDTH - filled), ' ') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    line += percent;
    line += fraction > 0 ? "  " + formatClock(elapsed * (1 - fraction) / fraction) + " left"
                         : std::string("  --:-- left");
    line += "  ";
    err_ << line << std::flush;
  }

  void clear() {
    if (!enabled_ || !shown_) return;
    err_ << '\r' << std::string(60, ' ') << '\r' << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool enabled_;
  int64_t total_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
};

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

// A render can take minutes. One ended by Ctrl-C, a hang-up or a kill must
// not leave its unfinished temporary file behind: while it is written, these
// signals remove it and then end the program as they would have.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
char pendingFile[4096];
volatile sig_atomic_t pendingFileSet = 0;

void removePendingFile(int signal) {
  if (pendingFileSet) ::unlink(pendingFile);
  // The handler was reset to the default on entry, and the signal is held
  // while it runs: raised again, it ends the program once the handler returns.
  ::raise(signal);
}

class PendingFileGuard {
 public:
  explicit PendingFileGuard(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), pendingFile, sizeof pendingFile - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof pendingFile - 1) return;
    pendingFile[n] = '\0';
    pendingFileSet = 1;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removePendingFile;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
      sigaction(CLEANUP_SIGNALS[i], nullptr, &previous_[i]);
      // A signal the program was started to ignore stays ignored.
      if (previous_[i].sa_handler != SIG_IGN) sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
    installed_ = true;
  }
  ~PendingFileGuard() {
    if (!installed_) return;
    for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
      sigaction(CLEANUP_SIGNALS[i], &previous_[i], nullptr);
    }
    pendingFileSet = 0;
  }
  PendingFileGuard(const PendingFileGuard&) = delete;
  PendingFileGuard& operator=(const PendingFileGuard&) = delete;

 private:
  struct sigaction previous_[std::size(CLEANUP_SIGNALS)];
  bool installed_ = false;
};

}  // namespace

bool parsePlixToWavArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                             std::string& error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    // --name VALUE or --name=VALUE
    std::string name = arg;
    std::string value;
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    if (name != "--loops" && name != "--tail" && name != "--soft-clipping" && name != "--root" &&
        name != "--format" && name != "--quality") {
      error = "unknown option " + name;
      return false;
    }
    if (equals == std::string::npos) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (name == "--loops") {
      if (!parseLoops(value, options.loops)) {
        error = "--loops takes a whole number of passes from 1 up, not \"" + value + "\"";
        return false;
      }
    } else if (name == "--tail") {
      double seconds = 0;
      if (!parseSeconds(value, seconds)) {
        error = "--tail takes a number of seconds from 0 up, not \"" + value + "\"";
        return false;
      }
      options.tailSeconds = seconds;
    } else if (name == "--soft-clipping") {
      if (value != "0" && value != "1") {
        error = "--soft-clipping takes 0 or 1, not \"" + value + "\"";
        return false;
      }
      options.softClipping = value == "1" ? 1 : 0;
    } else if (name == "--format") {
      options.format = value;
    } else if (name == "--quality") {
      double quality = 0;
      if (!parseSeconds(value, quality) || quality > 1) {
        error = "--quality takes a number from 0 to 1, not \"" + value + "\"";
        return false;
      }
      options.quality = quality;
    } else {
      if (value.empty()) {
        error = "--root needs a folder";
        return false;
      }
      options.root = value;
    }
  }
  if (options.help || options.version) return true;
  if (positional.empty() || positional.size() > 2) {
    error = positional.empty() ? "no song file given" : "too many arguments";
    return false;
  }
  options.input = positional[0];
  options.output = positional.size() == 2 ? positional[1] : std::string();
  if (positional.size() == 2 && options.output.empty()) {
    error = "the output name is empty";
    return false;
  }
  return true;
}

std::string wavOutputName(const std::string& input) { return exportName(input, "wav"); }

std::string resolveSamplePath(const std::string& root, const std::string& path) {
  if (path.empty() || path[0] == '/' || root.empty() || root == ".") return path;
  return root.back() == '/' ? root + path : root + "/" + path;
}

bool writeWavFile(const std::string& path, SongRenderer& renderer, std::string& reason,
                  const std::function<void(int64_t)>& progress, const OutputEncoding& encoding) {
  const AtomicWriteResult result = writeFileAtomicallyThroughFd(path, [&](int fd) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = encoding.sampleRate;
    info.channels = 2;
    info.format = encoding.sndfileFormat;
    const PendingFileGuard guard(fd);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) return std::string("open: ") + sf_strerror(nullptr);
    std::string failure;
    try {
      FrameWriter writer(file, encoding);
      std::vector<int16_t> chunk(2 * static_cast<size_t>(CHUNK_FRAMES));
      for (bool ok = writer.start(failure); ok;) {
        const int32_t frames = renderer.render(chunk.data(), CHUNK_FRAMES);
        if (frames == 0) {
          writer.finish(failure);
          break;
        }
        if (!writer.write(chunk.data(), frames, failure)) break;
        if (progress) progress(renderer.framesDone());
      }
    } catch (const std::bad_alloc&) {
      failure = "not enough memory";
    }
    const int closed = sf_close(file);
    if (failure.empty() && closed != 0) failure = std::string("close: ") + sf_error_number(closed);
    // Synced here, while the guard still holds: the wait for the disk is the
    // long part, and the later sync before the rename then finds nothing left.
    if (failure.empty() && ::fsync(fd) != 0) failure = std::string("sync: ") + std::strerror(errno);
    return failure;
  });
  reason = result.reason;
  return result.ok;
}

int runPlixToWav(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool progressBar) {
  PlixToWavOptions options;
  std::string error;
  if (!parsePlixToWavArguments(argc, argv, options, error)) {
    err << "plixtowav: " << error << "\n" << USAGE << "Try plixtowav --help.\n";
    return 1;
  }
  if (options.help) {
    out << USAGE << HELP;
    return 0;
  }
  if (options.version) {
    out << "plixtowav (quorvel) " << QUORVEL_VERSION << "\n";
    return 0;
  }

  SongFileData data;
  ReadResult read;
  try {
    read = readSongFile(options.input, data);
  } catch (const std::bad_alloc&) {
    read.status = ReadStatus::OutOfMemory;
  }
  if (read.status == ReadStatus::CannotOpen) {
    err << "Can't open the .plix file.\n";
    return 1;
  }
  if (read.version != SONG_FILE_VERSION) {
    err << "WARNING: Versions do not match, possible crach can occur.\n";
  }
  if (read.status != ReadStatus::Ok) {
    err << "Error occured while reading the .plix file.\n";
    return 1;
  }

  Song song;
  song.lastPattern = data.lastPattern;
  song.bpm = data.bpm;
  song.linesPerBeat = data.linesPerBeat;
  song.channels = std::move(data.channels);

  RenderSettings settings;
  settings.loops = options.loops;
  settings.tailSeconds = options.tailSeconds;
  settings.softClipping = options.softClipping ? *options.softClipping : configuredSoftClipping();
  SongRenderer renderer(song, settings);

  OutputEncoding encoding;
  std::string formatError;
  const bool formatChosen =
      chooseOutputEncoding(options.output, options.format, options.quality, encoding, formatError);
  const std::string output =
      options.output.empty() ? exportName(options.input, encoding.extension) : options.output;
  if (sameFile(output, options.input)) {
    err << "Error while writing " << encoding.label << " file '" << output
        << "': it is the song file itself.\n";
    return 1;
  }
  if (!formatChosen) {
    err << "plixtowav: " << formatError << ".\n";
    return 1;
  }
  // Both limits are checked on the longest output the settings allow, so
  // that nothing is rendered only to be refused at the end.
  const int64_t maxFrames = renderer.maxFrames();
  if (maxFrames > MAX_RENDER_SECONDS * RENDER_RATE) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(maxFrames) / RENDER_RATE / 3600);
    err << "The song is too long to render: " << hours << " hours of audio, more than 24.\n";
    return 1;
  }
  if (encoding.format == OutputFormat::Wav && maxFrames > MAX_WAV_DATA_BYTES / WAV_FRAME_BYTES) {
    char gib[32];
    std::snprintf(gib, sizeof gib, "%.2f",
                  static_cast<double>(maxFrames) * WAV_FRAME_BYTES / (1024.0 * 1024 * 1024));
    err << "The song is too long for a WAV file: " << gib
        << " GiB of sound, more than the 4 GiB a WAV file can hold.\n";
    return 1;
  }
  try {
    loadSamples(song, data.samplePaths, options.root, err);
  } catch (const std::bad_alloc&) {
    err << "Not enough memory for the song's samples.\n";
    return 1;
  }
  data = SongFileData();

  // The ring-out after the song has no known length: the bar counts the song
  // (and a tail asked for) and waits at 100% while samples ring out.
  ProgressBar bar(err, progressBar, options.tailSeconds ? maxFrames : renderer.songFrames());
  std::string reason;
  const bool written = writeWavFile(
      output, renderer, reason, [&](int64_t done) { bar.update(done); }, encoding);
  bar.clear();
  if (!written) {
    err << "Error while writing " << encoding.label << " file '" << output << "': " << reason
        << ".\n";
    return 1;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(renderer.framesDone()) / RENDER_RATE);
  out << "Finished writing " << encoding.label << " file '" << output << "' (" << seconds
      << " s).\n";
  return 0;
}

}  // namespace quorvel
