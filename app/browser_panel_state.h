// Desktop: what the sample browser's list box and the preview keep between
// passes. Its rules are in browser_panel.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/preview_decoder.h"
#include "song/song.h"

namespace quorvel {

// How long the cursor rests on a sample before it plays.
constexpr uint32_t PREVIEW_SETTLE_MS = 150;
// Letters typed within this time of each other make one name to jump to.
constexpr uint32_t TYPE_AHEAD_MS = 1000;
// A second click this soon after the first is a double click: on a list
// row it confirms, on a value it opens the number entry.
constexpr uint32_t DOUBLE_CLICK_MS = 400;
// Entries one turn of the wheel scrolls.
constexpr int32_t WHEEL_ROWS = 3;

struct BrowserPanel {
  bool wasOpen = false;
  int32_t top = 0;  // the first entry shown
  int32_t shownCursor = -1;
  std::string typed;  // the letters typed to jump
  uint32_t typedAt = 0;
  int32_t clickedEntry = -1;  // the entry the last click selected
  uint32_t clickedAt = 0;
  // The left press that went to the box is still held: it paints nothing on
  // the cells under the box (or under where the box was).
  bool pressHeld = false;

  // The sample the cursor rests on, and since when.
  bool resting = false;
  std::string restDirectory, restEntry;
  uint32_t restSince = 0;
  bool previewDue = false;
  // What the preview voice plays: freed once the audio thread lets it go.
  std::unique_ptr<Sample> previewSample;
  PreviewDecoder decoder;
};

}  // namespace quorvel
