// The save dialog's keyboard, saving and loading songs, the new song, and the
// sample browser's commands (adding a channel from a WAV file).

#include "app/dialogs.h"

#include <SDL.h>

#include <filesystem>
#include <new>
#include <string_view>
#include <unordered_map>
#include <string>
#include <system_error>
#include <memory>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/autosave.h"
#include "app/solo.h"
#include "app/status.h"
#include "song/recovery.h"
#include "audio/sample_loader.h"
#include "audio/voices.h"
#include "song/atomic_file.h"
#include "song/listing.h"
#include "song/memory.h"
#include "song/song_file.h"

namespace quorvel {

namespace {

constexpr const char* SONG_DIRECTORY = "saves";

// A song name can only come from the keyboard or from a listing of the songs
// folder, so it holds no "/"; refusing one anyway keeps every file we write
// inside that folder.
bool nameStaysInSongFolder(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// What a load needs besides the song itself: the read buffer, the sample
// table, and room for the program to go on.
constexpr uint64_t LOAD_RESERVE_BYTES = uint64_t{1} << 20;

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > NO_MEMORY_LIMIT - b ? NO_MEMORY_LIMIT : a + b;
}

// "Song too big: 70 MB, 58 MB free." The need is rounded up and the room
// down, so that the two never read as equal.
std::string songTooBigText(uint64_t need, uint64_t room) {
  constexpr uint64_t MB = uint64_t{1} << 20;
  return "Song too big: " + std::to_string((need + MB - 1) / MB) + " MB, " +
         std::to_string(room / MB) + " MB free.";
}

// Files may have gone from the folder since the cursor was moved: it stays
// on the last entry instead of pointing past the list.
void keepSongCursorInRange(Browsers& browsers) {
  const int32_t last = static_cast<int32_t>(browsers.songEntries.size()) - 1;
  int32_t& cursor = browsers.songCursor;
  if (cursor > last) cursor = last < 0 ? 0 : last;
  if (cursor < 0) cursor = 0;
}

void closeSaveDialog(App& app) {
  app.lines.overwrite = OpenLines::Overwrite::None;
  app.screens.filenameKeyboard = false;
  app.screens.nameSelected = false;
  app.screens.mode = ScreenMode::Grid;
  markRedraw(app, ScreenMode::Grid);
}

}  // namespace

void saveSong(App& app) {
  if (app.lines.overwrite == OpenLines::Overwrite::Asked)
    app.lines.overwrite = OpenLines::Overwrite::Confirmed;
  const std::string fileName = app.song.songName + ".plix";
  const std::string path = std::string(SONG_DIRECTORY) + "/" + fileName;

  std::error_code ec;
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  if (exists && app.lines.overwrite != OpenLines::Overwrite::Confirmed) {
    app.lines.overwrite = OpenLines::Overwrite::Asked;
    return;
  }

  bool written = false;
  if (nameStaysInSongFolder(app.song.songName)) {
    // The folder may not exist yet on a fresh card.
    std::filesystem::create_directories(SONG_DIRECTORY, ec);
    written = writeSongFile(path, app.song).ok;
  }
  if (written) {
    setStatus(app, "\"" + path + "\" saved.");
    markSaved(app);
    removeRecovery(app);
    showTitle(app, app.song.songName);
    refreshSongList(app);
    keepSongCursorInRange(app.browsers);
  } else {
    // KEPT: wording and spelling as players have always seen them.
    setStatus(app, "Error occured while saving \"" + fileName + "\"");
  }
  closeSaveDialog(app);
}

bool loadSongFrom(App& app, const std::string& path, bool allowed) {
  // KEPT: the same misspelling as the save error, which players know.
  const std::string loadError = "Error occured while loading song \"" + path + "\"";
  app.lines.songBrowser = false;

  // The whole file is checked before anything of the current song changes:
  // a damaged file leaves it as it was.
  SongFileReader file;
  if (!allowed || file.open(path).status != ReadStatus::Ok) {
    setStatus(app, loadError);
    return false;
  }
  // A song the memory cannot hold is refused before it is half built, with
  // the current one kept, instead of leaving it to the allocator (or to the
  // system's out-of-memory killer, which ends the program unasked).
  const uint64_t need = file.songBytes() + LOAD_RESERVE_BYTES;
  const uint64_t room = saturatingAdd(app.seams.availableMemory(), app.song.heapBytes());
  if (need > room) {
    setStatus(app, songTooBigText(need, room));
    return false;
  }

  // The old song goes first, so that a reload never holds two songs (memory
  // on the handheld is small). Freeing and decoding happen outside the lock:
  // once the voices are cleared and the song holds no channels, the callback
  // reaches neither the old samples nor the new.
  clearSolo(app.solo, app.audio);  // shown by the grid composed at the end
  const SongFileData& head = file.header();
  app.editor.emptyForLoad(head.lastPattern, head.bpm, head.linesPerBeat, app.engineSide);

  // Only a file changed since the check, a read error or a lack of memory
  // fails here; the song then stays empty, as after a load that ran out of
  // memory while rebuilding it.
  SongFileData data;
  bool complete = file.read(data).status == ReadStatus::Ok;

  // A sample that cannot be loaded stays in the bank, empty. A file named
  // again, by the same text or another spelling, shares the sample decoded
  // for its first line: a small file that names one sample thousands of
  // times must not decode it thousands of times. Running out of memory ends
  // the load with the samples made so far and no channels, since channels
  // are rebuilt after all samples.
  SampleBank bank;
  std::vector<size_t> missing;
  SampleListOptions options;
  if (DESKTOP_BUILD)
    // A line without a path names no file to miss.
    options.failed = [&missing](size_t line, const std::string& file, int code) {
      if (!file.empty() && code != SAMPLE_OUT_OF_MEMORY) missing.push_back(line);
    };
  try {
    if (complete && !loadSampleList(bank, data.samplePaths, app.audio.deviceSpec, options))
      complete = false;
    for (size_t line : missing)
      if (line < static_cast<size_t>(bank.size())) bank[static_cast<int32_t>(line)].missing = true;
  } catch (const std::bad_alloc&) {
    complete = false;
  }
  if (!complete) data.channels.clear();
  app.editor.takeLoaded(bank, data.channels, app.engineSide);

  app.status.next.clear();
  if (complete) {
    setStatus(app, "Song loaded!");
    // A silent channel must not pass for a working one.
    if (missing.size() == 1)
      app.status.next =
          "1 sample missing: " + app.song.sampleBank.path(static_cast<int32_t>(missing[0]));
    else if (missing.size() > 1)
      app.status.next = std::to_string(missing.size()) + " samples missing";
  } else {
    setStatus(app, loadError);
  }
  app.screens.firstVisibleChannel = 0;
  deselect(app);  // a level selection may name a channel the new song lacks
  markRedraw(app, ScreenMode::Grid);
  return complete;
}

void loadSong(App& app, const std::string& entry) {
  if (!loadSongFrom(app, std::string(SONG_DIRECTORY) + "/" + entry, nameStaysInSongFolder(entry)))
    return;
  app.song.lastLoadedName = entry.size() >= 5 ? entry.substr(0, entry.size() - 5) : entry;
  app.song.loadedOnce = true;
  showTitle(app, app.song.lastLoadedName);
}

void newSong(App& app) {
  clearSolo(app.solo, app.audio);  // shown by the grid composed at the end
  app.editor.newSong(app.engineSide);
  app.lines.newSongQuestion = false;
  showTitle(app, app.titleName);
  app.screens.firstVisibleChannel = 0;
  deselect(app);
  markRedraw(app, ScreenMode::Grid);
}

void addChannelFromFile(App& app, const std::string& entry) {
  SampleBrowser& browser = app.browsers.samples;
  if (app.song.channels.size() >= static_cast<size_t>(MAX_CHANNELS)) {
    app.lines.sampleBrowser = false;
    setStatus(app, "Too many channels (512 at most).");
    return;
  }
  // Song files keep one sample path a line: a name holding a line feed could
  // never be saved, and the song would be stuck unsaveable for good.
  if (entry.find('\n') != std::string::npos || browser.directory.find('\n') != std::string::npos) {
    app.lines.sampleBrowser = false;
    setStatus(app, "A sample name cannot hold a line feed.");
    return;
  }
  try {
    const std::string path = browser.directory + "/" + entry;

    // A trial load proves the file can be used before anything changes. When
    // the path is new to the bank, the trial sample is the one kept: decoding
    // the file a second time would give the same bytes.
    auto trial = std::make_unique<Sample>(path);
    const int code = loadSample(*trial, path, app.audio.deviceSpec);
    if (code != 0) {
      app.lines.sampleBrowser = false;
      browser.cursor = 0;
      setStatus(app, sampleLoadMessage(code));
      return;
    }

    int32_t index = app.song.sampleBank.findByPath(path);
    if (index >= 0) trial.reset();
    const int32_t sampleIndex = index >= 0 ? index : app.song.sampleBank.size();
    // Built outside the lock: a long song gives the channel megabytes of
    // patterns to clear.
    Channel channel(sampleIndex, app.song.lastPattern);

    app.audio.lock();
    try {
      if (trial) {
        app.song.sampleBank.append(std::move(trial));
        app.history.noteSampleAppended(app.song);
      }
      channel.id = app.song.channelCount();
      app.song.channels.push_back(std::move(channel));
      app.history.noteChannelAdded(app.song);
    } catch (const std::bad_alloc&) {
      // Neither list changed; the sample, if appended, stays unused in the
      // bank, as after deleting a channel.
      app.audio.unlock();
      throw;
    }
    app.audio.unlock();
  } catch (const std::bad_alloc&) {
    app.lines.sampleBrowser = false;
    setStatus(app, "Not enough memory for a new channel.");
    return;
  }

  app.lines.sampleBrowser = false;
  markRedraw(app);
}

void confirmSampleEntry(App& app) {
  SampleBrowser& browser = app.browsers.samples;
  if (browser.entries.empty()) return;
  if (browser.cursor < 0 || browser.cursor >= static_cast<int32_t>(browser.entries.size()))
    browser.cursor = 0;
  const std::string entry = browser.entries[static_cast<size_t>(browser.cursor)];
  if (hasWavExtension(entry)) {
    addChannelFromFile(app, entry);
    return;
  }
  switch (enterSampleDirectory(browser)) {
    case EnterResult::Entered: resetMarquee(app); break;
    case EnterResult::CannotOpen: {
      // Dot-less names are offered as folders without asking; README or
      // LICENSE are files. The bare name keeps the message on one line.
      const size_t slash = entry.rfind('/');
      setBrowserStatus(
          app, "Can't open " + entry.substr(slash == std::string::npos ? 0 : slash + 1) + ".");
      break;
    }
    case EnterResult::NothingToLoad:
      setBrowserStatus(app, "Nothing to load in " + entry + ".");
      break;
  }
}

void sampleBrowserBack(App& app) {
  if (app.browsers.samples.history.empty()) {
    closeAll(app);
    return;
  }
  const bool close = leaveSampleDirectory(app.browsers.samples);
  resetMarquee(app);
  if (close) closeAll(app);
}

bool sampleBrowserB(App& app) {
  confirmSampleEntry(app);
  return true;
}

bool sampleBrowserX(App& app) {
  if (app.screens.mode == ScreenMode::Menu) {
    closeAll(app);
    markRedraw(app, ScreenMode::Grid);
  } else {
    sampleBrowserBack(app);
  }
  app.screens.quitPending = false;
  return true;
}

void refreshSongList(App& app) {
  // Saves, and the bounces and MIDI files made beside them by plixtowav and
  // plixtomid: what a run killed half-way left (a render's can be
  // gigabytes). A run still at work holds its file and keeps it.
  for (const char* extension : {".plix", ".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".mid"})
    removeLeftoverTemporaries(SONG_DIRECTORY, extension);
  app.browsers.songEntries = listSongDirectory();
}

void restoreRecovery(App& app) {
  app.autosave.paused = false;
  SongFileData song;
  SongNames names;
  if (readRecoveryFile(RECOVERY_FILE_NAME, song, names).status != ReadStatus::Ok) {
    // Left where it is: a later version, or a look by hand, may still get
    // something out of it.
    app.autosave.paused = true;
    setStatus(app, "The unsaved song cannot be read.");
    return;
  }
  if (!loadSongFrom(app, RECOVERY_FILE_NAME)) return;
  names.applyTo(app.song);
  // Unsaved still, and the file holds this very song: it is this run's to
  // keep up to date.
  app.editor.recoveryRestored();
  showTitle(app, names.title);
  setStatus(app, "Unsaved song restored.");
}

void dropRecovery(Autosave& autosave) {
  autosave.paused = false;
  ::unlink(RECOVERY_FILE_NAME);
}

}  // namespace quorvel
