// Start-up, the pass, the loop pacing and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/tests/test_support.h"

namespace quorvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The platform calls happen at fixed points of start-up and shutdown; what
// the program has done by then is what the order is about.
TEST(ShellOrder, StartUpAndShutdownCallThePlatformAtTheRightMoments) {
  useDummyDrivers();
  TempRunFolder folder;
  folder.writeFile("quorvel.conf", "77\n0\n0\n0");
  writeWav("samples/kick.wav", 100);
  FakeSeams seams;
  RecordingPlatform platform;
  App app(seams, platform);

  platform.onCall = [&](const std::string& call) {
    SCOPED_TRACE(call);
    if (call == "setMixerVolume") {
      EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);  // before SDL starts
      EXPECT_EQ(platform.lastLeft, 77);
      EXPECT_EQ(platform.lastRight, 77);
    } else if (call == "loadMmuhack") {
      EXPECT_TRUE(app.audio.isOpen);
      ASSERT_NE(app.screen, nullptr);
      EXPECT_NE(app.backBuffer, nullptr);
      EXPECT_EQ(app.browsers.samples.entries.size(), 1u);  // listings made before
      EXPECT_EQ(app.pointer.x, 160);
      EXPECT_EQ(app.pointer.y, 120);
    } else if (call == "unloadMmuhack") {
      EXPECT_NE(app.backBuffer, nullptr);  // first thing of shutdown
      EXPECT_TRUE(app.audio.isOpen);
    } else if (call == "startSystemMenu") {
      EXPECT_FALSE(app.audio.isOpen);
      EXPECT_EQ(app.song.sampleBank.size(), 0);
      EXPECT_TRUE(app.song.channels.empty());
      EXPECT_EQ(app.screen, nullptr);
      EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);  // SDL_Quit done
    }
  };

  int status = -1;
  std::ostringstream errors;  // the missing background picture
  app.errors = &errors;
  bool started = startUp(app, &status);
  ASSERT_TRUE(started);
  EXPECT_EQ(app.audio.song, &app.song);
  EXPECT_TRUE(app.running);
  EXPECT_FALSE(app.screens.quitPending);
  // Under the audio lock, as the program adds channels: the callback runs.
  app.audio.lock();
  app.song.sampleBank.append(std::make_unique<Sample>("samples/kick.wav"));
  app.song.addChannel(0);
  app.audio.unlock();
  shutDown(app);
  EXPECT_THAT(platform.calls,
              ElementsAre("setMixerVolume", "loadMmuhack", "unloadMmuhack", "startSystemMenu"));
}

