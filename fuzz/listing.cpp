// The directory listings and the leftover-file cleanup on folders of odd
// names. The input is a list of names (split at NUL bytes; a "/" makes a
// subfolder); each becomes a file or folder in a scratch folder. Contract:
// the song list holds exactly the names made; the sample list holds exactly
// the WAV names and the dot-less names as paths; walking in and out of every
// listed folder keeps depth and history in step; the cleanup removes exactly
// the temporary names of regular files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "song/atomic_file.h"
#include "song/listing.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "contract broken: %s\n", what);
  std::abort();
}

std::multiset<std::string> bag(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  namespace fs = std::filesystem;
  static const std::string root = [] {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/listfuzz-XXXXXX");
    if (!mkdtemp(pattern.data())) fail("no scratch directory");
    return pattern;
  }();
  const std::string top = root + "/samples";
  std::error_code ec;
  fs::remove_all(top, ec);
  fs::create_directory(top);

  // Names at the top (files or, when followed by "/x", folders holding x).
  std::set<std::string> names;
  std::set<std::string> folders;
  std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
  size_t start = 0;
  while (start <= text.size() && names.size() < 64) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t slash = item.find('/');
    std::string name = item.substr(0, slash);
    if (name.empty() || name == "." || name == ".." || name.size() > 255) continue;
    if (names.count(name)) continue;
    if (slash != std::string::npos) {
      std::string inner = item.substr(slash + 1);
      inner = inner.substr(0, inner.find('/'));
      if (!::mkdir((top + "/" + name).c_str(), 0755)) {
        folders.insert(name);
        if (!inner.empty() && inner != "." && inner != ".." && inner.size() <= 255)
          if (std::FILE* f = std::fopen((top + "/" + name + "/" + inner).c_str(), "w"))
            std::fclose(f);
      } else {
        continue;
      }
    } else {
      std::FILE* f = std::fopen((top + "/" + name).c_str(), "w");
      if (!f) continue;
      std::fclose(f);
    }
    names.insert(name);
  }

  // Song list: every name.
  const std::vector<std::string> songs = listSongDirectory(top);
  if (bag(songs) != std::multiset<std::string>(names.begin(), names.end()))
    fail("song list differs");

  // Sample list: WAV names bare, dot-less names as paths, nothing else.
  SampleBrowser browser;
  startSampleBrowser(browser, top);
  std::multiset<std::string> expected;
  for (const std::string& n : names) {
    if (n.find('.') == std::string::npos)
      expected.insert(top + "/" + n);
    else if (hasWavExtension(n))
      expected.insert(n);
  }
  if (bag(browser.entries) != expected) fail("sample list differs");

  // Into every listed entry that is not a WAV name and back out again.
  for (size_t i = 0; i < browser.entries.size(); ++i) {
    if (hasWavExtension(browser.entries[i])) continue;
    browser.cursor = static_cast<int32_t>(i);
    const std::string here = browser.directory;
    if (enterSampleDirectory(browser) != EnterResult::Entered) {
      // A name that cannot be entered leaves the browser where it was.
      if (browser.depth != 0 || browser.directory != here ||
          browser.cursor != static_cast<int32_t>(i))
        fail("refused entry moved the browser");
      continue;
    }
    if (browser.depth != 1 || browser.history.size() != 2 || browser.cursor != 0)
      fail("entering lost count");
    const bool closes = leaveSampleDirectory(browser);
    if (closes || browser.depth != 0 || browser.directory != here ||
        browser.cursor != static_cast<int32_t>(i))
      fail("leaving did not return");
  }

  // Cleanup: exactly the temporary names of regular files go.
  std::set<std::string> remaining;
  for (const std::string& n : names)
    if (!(isTemporaryName(n, ".plix") && !folders.count(n))) remaining.insert(n);
  removeLeftoverTemporaries(top, ".plix");
  const std::vector<std::string> after = listSongDirectory(top);
  if (bag(after) != std::multiset<std::string>(remaining.begin(), remaining.end()))
    fail("cleanup removed wrong names");
  return 0;
}
