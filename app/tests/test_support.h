// Shared test harness of the application: scripted seams, a recording
// platform, a temporary run folder and a fixture holding a started App on
// SDL's dummy drivers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"

namespace quorvel {
// Readable failure messages for the typed state.
inline void PrintTo(const ChannelChoice& c, std::ostream* os) {
  if (!c.open())
    *os << "closed";
  else if (c.isAll())
    *os << "all";
  else
    *os << "C" << c.channelIndex();
}
}  // namespace quorvel

namespace quorvel::test {

// A copy or paste line choice by the number the line counts with: 0 closed,
// 1 all channels, n + 2 channel n.
inline ChannelChoice choice(int32_t n) {
  return n == 0   ? ChannelChoice::closed()
         : n == 1 ? ChannelChoice::all()
                  : ChannelChoice::channel(n - 2);
}

// Seams with a scripted clock, held buttons, a mouse button mask, recorded
// warps and an event queue the test fills.
class FakeSeams : public Seams {
 public:
  FakeSeams() { updatedRects.reserve(4096); }
  uint32_t now = 10000;
  // Added to `now` after every ticks() reading (0: the clock stands still).
  uint32_t autoAdvance = 0;
  // Readings returned before `now` is used again, front first.
  std::deque<uint32_t> scriptedTicks;
  std::set<int> held;
  uint8_t mouseMask = 0;
  SDLMod mod = KMOD_NONE;
  std::vector<std::pair<uint16_t, uint16_t>> warps;
  std::deque<SDL_Event> events;
  std::vector<uint32_t> idles;         // every idle() request
  std::vector<uint32_t> preciseIdles;  // every idlePrecisely() request
  SDL_Joystick* joystick = nullptr;
  // When each queued event arrived, front first; an event without one
  // arrived when it is read.
  std::deque<uint32_t> arrivals;
  uint32_t lastArrival = 0;
  uint32_t eventTime() override { return lastArrival; }

  uint32_t ticks() override;
  bool buttonHeld(int button) override { return held.count(button) != 0; }
  uint8_t mouseButtons() override { return mouseMask; }
  SDLMod modState() override { return mod; }
  void warpMouse(uint16_t x, uint16_t y) override { warps.emplace_back(x, y); }
  bool pollEvent(SDL_Event* event) override;
  // Advances the fake clock by `ms` (an event waiting ends it at once).
  void idle(uint32_t ms) override;
  void idlePrecisely(uint32_t ms) override;
  void attachJoystick(SDL_Joystick* j) override { joystick = j; }
  // What reached the display: every rectangle handed to updateRects, copied
  // from the video surface as it was then (rows of `shownPitch` bytes in the
  // video surface's format; empty until the first update).
  std::vector<uint8_t> shown;
  int shownPitch = 0;
  int shownBytesPerPixel = 0;
  uint64_t updatedBytes = 0;  // pixels' bytes handed over so far
  int updateCalls = 0;
  // Every one so far (room for 4096 is made up front, so that recording
  // takes nothing from the heap in the passes the heap test counts).
  std::vector<SDL_Rect> updatedRects;
  void updateRects(SDL_Surface* video, int count, SDL_Rect* rects) override;
  uint64_t memory = NO_MEMORY_LIMIT;  // what availableMemory() reports
  uint64_t availableMemory() override { return memory; }

  void push(const SDL_Event& event) { events.push_back(event); }
  void pushButton(int button);
  void pushKey(SDLKey key, SDLMod mod = KMOD_NONE, Uint16 unicode = 0);
  void pushMotion(int x, int y);
  void pushMouseDown(int button);
  void pushMouseUp(int button);
  void pushQuit();
};

// Records the platform calls in order; `onCall` runs inside each call so a
// test can look at the program's state at that moment.
class RecordingPlatform : public Platform {
 public:
  std::vector<std::string> calls;
  std::function<void(const std::string&)> onCall;
  int lastRight = -1;
  int lastLeft = -1;

  void setMixerVolume(int right, int left) override;
  void loadMmuhack() override { record("loadMmuhack"); }
  void unloadMmuhack() override { record("unloadMmuhack"); }
  void startSystemMenu() override { record("startSystemMenu"); }
  // Titles are kept apart from the calls: they are not part of their order.
  std::vector<std::string> titles;
  void setWindowTitle(const std::string& title) override { titles.push_back(title); }

 private:
  void record(const std::string& call);
};

// A fresh temporary directory with samples/, saves/ and a valid
// quorvel.conf, made the working directory until destruction.
class TempRunFolder {
 public:
  TempRunFolder();
  ~TempRunFolder();
  TempRunFolder(const TempRunFolder&) = delete;
  TempRunFolder& operator=(const TempRunFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes `text` to `relative` (directories must exist).
  void writeFile(const std::string& relative, const std::string& text) const;

 private:
  std::string path_;
  std::string previous_;
};

// A 16-bit stereo 44100 Hz PCM WAV whose frames all hold `value` on both
// sides.
void writeWav(const std::string& path, int frames, int16_t value = 1000);

// Sets the dummy SDL drivers (also when the binary is run outside ctest).
void useDummyDrivers();

// A pixel of `s` as the mapped value of its format.
uint32_t readPixel(SDL_Surface* s, int x, int y);

// A started App (real start-up with the fake seams and the recording
// platform) in a temporary run folder. TearDown shuts it down unless the test
// did so already.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `passes` passes, moving the fake clock by `msPerPass` after each.
  void runPasses(int passes, uint32_t msPerPass = 0);
  void advance(uint32_t ms) { seams.now += ms; }
  // Queues a joystick button press and runs one pass.
  void pressButton(int button);
  // Moves the pointer to (x, y) and clicks the left button in one pass; the
  // button is released afterwards (the release event waits in the queue).
  void click(int x, int y);
  void shutDownNow();

  // Adds a channel playing a fresh silent sample (no file), returns its index.
  int32_t addTestChannel();
  // Adds a channel whose sample holds `value` in every value of its
  // `frames` frames; returns its index.
  int32_t addSampleChannel(int16_t value, uint32_t frames = 2000);
  // The note steps of channel c, as (pattern, step).
  std::vector<std::pair<int32_t, int32_t>> noteSteps(int32_t c) const;

  // Pixels as mapped values of the surface's format; compare with rgb().
  // videoPixel is what the display shows (see FakeSeams::shown), not what
  // the video surface holds.
  uint32_t videoPixel(int x, int y) const;
  uint32_t backPixel(int x, int y) const;
  uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) const;
  // True when every set pixel of `text` rendered at (x, y) is white on the
  // display.
  bool videoShowsText(const std::string& text, int x, int y) const;
  // True when the display shows exactly what the video surface holds (the
  // last pass's whole frame reached it).
  bool displayShowsTheFrame() const;
  // The status line as the last pass left it.
  bool statusShown(const std::string& text) const {
    return app->status.shown && app->status.text == text;
  }

  // Set before SetUp: the SDL audio driver (the disk driver captures what
  // the callback renders) and the command line the App starts with.
  std::string audioDriver = "dummy";
  Options options;

  std::unique_ptr<TempRunFolder> folder;
  FakeSeams seams;
  RecordingPlatform platform;
  std::unique_ptr<App> app;
  bool shutDownDone = false;
  FILE* traceFile = nullptr;  // app->trace, read with traceText()
  std::string traceText() const;
};

}  // namespace quorvel::test
