/*
 * Puts a real App on scripted input and reads back what it did. Tests queue events and move a fake
 * clock, the App takes both through FakeSeams, and each rectangle it sends to the display is
 * copied into a byte buffer that the pixel and text checks read. Set-up order matters: the drivers
 * and the temporary working directory are in place before start-up runs. Tear-down goes the other
 * way, so the App is gone before its trace file is closed and its folder deleted.
 */
#include "app/tests/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "testing/wav.h"
#include "ui/screen.h"

namespace quorvel::test {

namespace fs = std::filesystem;

// Scripted readings neither use nor move `now`, so `autoAdvance` takes effect only once the script
// is empty. The value returned is the one before the step: with `now` 10000 and `autoAdvance` 5,
// two readings give 10000 and 10005.
uint32_t FakeSeams::ticks() {
  if (!scriptedTicks.empty()) {
    uint32_t t = scriptedTicks.front();
    scriptedTicks.pop_front();
    return t;
  }
  uint32_t t = now;
  now += autoAdvance;
  return t;
}

// Arrival times pair with events by position, so both queues are popped together. With two events
// and one arrival queued, the first event takes that time and the second gets `now`. An empty
// queue leaves `*event` and `lastArrival` as they were.
bool FakeSeams::pollEvent(SDL_Event* event) {
  if (events.empty()) return false;
  *event = events.front();
  events.pop_front();
  lastArrival = now;
  if (!arrivals.empty()) {
    lastArrival = arrivals.front();
    arrivals.pop_front();
  }
  return true;
}

// The request is logged even when a waiting event keeps the clock still, so a test can tell what
// was asked for from how far time moved.
void FakeSeams::idle(uint32_t ms) {
  idles.push_back(ms);
  if (events.empty()) now += ms;
}

void FakeSeams::idlePrecisely(uint32_t ms) {
  preciseIdles.push_back(ms);
  if (events.empty()) now += ms;
}

void FakeSeams::updateRects(SDL_Surface* video, int count, SDL_Rect* rects) {
  ++updateCalls;
  const int bpp = video->format->BytesPerPixel;
  // Sized once, from the first surface seen; later calls rely on the same size and format. Parts
  // no rectangle has covered stay zero.
  if (shown.empty()) {
    shownPitch = video->w * bpp;
    shownBytesPerPixel = bpp;
    shown.assign(static_cast<size_t>(shownPitch) * video->h, 0);
  }
  SDL_LockSurface(video);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= video->w && r.y + r.h <= video->h)
        << "rectangle outside the screen";
    for (int y = r.y; y < r.y + r.h; ++y) {
      // The two sides need separate offsets: the surface's rows may be padded, while the copy's
      // rows are exactly width times bytes per pixel. On a 320 pixel wide surface with 2 bytes per
      // pixel, a rectangle at x 10, y 2 starts at byte 2 * 640 + 20 = 1300 of the copy.
      const auto* from = static_cast<const uint8_t*>(video->pixels) + y * video->pitch + r.x * bpp;
      std::copy(from, from + r.w * bpp, shown.begin() + y * shownPitch + r.x * bpp);
    }
    // Widened before multiplying, so the sum is done in 64 bits. Pixels covered by two rectangles
    // count twice.
    updatedBytes += static_cast<uint64_t>(r.w) * r.h * bpp;
    updatedRects.push_back(r);
  }
  SDL_UnlockSurface(video);
}

void FakeSeams::pushButton(int button) {
  SDL_Event e{};
  e.type = SDL_JOYBUTTONDOWN;
  e.jbutton.which = 0;
  e.jbutton.button = static_cast<Uint8>(button);
  e.jbutton.state = SDL_PRESSED;
  push(e);
}

// `mod` travels in the event alone; modState() goes on returning the separate `mod` member. No
// release event is queued.
void FakeSeams::pushKey(SDLKey key, SDLMod mod, Uint16 unicode) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.keysym.unicode = unicode;
  push(e);
}

void FakeSeams::pushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<Uint16>(x);
  e.motion.y = static_cast<Uint16>(y);
  push(e);
}

// The event's own position stays zero and `mouseMask` is untouched, so a caller queues a motion
// first and sets the mask itself, as click() does.
void FakeSeams::pushMouseDown(int button) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = static_cast<Uint8>(button);
  e.button.state = SDL_PRESSED;
  push(e);
}

void FakeSeams::pushMouseUp(int button) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = static_cast<Uint8>(button);
  e.button.state = SDL_RELEASED;
  push(e);
}

void FakeSeams::pushQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  push(e);
}

