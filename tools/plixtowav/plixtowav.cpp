#include "tools/plixtowav/plixtowav.h"

#include <SDL.h>
#include <pthread.h>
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
#include <optional>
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
    "(or that of --format); - writes to standard output (and every message to\n"
    "standard error).\n"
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
  // Digits with at most one decimal point: strtod alone would also take
  // "0x10" (16), "1e3", "inf" and leading blanks.
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  if (digits == 0 || points > 1) return false;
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
// empty, as they would never sound. A file named by several lines (however
// spelled) is decoded once. A sample that cannot be found or read stays empty
// too (its channels are silent) and is named in a warning. Returns false when
// memory ran out: the render would lose those channels' sound.
//
// A relative path not found below `root` is looked for below `fallbackRoot`
// (when not empty); `fromFallback` counts the samples found there.
bool loadSamples(Song& song, const SamplePathList& paths, const std::string& root,
                 const std::string& fallbackRoot, int& fromFallback, std::ostream& err) {
  std::vector<bool> used(paths.size(), false);
  for (const Channel& c : song.channels) {
    if (c.sampleIndex >= 0 && static_cast<size_t>(c.sampleIndex) < paths.size()) {
      used[static_cast<size_t>(c.sampleIndex)] = true;
    }
  }
  SampleListOptions options;
  options.wanted = &used;
  options.fileFor = [&](std::string_view line) {
    const std::string path(line);
    std::string file = resolveSamplePath(root, path);
    struct stat st;
    if (fallbackRoot.empty() || path.empty() || path[0] == '/' || ::stat(file.c_str(), &st) == 0)
      return file;
    std::string other = resolveSamplePath(fallbackRoot, path);
    if (::stat(other.c_str(), &st) != 0) return file;
    ++fromFallback;
    return other;
  };
  options.failed = [&](size_t, const std::string& file, int code) {
    if (code == SAMPLE_OUT_OF_MEMORY) {
      err << "Not enough memory for the sample \"" << file << "\".\n";
      return;
    }
    const std::string reason = code == -1
                                   ? std::string("not a readable WAV file (") + SDL_GetError() + ")"
                                   : std::string("cannot be converted to 44100 Hz 16-bit stereo");
    err << "WARNING: Sample \"" << file << "\" cannot be loaded: " << reason
        << ". Its channels stay silent.\n";
  };
  return loadSampleList(song.sampleBank, paths, outputFormat(), options);
}

// The run folder a song in its saves/ folder was saved from, or empty when
// the song lies elsewhere or that folder is the current one.
std::string runFolderOf(const std::string& input) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path song = fs::absolute(fs::path(input), ec).lexically_normal();
  if (ec || song.parent_path().filename() != "saves") return {};
  const fs::path run = song.parent_path().parent_path();
  if (fs::equivalent(run, fs::current_path(ec), ec)) return {};
  return run.string();
}

// Whether any channel's sample was loaded, or the song has no channel that
// names one: with every sample missing, a render would be pure silence that
// looks like success.
bool anySampleSounds(const Song& song) {
  bool named = false;
  for (const Channel& c : song.channels) {
    if (!song.sampleBank.validIndex(c.sampleIndex)) continue;
    named = true;
    if (!song.sampleBank[c.sampleIndex].empty()) return true;
  }
  return !named;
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

// The output's extension with its dot (".wav"), or nothing: the leftovers
// of a run are recognised by it.
std::string outputExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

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
  explicit PendingFileGuard(const std::string& path) {
    if (path.empty() || path.size() >= sizeof pendingFile) return;
    std::memcpy(pendingFile, path.c_str(), path.size() + 1);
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

// Holds the cleanup signals while the temporary file is made and its guard
// set up: a kill between the two would otherwise end the program with the
// file made and nothing yet to remove it. A signal that came meanwhile is
// delivered when they are let through again, to the guard's handler.
class HeldCleanupSignals {
 public:
  HeldCleanupSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : CLEANUP_SIGNALS) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldCleanupSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldCleanupSignals(const HeldCleanupSignals&) = delete;
  HeldCleanupSignals& operator=(const HeldCleanupSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

bool parsePlixToWavArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                             std::string& error) {
  // --help and --version are honoured wherever they stand before "--", even
  // after a mistake or in the place of another option's value.
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (std::string(argv[i]) == "--help") options.help = true;
    if (std::string(argv[i]) == "--version") options.version = true;
  }
  if (options.help || options.version) return true;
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
      // The same shift quorvel.conf's second line gives the mixer, which
      // holds it to 0..31.
      const bool digits = !value.empty() && value.size() <= 2 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || std::stoi(value) > MAX_SOFT_CLIPPING) {
        error = "--soft-clipping takes a shift from 0 to 31, not \"" + value + "\"";
        return false;
      }
      options.softClipping = std::stoi(value);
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
      options.rootGiven = true;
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

namespace {

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Into a device or a pipe, which cannot seek back: the header first, with
// the sizes of `frames` frames, then the frames as little-endian 16-bit.
std::string streamWav(int fd, SongRenderer& renderer, int64_t frames,
                      const std::function<void(int64_t)>& progress) {
  const std::vector<uint8_t> header = wavHeader(frames);
  int error = 0;
  if (!writeAll(fd, header.data(), header.size(), error))
    return std::string("write: ") + std::strerror(error);
  std::vector<int16_t> chunk(2 * static_cast<size_t>(CHUNK_FRAMES));
  std::vector<uint8_t> bytes(chunk.size() * 2);
  for (;;) {
    const int32_t got = renderer.render(chunk.data(), CHUNK_FRAMES);
    if (got == 0) break;
    const size_t values = 2 * static_cast<size_t>(got);
    for (size_t i = 0; i < values; ++i) {
      const uint16_t v = static_cast<uint16_t>(chunk[i]);
      bytes[2 * i] = static_cast<uint8_t>(v);
      bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (!writeAll(fd, bytes.data(), 2 * values, error))
      return std::string("write: ") + std::strerror(error);
    if (progress) progress(renderer.framesDone());
  }
  return {};
}

}  // namespace

std::vector<uint8_t> wavHeader(int64_t frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames * WAV_FRAME_BYTES);
  std::vector<uint8_t> h;
  for (char c : std::string("RIFF")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, 16, 4);                             // fmt chunk size
  putLittleEndian(h, 1, 2);                              // PCM
  putLittleEndian(h, 2, 2);                              // channels
  putLittleEndian(h, RENDER_RATE, 4);                    // frames per second
  putLittleEndian(h, RENDER_RATE * WAV_FRAME_BYTES, 4);  // bytes per second
  putLittleEndian(h, WAV_FRAME_BYTES, 2);                // bytes per frame
  putLittleEndian(h, 16, 2);                             // bits per value
  for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, dataBytes, 4);
  return h;
}

