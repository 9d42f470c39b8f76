#include "song/listing.h"

#include <dirent.h>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Every name of the directory but "." and "..", in the order readdir gives
// them. False when the directory cannot be opened (names stays empty).
bool readNames(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

std::vector<std::string> readNames(const std::string& directory) {
  std::vector<std::string> names;
  readNames(directory, names);
  return names;
}

// The sample listing of `directory`: WAV names bare, dot-less names as
// directory + "/" + name. False when the directory cannot be opened.
bool sampleListing(const std::string& directory, std::vector<std::string>& entries) {
  entries.clear();
  std::vector<std::string> names;
  const bool opened = readNames(directory, names);
  // Whether an entry is a file or a directory is never asked: a name without
  // a dot is taken for a subdirectory, a WAV name for a sample.
  for (const std::string& name : names) {
    if (name.find('.') == std::string::npos)
      entries.push_back(directory + "/" + name);
    else if (hasWavExtension(name))
      entries.push_back(name);
  }
  return opened;
}

}  // namespace

bool hasWavExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return ext == "wav" || ext == "Wav" || ext == "WAV";
}

void listSampleDirectory(SampleBrowser& browser, const std::string& directory) {
  browser.directory = directory;
  sampleListing(directory, browser.entries);
}

std::vector<std::string> listSongDirectory(const std::string& directory) { return readNames(directory); }

void startSampleBrowser(SampleBrowser& browser, const std::string& top) {
  browser = SampleBrowser{};
  browser.directory = top;
  browser.history.emplace_back(top, 0);
  listSampleDirectory(browser, top);
}

EnterResult enterSampleDirectory(SampleBrowser& browser) {
  if (browser.cursor < 0 || browser.cursor >= static_cast<int32_t>(browser.entries.size()))
    return EnterResult::CannotOpen;
  const std::string target = browser.entries[static_cast<size_t>(browser.cursor)];
  std::vector<std::string> entries;
  if (!sampleListing(target, entries)) return EnterResult::CannotOpen;
  if (entries.empty()) return EnterResult::NothingToLoad;
  browser.depth += 1;
  browser.history.emplace_back(browser.directory, browser.cursor);
  browser.directory = target;
  browser.entries = std::move(entries);
  browser.cursor = 0;
  return EnterResult::Entered;
}

bool leaveSampleDirectory(SampleBrowser& browser) {
  if (browser.history.empty()) return true;
  const auto [directory, cursor] = browser.history.back();
  browser.history.pop_back();
  listSampleDirectory(browser, directory);
  // Files may have gone since the level was left: keep the cursor on an entry.
  const int32_t last = std::max<int32_t>(0, static_cast<int32_t>(browser.entries.size()) - 1);
  browser.cursor = std::clamp(cursor, 0, last);
  browser.depth -= 1;
  if (browser.depth < 0) {
    browser.depth = 0;
    return true;
  }
  return false;
}

}  // namespace quorvel
