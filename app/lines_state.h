// The lines at the foot of the grid and the questions, and the browsers'
// lists: their state. Their rules are in open_lines.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "song/listing.h"
#include "ui/view.h"

namespace quorvel {

// The lines that take the place of the status line, the questions and the
// save dialog. Which of them takes a press is declared in press_order.h.
struct OpenLines {
  bool sampleBrowser = false;
  bool songBrowser = false;
  bool deleteSelector = false;
  int32_t deleteCursor = 0;
  bool newSongQuestion = false;
  ChannelChoice copy = ChannelChoice::closed();
  ChannelChoice paste = ChannelChoice::closed();
  // START on the filename keyboard with a name that exists asks first.
  enum class Overwrite : int32_t { None = 0, Asked = 1, Confirmed = 2 };
  Overwrite overwrite = Overwrite::None;
  // Desktop: a question before something that would throw away unsaved
  // changes (or, at start-up, whether to take back what an earlier run left).
  enum class Unsaved : int32_t { None, Quit, Load, Restore };
  Unsaved unsaved = Unsaved::None;
  std::string unsavedLoad;  // the song the Load question is about
};

struct Browsers {
  SampleBrowser samples;
  std::vector<std::string> songEntries;
  int32_t songCursor = 0;
};

}  // namespace quorvel
