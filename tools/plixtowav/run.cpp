#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string_view>
#include <optional>
#include <sstream>
#include <vector>

#include "audio/sample_loader.h"
#include "song/atomic_file.h"
#include "song/config.h"
#include "song/song_file.h"
#include "tools/plixtowav/pending_file.h"
#include "tools/plixtowav/plixtowav.h"
#include "tools/plixtowav/progress_bar.h"

namespace quorvel {

namespace {

constexpr const char* CONFIG_FILE = "quorvel.conf";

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

// The arguments read; --help and --version answered. Returns the exit status
// when the program ends here.
std::optional<int> takeArguments(int argc, const char* const* argv, PlixToWavOptions& options,
                                 std::ostream& out, std::ostream& err) {
  std::string error;
  if (!parsePlixToWavArguments(argc, argv, options, error)) {
    err << "plixtowav: " << error << "\n" << PLIXTOWAV_USAGE << "Try plixtowav --help.\n";
    return 1;
  }
  if (options.help) {
    out << PLIXTOWAV_USAGE << PLIXTOWAV_HELP;
    return 0;
  }
  if (options.version) {
    out << "plixtowav (quorvel) " << QUORVEL_VERSION << "\n";
    return 0;
  }
  return std::nullopt;
}

// Reads the song file into `data` and its playing part into `song`; on a
// failure says why and returns false.
bool readSong(const std::string& input, SongFileData& data, Song& song, std::ostream& err) {
  ReadResult read;
  try {
    read = readSongFile(input, data);
  } catch (const std::bad_alloc&) {
    read.status = ReadStatus::OutOfMemory;
    read.reason = "not enough memory";
  }
  if (read.status == ReadStatus::CannotOpen) {
    err << "Can't open the .plix file.\n";
    return false;
  }
  if (read.version != SONG_FILE_VERSION) {
    err << "WARNING: Versions do not match, possible crach can occur.\n";
  }
  if (read.status != ReadStatus::Ok) {
    err << "Error occured while reading the .plix file"
        << (read.reason.empty() ? std::string() : ": " + read.reason) << ".\n";
    return false;
  }
  song.lastPattern = data.lastPattern;
  song.bpm = data.bpm;
  song.linesPerBeat = data.linesPerBeat;
  song.channels = std::move(data.channels);
  return true;
}

// The song file's bytes, for the serial of its bounce; read whole once more
// (readSong has checked its size), empty when it cannot be read now.
std::string songBytes(const std::string& input) {
  std::ifstream in(input, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The folder a song's bounces go to when no output is named: exports/ of
// its run folder, the folder its sample paths are relative to (--root, or
// the one its saves folder is in, or the current one). Never saves/: the
// song list would show the bounces beside the songs.
std::string exportsFolder(const PlixToWavOptions& options) {
  std::string run = options.rootGiven ? options.root : runFolderOf(options.input);
  // Named as the song was where that can be done ("run/saves/a.plix" gives
  // "run"), so that messages show the path the user gave.
  const std::filesystem::path saves = std::filesystem::path(options.input).parent_path();
  if (!options.rootGiven && !run.empty() && saves.filename() == "saves")
    run = saves.parent_path().string();
  if (run.empty() || run == ".") return "exports";
  return run.back() == '/' ? run + "exports" : run + "/exports";
}

std::string defaultOutput(const PlixToWavOptions& options, const char* extension) {
  const size_t slash = options.input.rfind('/');
  const std::string song =
      slash == std::string::npos ? options.input : options.input.substr(slash + 1);
  return exportsFolder(options) + "/" + exportName(song, extension);
}

// The exports folder this run made, taken away again (when still empty)
// unless the run wrote into it.
struct MadeFolder {
  std::string path;
  bool keep = false;
  ~MadeFolder() {
    if (!path.empty() && !keep) ::rmdir(path.c_str());
  }
};

// The exports folder, made when missing; on a failure says why.
bool makeExportsFolder(const std::string& folder, MadeFolder& made, std::ostream& err) {
  if (::mkdir(folder.c_str(), 0777) == 0) {
    made.path = folder;
    return true;
  }
  const int error = errno;
  struct stat st;
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  err << "Cannot make the exports folder '" << folder
      << "': " << (error == EEXIST ? "something else has its name" : std::strerror(error)) << ".\n";
  return false;
}

void songIsTheOutput(const OutputEncoding& encoding, const std::string& output, std::ostream& err) {
  err << "Error while writing " << encoding.label << " file '" << output
      << "': it is the song file itself.\n";
}

// Settles the format and the output's name; on a mistake says it and
// returns false.
bool chooseOutput(const PlixToWavOptions& options, bool toStandardOutput, OutputEncoding& encoding,
                  std::string& output, std::ostream& err) {
  std::string formatError;
  const bool formatChosen =
      chooseOutputEncoding(toStandardOutput ? std::string() : options.output, options.format,
                           options.quality, encoding, formatError);
  output = options.output.empty() ? defaultOutput(options, encoding.extension) : options.output;
  // Said first: naming the song as the output is the mistake, whatever its
  // extension makes of the format.
  if (!toStandardOutput && sameFile(output, options.input)) {
    songIsTheOutput(encoding, output, err);
    return false;
  }
  if (!formatChosen) {
    err << "plixtowav: " << formatError << ".\n";
    return false;
  }
  return true;
}

// Every limit is checked on the longest output the settings allow, so that
// nothing is rendered only to be refused at the end. Steps are counted too:
// above 15 000 BPM a step lasts 0 ms, and a song of any number of passes
// would be 0 s long and still take their work.
bool withinLimits(const SongRenderer& renderer, const OutputEncoding& encoding, std::ostream& err) {
  if (renderer.totalSteps() > MAX_RENDER_STEPS) {
    err << "The song is too long to render: " << renderer.totalSteps() << " steps, more than "
        << MAX_RENDER_STEPS << ".\n";
    return false;
  }
  const int64_t maxFrames = renderer.maxFrames();
  if (maxFrames > MAX_RENDER_SECONDS * RENDER_RATE) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.1f", static_cast<double>(maxFrames) / RENDER_RATE / 3600);
    err << "The song is too long to render: " << hours << " hours of audio, more than 24.\n";
    return false;
  }
  if (encoding.format == OutputFormat::Wav && maxFrames > MAX_WAV_DATA_BYTES / WAV_FRAME_BYTES) {
    err << "The song is too long for a WAV file: " << maxFrames * WAV_FRAME_BYTES
        << " bytes of sound, more than the " << MAX_WAV_DATA_BYTES << " a WAV file can hold.\n";
    return false;
  }
  return true;
}

// The output is made ready before any work: a folder, a socket or a pipe
// nobody reads is refused now, not after the render. The temporary file is
// made here, before the samples are loaded: from then on a Ctrl-C, a hang-up
// or a kill removes it (the guard outlives it).
bool openOutput(const std::string& output, const std::string& input, const OutputEncoding& encoding,
                std::optional<PendingFileGuard>& guard, OutputTarget& target, std::ostream& err) {
  // What an earlier run killed half-way left beside the output.
  // They lie beside the file they were to replace, past any links.
  const std::string extension = outputExtension(output);
  const std::string file = followLinks(output);
  if (!extension.empty() && !file.empty()) removeLeftoverTemporaries(folderOf(file), extension);
  target = prepareGuardedOutput(output, guard);
  if (!target.ready()) {
    // The reason ends in the path itself: no full stop that could be
    // taken for part of it.
    err << target.reason() << "\n";
    return false;
  }
  if (target.kind() == OutputKind::Replace && sameFile(target.file(), input)) {
    songIsTheOutput(encoding, output, err);
    return false;
  }
  return true;
}

// A song's sample paths are relative to the run folder quorvel saved it
// from. Rendered from another folder (the project's top, say), a song kept
// in a run folder's saves/ finds there what it does not find here.
bool loadSongSamples(Song& song, const SongFileData& data, const PlixToWavOptions& options,
                     std::ostream& err) {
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
    return false;
  }
  if (fromFallback > 0) {
    err << "Read " << fromFallback << (fromFallback == 1 ? " sample" : " samples")
        << " from the song's run folder '" << fallbackRoot << "'.\n";
  }
  if (!anySampleSounds(song)) {
    err << "None of the song's samples could be loaded: the render would be silent.\n";
    return false;
  }
  return true;
}

// The frames a WAV header written first must announce: with a tail asked
// for, the length is known; else the ring-out of the samples decides it,
// found by a render nobody hears. Only a stream needs them before the sound,
// and only a WAV: the other formats need no length first.
int64_t headerFrames(const OutputTarget& target, const OutputEncoding& encoding,
                     const PlixToWavOptions& options, const Song& song,
                     const RenderSettings& settings, int64_t maxFrames) {
  if (target.kind() != OutputKind::Stream || options.tailSeconds ||
      encoding.format != OutputFormat::Wav) {
    return maxFrames;
  }
  SongRenderer dryRun(song, settings);
  std::vector<int16_t> scratch(2 * static_cast<size_t>(CHUNK_FRAMES));
  while (dryRun.render(scratch.data(), CHUNK_FRAMES) > 0) {
  }
  return dryRun.framesDone();
}

// FNV-1a, 32 bits: a few lines, and enough to tell songs apart.
uint32_t fnv1a(uint32_t hash, const void* bytes, size_t size) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 16777619u;
  return hash;
}

}  // namespace