struct ConfigCase {
  const char* name;
  const char* content;  // null: no file
  const char* error;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ShellConfig : public ::testing::TestWithParam<ConfigCase> {};

// The handheld's menu takes any end as 0; on the desktop a launcher or a
// script tells the failed start from a quit by its status.
constexpr int FAILED_START = DESKTOP_BUILD ? 1 : 0;

TEST_P(ShellConfig, BadConfigurationEndsBeforeSdlWithTheFailedStartStatus) {
  useDummyDrivers();
  TempRunFolder folder;
  std::filesystem::remove("quorvel.conf");
  if (GetParam().content) folder.writeFile("quorvel.conf", GetParam().content);
  FakeSeams seams;
  RecordingPlatform platform;
  std::ostringstream errors;
  int status = runProgram(seams, platform, errors);
  const std::string err = errors.str();
  EXPECT_EQ(status, FAILED_START);
  EXPECT_EQ(err, std::string(GetParam().error) + "\n");
  EXPECT_TRUE(platform.calls.empty());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellConfig,
    ::testing::Values(ConfigCase{"missing", nullptr, "#Error: Can't open config file."},
                      ConfigCase{"fiveLines", "200\n1\n0\n0\n", "#Error: Incorrect config file."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellVideo, FailedVideoStartPrintsTheSdlErrorAndEndsWithTheFailedStartStatus) {
  useDummyDrivers();
  TempRunFolder folder;
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  FakeSeams seams;
  RecordingPlatform platform;
  testing::internal::CaptureStdout();
  int status = runProgram(seams, platform);
  std::string out = testing::internal::GetCapturedStdout();
  useDummyDrivers();
  EXPECT_EQ(status, FAILED_START);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_THAT(platform.calls, ElementsAre("setMixerVolume"));  // no menu, no module
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

// Started with its standard output on a pipe whose reader has gone, as
// `quorvel | head` leaves it: the first played step's trace line fails to
// be written, and the program must still play on and end normally.
TEST(ShellTrace, ATraceNobodyReadsNeverEndsTheProgram) {
  useDummyDrivers();
  TempRunFolder folder;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
    ::dup2(fds[1], STDOUT_FILENO);
    // Plays for a while (steps are traced as the waits move the clock on),
    // then the window is closed.
    struct PlayThenQuit : FakeSeams {
      int waits = 0;
      void idle(uint32_t ms) override {
        wait([&] { FakeSeams::idle(ms); });
      }
      void idlePrecisely(uint32_t ms) override {
        wait([&] { FakeSeams::idlePrecisely(ms); });
      }
      void wait(const std::function<void()>& idleAsFakeSeamsDoes) {
        idleAsFakeSeamsDoes();
        if (++waits == 100) pushQuit();
      }
    } seams;
    seams.pushButton(BTN_SELECT);
    RecordingPlatform platform;
    std::ostringstream errors;
    const int status = runProgram(seams, platform, errors);
    ::_exit(status == 0 ? 42 : 1);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

// A whole program run: the scripted events end the loop, shutdown runs and the
// status is 0.
struct RunCase {
  const char* name;
  std::vector<int> buttons;
  bool quitEvent;
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ShellRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ShellRun, EndsThroughTheNormalShutdown) {
  useDummyDrivers();
  TempRunFolder folder;
  FakeSeams seams;
  seams.autoAdvance = 1;
  for (int b : GetParam().buttons) seams.pushButton(b);
  if (GetParam().quitEvent) seams.pushQuit();
  RecordingPlatform platform;
  std::ostringstream errors;  // the background warning
  int status = runProgram(seams, platform, errors);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(platform.calls,
              ElementsAre("setMixerVolume", "loadMmuhack", "unloadMmuhack", "startSystemMenu"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellRun,
                         ::testing::Values(RunCase{"startStart", {BTN_START, BTN_START}, false},
                                           RunCase{"windowClosed", {}, true},
                                           RunCase{"startThenClose", {BTN_START}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellBackground, MissingPictureWarnsOnceAndComposesOnBlack) {
  useDummyDrivers();
  TempRunFolder folder;
  FakeSeams seams;
  RecordingPlatform platform;
  App app(seams, platform);
  std::ostringstream errors;
  app.errors = &errors;
  int status = -1;
  ASSERT_TRUE(startUp(app, &status));
  const std::string err = errors.str();
  EXPECT_EQ(app.backgroundPicture, nullptr);
  EXPECT_THAT(err, HasSubstr("background"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  shutDown(app);
}

TEST(ShellBackground, PresentPictureIsConverted) {
  useDummyDrivers();
  TempRunFolder folder;
  std::filesystem::create_directories("data/gui");
  SDL_Surface* picture =
      SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 24, 0xff, 0xff00, 0xff0000, 0);
  SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 0, 0, 200));
  ASSERT_EQ(SDL_SaveBMP(picture, "data/gui/background.bmp"), 0);
  SDL_FreeSurface(picture);
  FakeSeams seams;
  RecordingPlatform platform;
  App app(seams, platform);
  int status = -1;
  ASSERT_TRUE(startUp(app, &status));
  ASSERT_NE(app.backgroundPicture, nullptr);
  EXPECT_EQ(app.backgroundPicture->format->BitsPerPixel, 16);
  shutDown(app);
}

TEST(ShellPlatform, MixerWordPacksLeftLowAndRightHigh) {
  struct Case {
    int right, left, word;
  };
  const Case cases[] = {
      {255, 255, 204 | 204 << 8},
      {128, 128, 102 | 102 << 8},
      {0, 100, 80},
      {100, 0, 80 << 8},
      {0, 0, 0},
      {1000, 0, 204 << 8},
      // Values no key reaches but a hand-edited file may hold: the word
      // is held to the device's range and nothing overflows.
      {268435456, 268435456, 204 | 204 << 8},
      {INT_MAX, INT_MIN, 204 << 8},
      {-5, 256, 204},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mixerLevelWord(c.right, c.left), c.word) << c.right << "," << c.left;
  }
}

// Records the operating-system calls a platform makes instead of making them:
// the handheld's code runs here without touching the build machine's kernel
// modules, mixer or programs.
class RecordingSystemCalls : public SystemCalls {
 public:
  std::vector<std::string> calls;
  int nextFd = 7;
  int open(const std::string& path) override {
    calls.push_back("open " + path);
    return nextFd;
  }
  void ioctl(int fd, unsigned long request, int value) override {
    char text[64];
    std::snprintf(text, sizeof text, "ioctl %d %#lx %d", fd, request, value);
    calls.push_back(text);
  }
  void close(int fd) override { calls.push_back("close " + std::to_string(fd)); }
  void system(const std::string& command) override { calls.push_back("system " + command); }
  void chdir(const std::string& path) override { calls.push_back("chdir " + path); }
  void execl(const std::string& path) override { calls.push_back("execl " + path); }
};

void runEveryPlatformCall(Platform& platform) {
  platform.setMixerVolume(100, 50);
  platform.loadMmuhack();
  platform.unloadMmuhack();
  platform.startSystemMenu();  // the double's execl returns, as a failed one does
}

TEST(ShellPlatform, DesktopPlatformDoesNothing) {
  RecordingSystemCalls system;
  auto platform = makePlatform(PlatformKind::Desktop, system);
  runEveryPlatformCall(*platform);
  EXPECT_TRUE(system.calls.empty());
}

TEST(ShellPlatform, HandheldPlatformMakesItsCallsInOrder) {
  RecordingSystemCalls system;
  auto platform = makePlatform(PlatformKind::Gp2x, system);
  runEveryPlatformCall(*platform);
  EXPECT_THAT(system.calls,
              ElementsAre("open /dev/mixer", "ioctl 7 0xc0044d04 " + std::to_string(40 | 80 << 8),
                          "close 7", "system /sbin/rmmod mmuhack", "system /sbin/insmod mmuhack.o",
                          "open /dev/mmuhack", "close 7", "system /sbin/rmmod mmuhack",
                          "chdir /usr/gp2x", "execl /usr/gp2x/gp2xmenu"));
}

TEST(ShellPlatform, HandheldVolumeWithoutAMixerDeviceStops) {
  RecordingSystemCalls system;
  system.nextFd = -1;
  auto platform = makePlatform(PlatformKind::Gp2x, system);
  platform->setMixerVolume(100, 50);
  platform->loadMmuhack();
  EXPECT_THAT(system.calls, ElementsAre("open /dev/mixer", "system /sbin/rmmod mmuhack",
                                        "system /sbin/insmod mmuhack.o", "open /dev/mmuhack"));
}

class ShellPass : public AppFixture {};

TEST_F(ShellPass, QuietPassShowsTheBackBufferAndWarpsThePointer) {
  runPasses(1);
  ASSERT_EQ(seams.warps.size(), 1u);
  EXPECT_EQ(seams.warps[0], std::make_pair(uint16_t{160}, uint16_t{120}));
  // Below the information line the video surface is the back buffer.
  for (int y : {60, 120, 200}) {
    for (int x : {5, 150, 300}) EXPECT_EQ(videoPixel(x, y), backPixel(x, y)) << x << "," << y;
  }
  EXPECT_TRUE(videoShowsText("Pat:0-16th:0-LPB:4-BPM:120", 92, 10));
  app->pointer.x = -3;  // the program does not clamp; SDL gets 16-bit values
  runPasses(1);
  EXPECT_EQ(seams.warps.back().first, uint16_t(-3));
}

// Under a window system a warp is delivered later than the user's own mouse
// motion; warping back to the old position would undo that motion.
TEST_F(ShellPass, MouseMotionIsNotWarpedBackAndTheDpadStillWarps) {
  runPasses(1);
  const size_t warpsBefore = seams.warps.size();
  seams.pushMotion(16, 29);
  runPasses(3);
  EXPECT_EQ(seams.warps.size(), warpsBefore);
  EXPECT_EQ(app->pointer.x, 16);
  EXPECT_EQ(app->pointer.y, 29);
  seams.held = {BTN_RIGHT};
  runPasses(2);
  ASSERT_GT(seams.warps.size(), warpsBefore);
  EXPECT_EQ(seams.warps.back(), std::make_pair(uint16_t{18}, uint16_t{29}));
}

TEST_F(ShellPass, SoftClippingReachesTheMixerOnTheNextPass) {
  app->settings.softClipping = 1;
  runPasses(1);
  EXPECT_EQ(app->audio.softClipping.load(), 1);
}

TEST_F(ShellPass, StartXStartAsksAgain) {
  pressButton(BTN_START);
  EXPECT_TRUE(app->screens.quitPending);
  EXPECT_TRUE(videoShowsText("Quit? (START to confirm, X to deny)", 2, 229));
  pressButton(BTN_X);
  EXPECT_FALSE(app->screens.quitPending);
  runPasses(1);
  EXPECT_FALSE(videoShowsText("Quit? (START to confirm, X to deny)", 2, 229));
  pressButton(BTN_START);
  EXPECT_TRUE(app->screens.quitPending);
  EXPECT_TRUE(app->running);
  pressButton(BTN_START);
  EXPECT_FALSE(app->running);
}

// paceLoop: the wait after a pass ends at the pass period or at the next
// step's due time, whichever is first, and is skipped when already late.
struct PaceCase {
  const char* name;
  bool playing;
  int32_t bpm;
  uint32_t sinceTick;   // at the pass start
  uint32_t passLength;  // time the pass took
  int expectedIdle;     // -1: no idle call
  bool precise;         // waiting for a step rather than the period
};
// Test names show the case, not the bytes of the parameter.
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

class ShellPace : public AppFixture, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(ShellPace, WaitsUntilThePeriodOrTheDueStep) {
  const PaceCase& c = GetParam();
  app->song.bpm = c.bpm;  // 120: 125 ms a step
  app->transport.playing = c.playing;
  app->pass.now = seams.now;
  app->transport.lastTick = seams.now - c.sinceTick;
  seams.now += c.passLength;
  seams.idles.clear();
  paceLoop(*app);
  auto& used = c.precise ? seams.preciseIdles : seams.idles;
  auto& other = c.precise ? seams.idles : seams.preciseIdles;
  EXPECT_TRUE(other.empty());
  if (c.expectedIdle < 0) {
    EXPECT_TRUE(used.empty());
  } else {
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], static_cast<uint32_t>(c.expectedIdle));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellPace,
    ::testing::Values(PaceCase{"stoppedFullPeriod", false, 120, 0, 0, 10, false},
                      PaceCase{"stoppedRestOfPeriod", false, 120, 0, 4, 6, false},
                      PaceCase{"stoppedLongPass", false, 120, 0, 12, -1, false},
                      PaceCase{"stoppedIgnoresTheClock", false, 120, 124, 0, 10, false},
                      PaceCase{"playingStepFar", true, 120, 10, 1, 9, false},
                      PaceCase{"playingStepSoon", true, 120, 120, 1, 4, true},
                      PaceCase{"playingStepAtPeriodEnd", true, 120, 115, 0, 10, true},
                      PaceCase{"playingStepDue", true, 120, 124, 1, -1, true},
                      PaceCase{"playingStepLate", true, 120, 200, 1, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a pass changed nothing the loop waits for an event, but never past the
// next timed change; a held d-pad or volume key keeps the pass period.
struct SettledCase {
  const char* name;
  void (*setUp)(App& app, uint32_t now);
  uint32_t expectedIdle;
  bool precise = false;  // waiting for a step
  int held = -1;         // a button held through the wait
};
void PrintTo(const SettledCase& c, std::ostream* os) { *os << c.name; }

class ShellSettled : public AppFixture, public ::testing::WithParamInterface<SettledCase> {};

TEST_P(ShellSettled, WaitsUntilTheNextTimedChange) {
  const SettledCase& c = GetParam();
  app->pass.now = seams.now;
  c.setUp(*app, seams.now);
  if (c.held >= 0) seams.held = {c.held};
  app->pacing.changed = false;
  seams.idles.clear();
  paceLoop(*app);
  const auto& used = c.precise ? seams.preciseIdles : seams.idles;
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0], c.expectedIdle);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellSettled,
                         ::testing::Values(SettledCase{"nothingDue", [](App&, uint32_t) {},
                                                       IDLE_LIMIT_MS, false},
                                           SettledCase{"statusEnds",
                                                       [](App& app, uint32_t now) {
                                                         app.status.shown = true;
                                                         app.status.setAt = now - 1500;
                                                       },
                                                       500, false},
                                           SettledCase{"marqueeRests",
                                                       [](App& app, uint32_t now) {
                                                         app.marquee.scrolling = true;
                                                         app.marquee.lastCursorMove = now - 400;
                                                       },
                                                       600, false},
                                           SettledCase{"marqueeMoves",
                                                       [](App& app, uint32_t now) {
                                                         app.marquee.scrolling = true;
                                                         app.marquee.dwell = 1000;
                                                         app.marquee.lastMove = now - 100;
                                                       },
                                                       80, false},
                                           SettledCase{"stepBeforeTheStatusEnds",
                                                       [](App& app, uint32_t now) {
                                                         app.transport.playing =
                                                             true;  // 120 BPM: 125 ms a step
                                                         app.transport.lastTick = now - 100;
                                                         app.status.shown = true;
                                                         app.status.setAt = now - 1000;
                                                       },
                                                       25, true},
                                           SettledCase{"dpadHeld", [](App&, uint32_t) {},
                                                       PASS_PERIOD_MS, false, BTN_DOWNLEFT},
                                           SettledCase{"volumeKeyHeld", [](App&, uint32_t) {},
                                                       PASS_PERIOD_MS, false, BTN_VOLDOWN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellPass, MainLoopWaitsForAnEventOnceAPassChangesNothing) {
  // The first pass shows the screen composed at start-up; the next one finds
  // nothing new, and from then on the loop waits for an event.
  seams.idles.clear();
  for (int i = 0; i < 4; ++i) runPass(*app), paceLoop(*app);
  EXPECT_EQ(seams.idles,
            (std::vector<uint32_t>{PASS_PERIOD_MS, IDLE_LIMIT_MS, IDLE_LIMIT_MS, IDLE_LIMIT_MS}));
  // An event brings the pass period back until its effect is shown: Y shows
  // a status line, and the loop then waits for the line's end (in two waits,
  // the longest being IDLE_LIMIT_MS); the pass at its end draws it once more
  // and the next one takes it away.
  // On the desktop Y also composes the grid (its tag says what L and R now
  // change), which takes one more pass at the pass period to show.
  seams.pushButton(BTN_Y);
  seams.idles.clear();
  const std::vector<uint32_t> expected =
      DESKTOP_BUILD
          ? std::vector<uint32_t>{PASS_PERIOD_MS, PASS_PERIOD_MS,
                                  IDLE_LIMIT_MS,  2000 - 2 * PASS_PERIOD_MS - IDLE_LIMIT_MS,
                                  PASS_PERIOD_MS, PASS_PERIOD_MS,
                                  IDLE_LIMIT_MS}
          : std::vector<uint32_t>{
                PASS_PERIOD_MS, IDLE_LIMIT_MS,  2000 - PASS_PERIOD_MS - IDLE_LIMIT_MS,
                PASS_PERIOD_MS, PASS_PERIOD_MS, IDLE_LIMIT_MS};
  for (size_t i = 0; i < expected.size(); ++i) runPass(*app), paceLoop(*app);
  EXPECT_EQ(seams.idles, expected);
  EXPECT_FALSE(videoShowsText("[L] and [R] now change LPB.", 2, 229));
}

// Held buttons through the real loop, from a settled screen: the d-pad moves
// the pointer 2 px every 10 ms and VOL+ repeats as with passes every 10 ms.
TEST_F(ShellPass, HeldButtonsKeepTheirPaceThroughTheLoop) {
  auto loopFor = [&](uint32_t ms) {
    const uint32_t end = seams.now + ms;
    while (seams.now < end) runPass(*app), paceLoop(*app);
  };
  loopFor(100);
  ASSERT_FALSE(app->pacing.changed);
  const int32_t x = app->pointer.x;
  seams.held = {BTN_RIGHT};
  seams.pushButton(BTN_RIGHT);
  loopFor(500);
  EXPECT_EQ(app->pointer.x, x + 2 * 50);
  seams.held = {BTN_VOLUP};
  seams.pushButton(BTN_VOLUP);
  const int32_t bpm = app->song.bpm;
  loopFor(1000);
  // Repeats at 0, 160, 320 ... 960 ms: the first pass 155 ms on. The
  // desktop's steps grow to 4 from 600 ms on (the repeats at 640, 800 and
  // 960 ms).
  const int32_t raised = DESKTOP_BUILD ? 4 * 1 + 3 * 4 : 7;
  EXPECT_EQ(app->song.bpm, bpm + raised);
  seams.held.clear();
  loopFor(100);
  EXPECT_FALSE(app->pacing.changed);
  EXPECT_EQ(app->song.bpm, bpm + raised);
}

}  // namespace
}  // namespace quorvel::test
