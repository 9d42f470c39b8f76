#include <gtest/gtest.h>

#include "ui/tests/support.h"

namespace quorvel::test {

namespace {

Screen* theScreen = nullptr;

class ScreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    theScreen = new Screen(320, 240, 16);
    ASSERT_TRUE(theScreen->init()) << SDL_GetError();
  }
  void TearDown() override {
    delete theScreen;
    theScreen = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

}  // namespace

Screen& screen() { return *theScreen; }

SDL_Surface* newDisplaySurface(uint8_t r, uint8_t g, uint8_t b) {
  SDL_Surface* s = SDL_DisplayFormat(screen().getVideoSurface());
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
  return s;
}

}  // namespace quorvel::test

// SDL keeps a few one-off allocations until the process ends. The same list
// as cmake/lsan.supp, built in so that a run without LSAN_OPTIONS (ctest
// passes only part of the test environment through) stays quiet.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL\nleak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libpulse\nleak:libasound\n";
}