// The volumes are stored before record() runs, so an `onCall` hook already sees the new values.
void RecordingPlatform::setMixerVolume(int right, int left) {
  lastRight = right;
  lastLeft = left;
  record("setMixerVolume");
}

void RecordingPlatform::record(const std::string& call) {
  calls.push_back(call);
  if (onCall) onCall(call);
}

TempRunFolder::TempRunFolder() {
  previous_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "quorvel-app-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside `pattern` itself, so afterwards the string is the real
  // folder name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::create_directories(fs::path(path_) / "samples");
  fs::create_directories(fs::path(path_) / "saves");
  fs::current_path(path_);
  writeFile("quorvel.conf", "128\n0\n0\n0");
}

// Leaves the folder before deleting it. The error_code overloads report a failure in `ec` instead
// of throwing out of a destructor.
TempRunFolder::~TempRunFolder() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void TempRunFolder::writeFile(const std::string& relative, const std::string& text) const {
  std::ofstream out(fs::path(path_) / relative, std::ios::binary);
  out << text;
}

void writeWav(const std::string& path, int frames, int16_t value) {
  testing::writeWav(
      path, 2, 44100, 16,
      testing::stereoBytes(testing::Frames(static_cast<size_t>(frames), {value, value})));
}

void useDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void AppFixture::SetUp() {
  useDummyDrivers();
  // Has to follow useDummyDrivers(), which overwrites the variable with "dummy".
  setenv("SDL_AUDIODRIVER", audioDriver.c_str(), 1);
  folder = std::make_unique<TempRunFolder>();
  app = std::make_unique<App>(seams, platform);
  app->options = options;
  traceFile = std::tmpfile();
  app->trace = traceFile;
  int status = -1;
  // Start-up messages are collected and shown only if start-up fails. `errors` is a local, so the
  // App is pointed back at std::cerr before this function returns.
  std::ostringstream errors;  // the missing background picture
  app->errors = &errors;
  bool started = startUp(*app, &status);
  app->errors = &std::cerr;
  const std::string err = errors.str();
  ASSERT_TRUE(started) << "start-up failed with status " << status << ": " << err;
}

// Also runs when SetUp was skipped or failed part way, hence the null checks. The App goes before
// the file its `trace` points to, and the folder goes last so that shutting down still happens
// inside it.
void AppFixture::TearDown() {
  if (app && app->screen && !shutDownDone) shutDownNow();
  app.reset();
  if (traceFile) std::fclose(traceFile);
  traceFile = nullptr;
  folder.reset();
}

void AppFixture::shutDownNow() {
  shutDown(*app);
  shutDownDone = true;
}

void AppFixture::runPasses(int passes, uint32_t msPerPass) {
  for (int i = 0; i < passes; ++i) {
    runPass(*app);
    seams.now += msPerPass;
  }
}

void AppFixture::pressButton(int button) {
  seams.pushButton(button);
  runPass(*app);
}

// The mask and the events are separate inputs, so both are set for the press. The mask is cleared
// at once, but the release event waits for whichever pass comes next.
void AppFixture::click(int x, int y) {
  seams.pushMotion(x, y);
  seams.pushMouseDown(1);
  seams.mouseMask = SDL_BUTTON(1);
  runPass(*app);
  seams.mouseMask = 0;
  seams.pushMouseUp(1);
}

int32_t AppFixture::addTestChannel() {
  auto sample = std::make_unique<Sample>("samples/test.wav");
  app->audio.lock();
  int32_t index = app->song.sampleBank.append(std::move(sample));
  app->song.addChannel(index);
  app->audio.unlock();
  return static_cast<int32_t>(app->song.channels.size()) - 1;
}

int32_t AppFixture::addSampleChannel(int16_t value, uint32_t frames) {
  auto sample = std::make_unique<Sample>("samples/pad.wav");
  // A frame is two 16-bit values, 4 bytes: the default 2000 frames take 8000 bytes and hold 4000
  // values. The sample is filled before the audio lock is taken, which keeps the hold short.
  sample->data = std::make_unique<uint8_t[]>(frames * 4);
  sample->length = frames * 4;
  auto* values = reinterpret_cast<int16_t*>(sample->data.get());
  for (uint32_t i = 0; i < frames * 2; ++i) values[i] = value;
  app->audio.lock();
  const int32_t index = app->song.sampleBank.append(std::move(sample));
  app->song.addChannel(index);
  app->audio.unlock();
  return app->song.channelCount() - 1;
}