bool writeWavFile(OutputTarget& target, SongRenderer& renderer, int64_t streamFrames,
                  std::string& reason, const std::function<void(int64_t)>& progress,
                  const OutputEncoding& encoding) {
  const AtomicWriteResult result = writeOutput(target, [&](int fd, const std::string& temporary) {
    // The other formats are written as a stream by their encoders anyway;
    // only a WAV's header needs its sizes before the sound.
    const bool stream = temporary.empty();
    if (stream && encoding.format == OutputFormat::Wav) {
      try {
        return streamWav(fd, renderer, streamFrames, progress);
      } catch (const std::bad_alloc&) {
        return std::string("not enough memory");
      }
    }
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = encoding.sampleRate;
    info.channels = 2;
    info.format = encoding.sndfileFormat;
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
    if (failure.empty() && !stream && ::fsync(fd) != 0)
      failure = std::string("sync: ") + std::strerror(errno);
    return failure;
  });
  reason = result.reason;
  // The library's texts end in a full stop; the caller adds its own.
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return result.ok;
}

bool writeWavFile(const std::string& path, SongRenderer& renderer, std::string& reason,
                  const std::function<void(int64_t)>& progress, const OutputEncoding& encoding) {
  OutputTarget target;
  std::optional<PendingFileGuard> guard;
  {
    const HeldCleanupSignals held;
    target = prepareOutput(path);
    if (target.ready()) guard.emplace(target.temporary());
  }
  if (!target.ready()) {
    reason = target.reason();
    return false;
  }
  return writeWavFile(target, renderer, renderer.maxFrames(), reason, progress, encoding);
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

  // With the WAV going to standard output, every message goes to standard
  // error, so that the output holds the file alone.
  const bool toStandardOutput = options.output == "-";
  std::ostream& report = toStandardOutput ? err : out;

  SongFileData data;
  ReadResult read;
  try {
    read = readSongFile(options.input, data);
  } catch (const std::bad_alloc&) {
    read.status = ReadStatus::OutOfMemory;
    read.reason = "not enough memory";
  }
  if (read.status == ReadStatus::CannotOpen) {
    err << "Can't open the .plix file.\n";
    return 1;
  }
  if (read.version != SONG_FILE_VERSION) {
    err << "WARNING: Versions do not match, possible crach can occur.\n";
  }
  if (read.status != ReadStatus::Ok) {
    err << "Error occured while reading the .plix file"
        << (read.reason.empty() ? std::string() : ": " + read.reason) << ".\n";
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
      chooseOutputEncoding(toStandardOutput ? std::string() : options.output, options.format,
                           options.quality, encoding, formatError);
  const std::string output =
      options.output.empty() ? exportName(options.input, encoding.extension) : options.output;
  // Said first: naming the song as the output is the mistake, whatever its
  // extension makes of the format.
  if (!toStandardOutput && sameFile(output, options.input)) {
    err << "Error while writing " << encoding.label << " file '" << output
        << "': it is the song file itself.\n";
    return 1;
  }
  if (!formatChosen) {
    err << "plixtowav: " << formatError << ".\n";
    return 1;
  }
  // Every limit is checked on the longest output the settings allow, so
  // that nothing is rendered only to be refused at the end. Steps are
  // counted too: above 15 000 BPM a step lasts 0 ms, and a song of any
  // number of passes would be 0 s long and still take their work.
  if (renderer.totalSteps() > MAX_RENDER_STEPS) {
    err << "The song is too long to render: " << renderer.totalSteps() << " steps, more than "
        << MAX_RENDER_STEPS << ".\n";
    return 1;
  }
  const int64_t maxFrames = renderer.maxFrames();
  if (maxFrames > MAX_RENDER_SECONDS * RENDER_RATE) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(maxFrames) / RENDER_RATE / 3600);
    err << "The song is too long to render: " << hours << " hours of audio, more than 24.\n";
    return 1;
  }
  if (encoding.format == OutputFormat::Wav && maxFrames > MAX_WAV_DATA_BYTES / WAV_FRAME_BYTES) {
    err << "The song is too long for a WAV file: " << maxFrames * WAV_FRAME_BYTES
        << " bytes of sound, more than the " << MAX_WAV_DATA_BYTES << " a WAV file can hold.\n";
    return 1;
  }

  // The output is made ready before any work: a folder, a socket or a pipe
  // nobody reads is refused now, not after the render.
  // The temporary file is made here, before the samples are loaded: from
  // now on a Ctrl-C, a hang-up or a kill removes it (the guard outlives it).
  std::optional<PendingFileGuard> guard;
  OutputTarget target;
  if (toStandardOutput) {
    target = standardOutput();
  } else {
    // What an earlier run killed half-way left beside the output.
    // They lie beside the file they were to replace, past any links.
    const std::string extension = outputExtension(output);
    const std::string file = followLinks(output);
    if (!extension.empty() && !file.empty()) removeLeftoverTemporaries(folderOf(file), extension);
    {
      const HeldCleanupSignals held;
      target = prepareOutput(output);
      if (target.kind() == OutputKind::Replace) guard.emplace(target.temporary());
    }
    if (!target.ready()) {
      // The reason ends in the path itself: no full stop that could be
      // taken for part of it.
      err << target.reason() << "\n";
      return 1;
    }
    if (target.kind() == OutputKind::Replace && sameFile(target.file(), options.input)) {
      err << "Error while writing " << encoding.label << " file '" << output
          << "': it is the song file itself.\n";
      return 1;
    }
  }

  // A song's sample paths are relative to the run folder quorvel saved it
  // from. Rendered from another folder (the project's top, say), a song kept
  // in a run folder's saves/ finds there what it does not find here.
  const std::string fallbackRoot = options.rootGiven ? std::string() : runFolderOf(options.input);
  int fromFallback = 0;
  bool loaded = false;
  try {
    loaded = loadSamples(song, data.samplePaths, options.root, fallbackRoot, fromFallback, err);
  } catch (const std::bad_alloc&) {
    loaded = false;
  }
  if (!loaded) {
    err << "Not enough memory for the song's samples.\n";
    return 1;
  }
  if (fromFallback > 0) {
    err << "Read " << fromFallback << (fromFallback == 1 ? " sample" : " samples")
        << " from the song's run folder '" << fallbackRoot << "'.\n";
  }
  if (!anySampleSounds(song)) {
    err << "None of the song's samples could be loaded: the render would be silent.\n";
    return 1;
  }
  data = SongFileData();

  // A stream gets its sizes first. With a tail asked for, the length is
  // known; the ring-out of the samples is found by a render nobody hears.
  int64_t streamFrames = maxFrames;
  if (target.kind() == OutputKind::Stream && !options.tailSeconds) {
    SongRenderer dryRun(song, settings);
    std::vector<int16_t> scratch(2 * static_cast<size_t>(CHUNK_FRAMES));
    while (dryRun.render(scratch.data(), CHUNK_FRAMES) > 0) {
    }
    streamFrames = dryRun.framesDone();
  }

  // The ring-out after the song has no known length: the bar counts the song
  // (and a tail asked for) and waits at 100% while samples ring out.
  ProgressBar bar(err, progressBar, options.tailSeconds ? maxFrames : renderer.songFrames());
  std::string reason;
  const bool written = writeWavFile(
      target, renderer, streamFrames, reason, [&](int64_t done) { bar.update(done); }, encoding);
  bar.clear();
  if (!written) {
    err << "Error while writing " << encoding.label << " file '" << output << "': " << reason
        << ".\n";
    return 1;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(renderer.framesDone()) / RENDER_RATE);
  report << "Finished writing " << encoding.label << " file '" << output << "' (" << seconds
         << " s).\n";
  return 0;
}

}  // namespace quorvel
