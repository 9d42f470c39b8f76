// The sample browser's and the song list's directory listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "song/file_calls.h"

namespace quorvel {

struct SampleBrowser {
  std::string directory = "./samples";
  std::vector<std::string> entries;
  int32_t cursor = 0;
  int32_t depth = 0;
  std::vector<std::pair<std::string, int32_t>> history;
  // errno of the last listing when the directory could not be opened or read
  // to its end (the entries then hold what was read); 0 after a full read.
  int error = 0;
  // Listings come in the order people look for names in (folders first,
  // then samples, each in natural order) instead of the directory's own.
  bool naturalOrder = false;
};

// Folders (the entries holding a "/") before samples, each group in natural
// order of the names shown (a folder's name after its last "/").
void sortSampleEntries(std::vector<std::string>& entries);

// The name an entry shows: a folder's last part, a sample's file name.
std::string_view sampleEntryName(std::string_view entry);
bool isFolderEntry(std::string_view entry);

// True when the text after the last "." is exactly wav, Wav or WAV.
// KEPT: other mixtures of case (wAv) are not offered: the browser has always
// shown just these three spellings.
bool hasWavExtension(const std::string& name);

// Replaces the entries with the listing of `directory` (WAV names bare,
// dot-less names as directory + "/" + name) and makes it the directory.
// A directory that cannot be opened lists nothing; a failed open or read is
// kept in `browser.error`. Every listing reads the folder through `calls`.
void listSampleDirectory(SampleBrowser& browser, const std::string& directory,
                         FileCalls& calls = systemFileCalls());

// Every name in `directory` but "." and "..", in directory order. When the
// directory cannot be opened or read to its end, `error` (if given) gets the
// errno and the names read so far are returned; otherwise it gets 0.
std::vector<std::string> listSongDirectory(const std::string& directory = "./saves",
                                           int* error = nullptr,
                                           FileCalls& calls = systemFileCalls());

// The start-up state: ("./samples", 0) pushed, then the top directory listed
// (in natural order when the browser asks for it).
void startSampleBrowser(SampleBrowser& browser, const std::string& top = "./samples",
                        FileCalls& calls = systemFileCalls());

// What confirming a directory entry came to.
enum class EnterResult {
  Entered,        // depth, history, listing and cursor 0 as for any level
  CannotOpen,     // not a readable directory (a plain file, a dangling link...)
  NothingToLoad,  // a directory without WAV files or subdirectories
};

// Entering the directory entry at the cursor (depth, history, listing, cursor
// 0). A directory that cannot be opened or offers nothing leaves the browser
// as it was: an empty listing could not be left again.
EnterResult enterSampleDirectory(SampleBrowser& browser, FileCalls& calls = systemFileCalls());

// Up one level with the cursor restored (brought into range when the listing
// became shorter). Returns true when the browser must close (it was at the top).
bool leaveSampleDirectory(SampleBrowser& browser, FileCalls& calls = systemFileCalls());

}  // namespace quorvel