std::vector<std::pair<int32_t, int32_t>> AppFixture::noteSteps(int32_t c) const {
  std::vector<std::pair<int32_t, int32_t>> out;
  const Channel& channel = app->song.channels[static_cast<size_t>(c)];
  for (size_t p = 0; p < channel.patterns.size(); ++p)
    for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s)
      if (channel.patterns[p][s].kind == Note) out.emplace_back(static_cast<int32_t>(p), s);
  return out;
}

namespace {
uint32_t readRow(const uint8_t* row, int bytesPerPixel, int x) {
  uint32_t value = 0;
  switch (bytesPerPixel) {
    case 1: value = row[x]; break;
    case 2: value = reinterpret_cast<const uint16_t*>(row)[x]; break;
    case 4: value = reinterpret_cast<const uint32_t*>(row)[x]; break;
    // Three-byte pixels are put together lowest byte first: 0x11, 0x22, 0x33 read as 0x332211.
    default: value = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16); break;
  }
  return value;
}
}  // namespace

uint32_t readPixel(SDL_Surface* s, int x, int y) {
  SDL_LockSurface(s);
  const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
  const uint32_t value = readRow(row, s->format->BytesPerPixel, x);
  SDL_UnlockSurface(s);
  return value;
}

uint32_t AppFixture::videoPixel(int x, int y) const {
  // Nothing shown yet reads as no colour the screen has.
  if (seams.shown.empty()) return UINT32_MAX;
  return readRow(seams.shown.data() + y * seams.shownPitch, seams.shownBytesPerPixel, x);
}

uint32_t AppFixture::backPixel(int x, int y) const { return readPixel(app->backBuffer, x, y); }

uint32_t AppFixture::rgb(uint8_t r, uint8_t g, uint8_t b) const {
  return SDL_MapRGB(app->screen->getVideoSurface()->format, r, g, b);
}

// Stops at the first difference, so a wrong frame gives one failure message and not one per pixel.
bool AppFixture::displayShowsTheFrame() const {
  SDL_Surface* video = app->screen->getVideoSurface();
  for (int y = 0; y < video->h; ++y) {
    for (int x = 0; x < video->w; ++x) {
      if (videoPixel(x, y) != readPixel(video, x, y)) {
        ADD_FAILURE() << "the display differs from the frame first at " << x << "," << y;
        return false;
      }
    }
  }
  return true;
}

// Only fully white glyph pixels are compared, so softened edges and anything else drawn around the
// text do not matter. Pixels that fall off the screen are skipped, and at least one must have been
// compared, so blank or wholly off-screen text does not pass.
bool AppFixture::videoShowsText(const std::string& text, int x, int y) const {
  SDL_Surface* video = app->screen->getVideoSurface();
  SDL_Surface* glyphs = renderText(text.c_str(), textColour);
  if (!glyphs) return false;
  // Render onto black the way the screen does, then compare the lit pixels.
  SDL_Surface* probe =
      SDL_CreateRGBSurface(SDL_SWSURFACE, glyphs->w, glyphs->h, video->format->BitsPerPixel,
                           video->format->Rmask, video->format->Gmask, video->format->Bmask, 0);
  SDL_FillRect(probe, nullptr, SDL_MapRGB(probe->format, 0, 0, 0));
  SDL_BlitSurface(glyphs, nullptr, probe, nullptr);
  const uint32_t white = SDL_MapRGB(video->format, 255, 255, 255);
  bool ok = true;
  int lit = 0;
  for (int py = 0; py < probe->h && ok; ++py) {
    for (int px = 0; px < probe->w && ok; ++px) {
      if (readPixel(probe, px, py) != white) continue;
      int vx = x + px, vy = y + py;
      if (vx < 0 || vy < 0 || vx >= video->w || vy >= video->h) continue;
      ++lit;
      ok = videoPixel(vx, vy) == white;
    }
  }
  SDL_FreeSurface(probe);
  SDL_FreeSurface(glyphs);
  return ok && lit > 0;
}

// The flush brings buffered output into the file, and the position, left at the end by the writes,
// gives the length. The final seek puts the position back there, so the App's next write appends;
// C also requires a reposition between reading and writing one stream.
std::string AppFixture::traceText() const {
  if (!traceFile) return {};
  std::fflush(traceFile);
  long end = std::ftell(traceFile);
  std::string text(static_cast<size_t>(end), '\0');
  std::rewind(traceFile);
  size_t got = std::fread(text.data(), 1, text.size(), traceFile);
  text.resize(got);
  std::fseek(traceFile, 0, SEEK_END);
  return text;
}

}  // namespace quorvel::test
