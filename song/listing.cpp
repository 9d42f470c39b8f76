#include "song/listing.h"

#include "song/natural_order.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quorvel {

namespace {

// Every name of the directory but "." and "..". A directory that cannot be
// opened has no names. readdir ends both at the end and on failure; only
// errno tells them apart, and a failure (such as an inode number too large
// for the build) must not pass for a short folder.
// KEPT: the names stay in the order readdir gives them, unsorted: the order
// in which both lists have always shown them.
std::vector<std::string> readNames(const std::string& directory, int& error, FileCalls& calls) {
  std::vector<std::string> names;
  error = 0;
  DIR* dir = calls.opendir(directory.c_str());
  if (!dir) {
    error = errno;
    return names;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = calls.readdir(dir);
    if (!entry) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  calls.closedir(dir);
  return names;
}

// The sample listing of `directory`: WAV names bare, dot-less names as
// directory + "/" + name. Returns the errno of a failed open or read, else 0.
int sampleListing(const std::string& directory, std::vector<std::string>& entries, FileCalls& calls,
                  bool naturalOrder) {
  entries.clear();
  int error = 0;
  // KEPT: whether an entry is a file or a directory is never asked: a name
  // without a dot is taken for a subdirectory (a plain file is refused once
  // it is entered), a WAV name for a sample, so the listing reads the folder
  // and nothing else.
  for (std::string& name : readNames(directory, error, calls)) {
    if (name.find('.') == std::string::npos)
      entries.push_back(directory + "/" + name);
    else if (hasWavExtension(name))
      entries.push_back(std::move(name));
  }
  if (naturalOrder) sortSampleEntries(entries);
  return error;
}

}  // namespace

bool isFolderEntry(std::string_view entry) { return entry.find('/') != std::string_view::npos; }

std::string_view sampleEntryName(std::string_view entry) {
  const size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

void sortSampleEntries(std::vector<std::string>& entries) {
  // Sorted as views of the names shown, each worked out once, and then moved
  // into place: a folder of thousands of samples opens without a wait.
  struct Key {
    bool folder;
    std::string_view name;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    keys.push_back({isFolderEntry(entries[i]), sampleEntryName(entries[i]), i});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.folder != b.folder) return a.folder;
    return naturalLess(a.name, b.name);
  });
  std::vector<std::string> sorted;
  sorted.reserve(entries.size());
  for (const Key& k : keys) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

bool hasWavExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  // A view: the browser asks this of the entry at its cursor on every pass.
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  return ext == "wav" || ext == "Wav" || ext == "WAV";
}

void listSampleDirectory(SampleBrowser& browser, const std::string& directory, FileCalls& calls) {
  browser.directory = directory;
  browser.error = sampleListing(directory, browser.entries, calls, browser.naturalOrder);
}

std::vector<std::string> listSongDirectory(const std::string& directory, int* error,
                                           FileCalls& calls) {
  int failure = 0;
  std::vector<std::string> names = readNames(directory, failure, calls);
  if (error) *error = failure;
  return names;
}

void startSampleBrowser(SampleBrowser& browser, const std::string& top, FileCalls& calls) {
  const bool naturalOrder = browser.naturalOrder;
  browser = SampleBrowser{};
  browser.naturalOrder = naturalOrder;
  browser.directory = top;
  browser.history.emplace_back(top, 0);
  listSampleDirectory(browser, top, calls);
}

EnterResult enterSampleDirectory(SampleBrowser& browser, FileCalls& calls) {
  if (browser.cursor < 0 || browser.cursor >= static_cast<int32_t>(browser.entries.size()))
    return EnterResult::CannotOpen;
  const std::string target = browser.entries[static_cast<size_t>(browser.cursor)];
  std::vector<std::string> entries;
  const int error = sampleListing(target, entries, calls, browser.naturalOrder);
  // A folder read only in part still offers what was read.
  if (entries.empty()) return error != 0 ? EnterResult::CannotOpen : EnterResult::NothingToLoad;
  browser.depth += 1;
  browser.history.emplace_back(browser.directory, browser.cursor);
  browser.directory = target;
  browser.entries = std::move(entries);
  browser.error = error;
  browser.cursor = 0;
  return EnterResult::Entered;
}

bool leaveSampleDirectory(SampleBrowser& browser, FileCalls& calls) {
  if (browser.history.empty()) return true;
  const auto [directory, cursor] = browser.history.back();
  browser.history.pop_back();
  listSampleDirectory(browser, directory, calls);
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