uint32_t renderSerial(const std::string& songBytes, const RenderSettings& settings,
                      const OutputEncoding& encoding, int32_t channel) {
  uint32_t hash = fnv1a(2166136261u, songBytes.data(), songBytes.size());
  const std::string what = std::to_string(settings.loops) + "/" +
                           (settings.tailSeconds ? std::to_string(*settings.tailSeconds) : "-") +
                           "/" + std::to_string(settings.softClipping) + "/" + encoding.extension +
                           "/" + (encoding.quality ? std::to_string(*encoding.quality) : "-") +
                           "/" + std::to_string(channel);
  return fnv1a(hash, what.data(), what.size());
}

namespace {

// A stem's name for the sample a channel plays: its file name without the
// extension, with no path separator or control character, at most 64 bytes
// (cut between characters).
std::string stemSampleName(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  constexpr size_t MAX_BYTES = 64;
  if (name.size() > MAX_BYTES) {
    size_t cut = MAX_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

// The stems' paths: the output's name without its extension, the channel's
// number (as many digits for every channel, two at least, so that they sort
// in order), the sample's name, the format's extension.
// An output that is a folder (or ends in "/") takes the stems named after the
// song.
std::vector<std::string> stemPaths(const std::string& output, const std::string& input,
                                   const SongFileData& data, const Song& song, int32_t count,
                                   const OutputEncoding& encoding) {
  struct stat st;
  std::string base;
  if (output.back() == '/' || (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    const size_t slash = input.rfind('/');
    const std::string song =
        exportName(slash == std::string::npos ? input : input.substr(slash + 1), "");
    base = (output.back() == '/' ? output : output + "/") + song.substr(0, song.size() - 1);
  } else {
    base = output.substr(0, output.size() - outputExtension(output).size());
  }
  const int digits = std::max<int>(2, static_cast<int>(std::to_string(count - 1).size()));
  std::vector<std::string> paths;
  for (int32_t c = 0; c < count; ++c) {
    std::string number = std::to_string(c);
    number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    const int32_t index = song.channels[static_cast<size_t>(c)].sampleIndex;
    const std::string sample = index >= 0 && static_cast<size_t>(index) < data.samplePaths.size()
                                   ? stemSampleName(data.samplePaths[static_cast<size_t>(index)])
                                   : std::string();
    paths.push_back(base + "-" + number + (sample.empty() ? "" : "-" + sample) + "." +
                    encoding.extension);
  }
  return paths;
}

// Every stem's file made ready before the render, as for the mix: only
// files, none of them the song, the temporary files guarded together.
bool openStems(const std::vector<std::string>& paths, const std::string& input,
               const OutputEncoding& encoding, std::optional<PendingFileGuard>& guard,
               std::vector<OutputTarget>& targets, std::ostream& err) {
  const std::string extension = outputExtension(paths.front());
  const std::string folder = followLinks(paths.front());
  if (!folder.empty()) removeLeftoverTemporaries(folderOf(folder), extension);
  const HeldCleanupSignals held;
  std::vector<std::string> temporaries;
  for (const std::string& path : paths) {
    targets.push_back(prepareOutput(path));
    const OutputTarget& target = targets.back();
    if (!target.ready()) {
      err << target.reason() << "\n";
      return false;
    }
    if (target.kind() != OutputKind::Replace) {
      err << "Error while writing " << encoding.label << " file '" << path
          << "': stems are written as files, and this is none.\n";
      return false;
    }
    if (sameFile(target.file(), input)) {
      songIsTheOutput(encoding, path, err);
      return false;
    }
    temporaries.push_back(target.temporary());
  }
  guard.emplace(std::move(temporaries));
  return true;
}

int writeStems(const PlixToWavOptions& options, SongFileData& data, Song& song,
               const RenderSettings& settings, SongRenderer& renderer,
               const OutputEncoding& encoding, const std::string& output, std::ostream& report,
               std::ostream& err, bool progressBar) {
  if (output == "-") {
    err << "plixtowav: --stems writes one file per channel, not standard output.\n";
    return 1;
  }
  const int32_t count = renderer.voiceCount();
  if (count == 0) {
    err << "The song has no channels: there are no stems to write.\n";
    return 1;
  }
  const std::vector<std::string> paths =
      stemPaths(output, options.input, data, song, count, encoding);
  std::vector<OutputEncoding> encodings(static_cast<size_t>(count), encoding);
  const std::string bytes = songBytes(options.input);
  for (int32_t c = 0; c < count; ++c)
    encodings[static_cast<size_t>(c)].streamSerial = renderSerial(bytes, settings, encoding, c);
  std::optional<PendingFileGuard> guard;
  std::vector<OutputTarget> targets;
  if (!openStems(paths, options.input, encoding, guard, targets, err)) return 1;
  if (!loadSongSamples(song, data, options, err)) return 1;
  data = SongFileData();

  ProgressBar bar(err, progressBar,
                  options.tailSeconds ? renderer.maxFrames() : renderer.songFrames());
  std::string reason;
  const bool written =
      writeStemFiles(targets, renderer, encodings, reason, [&](int64_t done) { bar.update(done); });
  bar.clear();
  if (!written) {
    err << "Error while writing " << encoding.label << " stems '" << paths.front()
        << "' ...: " << reason << ".\n";
    return 1;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(renderer.framesDone()) / RENDER_RATE);
  for (const std::string& path : paths) {
    report << "Finished writing " << encoding.label << " file '" << path << "' (" << seconds
           << " s).\n";
  }
  return 0;
}

// The whole song in one file (or on standard output): 0, or 1 with the
// reason said.
int writeMix(const PlixToWavOptions& options, SongFileData& data, Song& song,
             const RenderSettings& settings, SongRenderer& renderer, const OutputEncoding& encoding,
             const std::string& output, std::ostream& report, std::ostream& err, bool progressBar) {
  const bool toStandardOutput = options.output == "-";
  std::optional<PendingFileGuard> guard;
  OutputTarget target;
  if (toStandardOutput) {
    target = standardOutput();
  } else if (!openOutput(output, options.input, encoding, guard, target, err)) {
    return 1;
  }
  if (!loadSongSamples(song, data, options, err)) return 1;
  data = SongFileData();

  const int64_t maxFrames = renderer.maxFrames();
  const int64_t streamFrames = headerFrames(target, encoding, options, song, settings, maxFrames);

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

}  // namespace

std::string wavOutputName(const std::string& input) { return exportName(input, "wav"); }

std::string resolveSamplePath(const std::string& root, const std::string& path) {
  if (path.empty() || path[0] == '/' || root.empty() || root == ".") return path;
  return root.back() == '/' ? root + path : root + "/" + path;
}

int runPlixToWav(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 bool progressBar) {
  PlixToWavOptions options;
  if (const std::optional<int> status = takeArguments(argc, argv, options, out, err)) {
    return *status;
  }
  // With the WAV going to standard output, every message goes to standard
  // error, so that the output holds the file alone.
  const bool toStandardOutput = options.output == "-";
  std::ostream& report = toStandardOutput ? err : out;

  SongFileData data;
  Song song;
  if (!readSong(options.input, data, song, err)) return 1;
  RenderSettings settings;
  settings.loops = options.loops;
  settings.tailSeconds = options.tailSeconds;
  settings.softClipping = options.softClipping ? *options.softClipping : configuredSoftClipping();
  SongRenderer renderer(song, settings);

  OutputEncoding encoding;
  std::string output;
  if (!chooseOutput(options, toStandardOutput, encoding, output, err)) return 1;
  encoding.streamSerial = renderSerial(songBytes(options.input), settings, encoding, -1);
  if (!withinLimits(renderer, encoding, err)) return 1;
  MadeFolder made;
  if (!toStandardOutput && options.output.empty() &&
      !makeExportsFolder(exportsFolder(options), made, err))
    return 1;
  if (options.stems) {
    const int status = writeStems(options, data, song, settings, renderer, encoding, output, report,
                                  err, progressBar);
    made.keep = status == 0;
    return status;
  }
  const int status =
      writeMix(options, data, song, settings, renderer, encoding, output, report, err, progressBar);
  made.keep = status == 0;
  return status;
}

}  // namespace quorvel
