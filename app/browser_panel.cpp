#include "app/browser_panel.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/status.h"
#include "app/unsaved_question.h"
#include "audio/sample_loader.h"
#include "song/listing.h"
#include "ui/browser_panel.h"

namespace quorvel {

namespace {

SampleBrowser& browser(App& app) { return app.browsers.samples; }
int32_t entryCount(const App& app) {
  return static_cast<int32_t>(app.browsers.samples.entries.size());
}

// Out-of-range targets are clamped, so callers may overshoot: entry 25 of 20 becomes 19, and an
// empty list gives 0. An unchanged cursor returns early and leaves the status line and marquee
// alone.
void moveTo(App& app, int32_t entry) {
  SampleBrowser& b = browser(app);
  const int32_t to = std::clamp(entry, 0, std::max(0, entryCount(app) - 1));
  if (to == b.cursor) return;
  b.cursor = to;
  hideStatus(app);
  resetMarquee(app);
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the name is lowered, so the prefix must already be in lower case, as typedChar delivers it.
bool startsWith(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lowered(name[i]) != prefix[i]) return false;
  return true;
}

// The letter or digit a key types, in lower case; 0 for any other key.
char typedChar(const SDL_keysym& key) {
  const Uint16 u = key.unicode;
  char c = 0;
  if (u > 0 && u < 128) {
    c = static_cast<char>(u);
  } else if (key.sym < 128) {
    c = static_cast<char>(key.sym);
  }
  c = lowered(c);
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : 0;
}

// Letters typed quickly one after another name the start of the entry to
// jump to; the same letter again steps on to the next entry starting with it.
void typeToJump(App& app, char c) {
  BrowserPanel& p = app.panel;
  if (app.pass.now - p.typedAt > TYPE_AHEAD_MS) p.typed.clear();
  p.typedAt = app.pass.now;
  p.typed.push_back(c);
  // True for the first letter too, so a single letter searches from the entry after the cursor. A
  // longer prefix searches from the cursor itself: "k" lands on "kick", and "ki" then stays there.
  const bool oneLetter =
      std::all_of(p.typed.begin(), p.typed.end(), [c](char t) { return t == c; });
  const std::string_view prefix = oneLetter ? std::string_view(&c, 1) : std::string_view(p.typed);
  const int32_t count = entryCount(app);
  const int32_t from = browser(app).cursor + (oneLetter ? 1 : 0);
  for (int32_t k = 0; k < count; ++k) {
    // Wraps past the end: with 5 entries and the cursor on 4, one letter tries 0, 1, 2, 3 and
    // finally 4 again.
    const int32_t i = ((from + k) % count + count) % count;
    if (startsWith(sampleEntryName(browser(app).entries[static_cast<size_t>(i)]), prefix)) {
      moveTo(app, i);
      return;
    }
  }
}

// The listing read again, the cursor kept on the entry it was on.
void rereadListing(App& app) {
  SampleBrowser& b = browser(app);
  std::string at;
  // Copied by value, because reading the directory again refills the entries.
  if (b.cursor >= 0 && b.cursor < entryCount(app)) at = b.entries[static_cast<size_t>(b.cursor)];
  listSampleDirectory(b, b.directory);
  const auto found = std::find(b.entries.begin(), b.entries.end(), at);
  b.cursor = found != b.entries.end() ? static_cast<int32_t>(found - b.entries.begin())
                                      : std::clamp(b.cursor, 0, std::max(0, entryCount(app) - 1));
  // No cursor position is -1, so the next draw works out the scroll position afresh.
  app.panel.shownCursor = -1;
}

void closePanel(App& app) {
  app.lines.sampleBrowser = false;
  app.screens.quitPending = false;
}

void stopPreview(App& app) {
  app.audio.side.stop(SideVoiceId::Preview);
  app.audio.side.retire(std::move(app.panel.previewSample));
}

// The old sample must be retired before the assignment, which would otherwise delete it while the
// audio thread may still read it. The voice gets a bare pointer; previewSample keeps the sample
// alive.
void play(App& app, std::unique_ptr<Sample> sample) {
  stopPreview(app);
  app.audio.side.start(SideVoiceId::Preview, sample.get());
  app.panel.previewSample = std::move(sample);
}

// How often the loop looks whether a decode has finished when the decoder
// has no descriptor to wake it.
constexpr uint32_t DECODE_POLL_MS = 2;

std::string restingPath(const BrowserPanel& p) { return p.restDirectory + "/" + p.restEntry; }

// The sample at the cursor goes to the decoder; the audio thread only ever
// gets it whole, from the main thread.
void startPreview(App& app) {
  app.panel.decoder.request(restingPath(app.panel), app.audio.deviceSpec);
}

// A finished decode plays if the cursor still rests on its file.
void takeDecoded(App& app) {
  BrowserPanel& p = app.panel;
  PreviewDecoder::Result r;
  if (!p.decoder.take(r)) return;
  if (!p.resting || r.path != restingPath(p)) return;  // moved on meanwhile
  if (!r.sample) {
    stopPreview(app);
    setBrowserStatus(app, r.error);
    return;
  }
  play(app, std::move(r.sample));
}

// The WAV entry at the cursor, or none.
const std::string* restingEntry(const App& app) {
  // The result points into the entries, so it holds only until the listing is next read.
  const SampleBrowser& b = app.browsers.samples;
  if (!browserPanelShown(app) || b.cursor < 0 || b.cursor >= entryCount(app)) return nullptr;
  const std::string& entry = b.entries[static_cast<size_t>(b.cursor)];
  return hasWavExtension(entry) ? &entry : nullptr;
}

}  // namespace

bool browserPanelShown(const App& app) {
  return DESKTOP_BUILD && app.lines.sampleBrowser && app.screens.mode == ScreenMode::Grid &&
         !app.browsers.samples.entries.empty();
}

bool browserPanelKey(App& app, const SDL_keysym& key) {
  if (!browserPanelShown(app) || unsavedAsked(app)) return false;
  if ((key.mod & (KMOD_CTRL | KMOD_ALT)) != 0) return false;
  // One row less than the box shows, so a row of the old page stays in view.
  const int32_t page = BROWSER_ROWS - 1;
  switch (key.sym) {
    case SDLK_PAGEUP: moveTo(app, browser(app).cursor - page); return true;
    case SDLK_PAGEDOWN: moveTo(app, browser(app).cursor + page); return true;
    case SDLK_HOME: moveTo(app, 0); return true;
    case SDLK_END: moveTo(app, entryCount(app) - 1); return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: sampleBrowserB(app); return true;
    case SDLK_BACKSPACE: sampleBrowserX(app); return true;
    case SDLK_ESCAPE: closePanel(app); return true;
    case SDLK_SPACE: previewAgain(app); return true;
    default: break;
  }
  // b and x keep their meaning: confirm, and up a folder.
  const char c = typedChar(key);
  if (c == 0 || c == 'b' || c == 'x') return false;
  typeToJump(app, c);
  return true;
}

bool browserPanelWheel(App& app, int button) {
  if (!browserPanelShown(app) || (button != 4 && button != 5)) return false;
  BrowserPanel& p = app.panel;
  const int32_t lastTop = std::max(0, entryCount(app) - BROWSER_ROWS);
  // Only the view scrolls; the cursor stays, possibly out of sight. drawBrowserPanel keeps this
  // position until the cursor changes.
  p.top = std::clamp(p.top + (button == 4 ? -WHEEL_ROWS : WHEEL_ROWS), 0, lastTop);
  return true;
}

bool browserPanelTakesClick(const App& app) {
  return browserPanelShown(app) && pointerIn(app, clickArea(ControlId::BrowserBox));
}

bool browserPanelClick(App& app) {
  BrowserPanel& p = app.panel;
  p.pressHeld = true;
  for (int row = 0; row < BROWSER_ROWS; ++row) {
    if (!pointerIn(app, clickArea(ControlId::BrowserRows, 0, row))) continue;
    const int32_t i = p.top + row;
    if (i >= entryCount(app)) break;
    // The cursor must still be on the row, so moving it away by key between two clicks breaks the
    // pair.
    const bool second = i == browser(app).cursor && i == p.clickedEntry &&
                        app.pass.now - p.clickedAt <= DOUBLE_CLICK_MS;
    if (second) {
      p.clickedEntry = -1;
      sampleBrowserB(app);
    } else {
      moveTo(app, i);
      p.clickedEntry = i;
      p.clickedAt = app.pass.now;
    }
    break;
  }
  return true;
}

bool browserPanelPressHeld(App& app, bool leftHeld) {
  if (!app.panel.pressHeld) return false;
  if (leftHeld) return true;
  app.panel.pressHeld = false;
  return false;
}

void browserPanelStage(App& app) {
  if (!DESKTOP_BUILD) return;
  BrowserPanel& p = app.panel;
  const bool open = app.lines.sampleBrowser && app.screens.mode == ScreenMode::Grid;
  if (open && !p.wasOpen) rereadListing(app);
  p.wasOpen = open;

  const std::string* entry = restingEntry(app);
  const std::string& directory = app.browsers.samples.directory;
  if (!entry) {
    if (p.resting) {
      stopPreview(app);
      p.resting = false;
    }
  } else if (!p.resting || p.restEntry != *entry || p.restDirectory != directory) {
    stopPreview(app);
    p.resting = true;
    p.restEntry = *entry;
    p.restDirectory = directory;
    p.restSince = app.pass.now;
    p.previewDue = true;
  } else if (p.previewDue && app.pass.now - p.restSince >= PREVIEW_SETTLE_MS) {
    p.previewDue = false;
    startPreview(app);
  }
  takeDecoded(app);
  // Freed on the decoder's thread: the pass does not wait for the pages.
  p.decoder.disposeReleased(app.audio.side);
}

uint32_t untilPreviewDue(const App& app, uint32_t now) {
  const BrowserPanel& p = app.panel;
  if (!DESKTOP_BUILD) return UINT32_MAX;
  // A finished decode wakes the loop through the decoder's descriptor.
  if (p.decoder.wakeDescriptor() < 0 && p.decoder.busy()) return DECODE_POLL_MS;
  if (!p.resting || !p.previewDue) return UINT32_MAX;
  const uint32_t rested = now - p.restSince;
  return rested >= PREVIEW_SETTLE_MS ? 0 : PREVIEW_SETTLE_MS - rested;
}

void drawBrowserPanel(App& app) {
  if (!browserPanelShown(app)) return;
  BrowserPanel& p = app.panel;
  const SampleBrowser& b = app.browsers.samples;
  if (b.cursor != p.shownCursor) {
    p.top = browserTopFor(b.cursor, p.top, entryCount(app));
    p.shownCursor = b.cursor;
  }
  p.top = std::clamp(p.top, 0, std::max(0, entryCount(app) - BROWSER_ROWS));
  drawBrowserPanel(*app.screen, app.screen->getVideoSurface(), b.directory, b.entries, b.cursor,
                   p.top);
}

void previewAgain(App& app) {
  BrowserPanel& p = app.panel;
  if (!p.resting) return;
  // Cancels the pending automatic start, which would otherwise request the same file a second
  // time.
  p.previewDue = false;
  if (p.previewSample) {
    app.audio.side.start(SideVoiceId::Preview, p.previewSample.get());
  } else {
    startPreview(app);
  }
}

void stopPreviewDecoder(App& app) { app.panel.decoder.stop(); }

void previewChannel(App& app, int32_t c) {
  if (!DESKTOP_BUILD || !app.song.hasChannel(c)) return;
  const Channel& channel = app.song.channels[static_cast<size_t>(c)];
  if (!app.song.sampleBank.validIndex(channel.sampleIndex)) return;
  const Sample& source = app.song.sampleBank[channel.sampleIndex];
  if (source.empty()) return;
  // A copy of its own: the song may let its sample go (an undo, a new song)
  // while the preview still plays.
  auto copy = std::make_unique<Sample>();
  copy->length = source.length;
  copy->data = std::make_unique<uint8_t[]>(source.length);
  std::memcpy(copy->data.get(), source.data.get(), source.length);
  play(app, std::move(copy));
}

}  // namespace quorvel
