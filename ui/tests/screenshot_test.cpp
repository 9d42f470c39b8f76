// Not a check: writes grid.bmp, menu.bmp, keyboard.bmp and browser.bmp of a
// sample song into $QUORVEL_SCREENSHOT_DIR for the README (skipped when it is
// not set).
// $QUORVEL_SCREENSHOT_BACKGROUND may name a BMP to compose on; otherwise a
// plain dark ground is used.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "song/song.h"
#include "ui/browser_panel.h"
#include "ui/compose.h"
#include "ui/tests/support.h"

namespace quorvel::test {
namespace {

// The caller frees the result. SDL_DisplayFormat needs the video mode to be set, so screen() has
// to have run before. An unset or empty variable and a file SDL cannot load both end in the plain
// ground.
SDL_Surface* loadBackground() {
  const char* path = std::getenv("QUORVEL_SCREENSHOT_BACKGROUND");
  if (path && *path) {
    SDL_Surface* loaded = SDL_LoadBMP(path);
    if (loaded) {
      SDL_Surface* converted = SDL_DisplayFormat(loaded);
      SDL_FreeSurface(loaded);
      return converted;
    }
  }
  return newDisplaySurface(16, 20, 28);
}

// Fills the song that all the pictures show. The order matters: lastPattern goes into each
// Channel's constructor, and the changes to channels 1 and 4 need those channels in the list.
void sampleSong(Song& song) {
  for (const char* path : {"samples/kick1.wav", "samples/snare.wav", "samples/hihat.wav",
                           "samples/bass_c.wav", "samples/vox.wav"}) {
    song.sampleBank.append(std::make_unique<Sample>(path));
  }
  song.lastPattern = 3;
  song.bpm = 128;
  const int patterns[6][16] = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 6},
      {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0},
      {1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2},
      {5, 0, 0, 7, 0, 0, 8, 0, 0, 4, 0, 0, 6, 0, 2, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // Each row of the table is a channel, each column a step. c % 5 gives 0, 1, 2, 3, 4, 0, staying
  // within the five samples appended. Only pattern 1 is filled, so the test has to set
  // currentPattern to 1 for these steps to appear.
  for (int c = 0; c < 6; ++c) {
    Channel channel(c % 5, song.lastPattern);
    channel.id = c;
    for (int k = 0; k < 16; ++k) channel.patterns[1][k].kind = patterns[c][k];
    song.channels.push_back(std::move(channel));
  }
  song.channels[1].changeLeft(-40);
  song.channels[4].mute();
  song.lastLoadedName = "demo";
  song.loadedOnce = true;
  song.songName = "mysong2";
}

TEST(Screenshots, GridAndMenu) {
  const char* dir = std::getenv("QUORVEL_SCREENSHOT_DIR");
  // Leaves before screen() is called or a surface is made, so a skipped run has nothing to free.
  if (!dir || !*dir) GTEST_SKIP() << "QUORVEL_SCREENSHOT_DIR not set";
  Screen& s = screen();
  SDL_Surface* backBuffer = SDL_DisplayFormat(s.getVideoSurface());
  SDL_Surface* background = loadBackground();
  Song song;
  sampleSong(song);
  Transport transport;
  Screens screens;
  LevelSelection levels;
  Editing editing;
  View view;
  // The view holds pointers to these locals, so later changes such as configRow reach the next
  // composeScreen without setting it up again.
  view.song = &song;
  view.transport = &transport;
  view.screens = &screens;
  view.levels = &levels;
  view.editing = &editing;
  transport.currentPattern = 1;
  transport.currentStep = 5;
  editing.stepTool = StepTool::Offset;
  editing.offsetPercent = 42;
  levels.left = 1;

  // Each picture is composed in the back buffer, copied whole to the video surface and then given
  // its overlays there. The overlays have to follow the copy, which would otherwise cover them,
  // and the next picture's copy wipes them again.
  composeScreen(s, backBuffer, background, view, ScreenMode::Grid);
  s.blitWholeOn(backBuffer, s.getVideoSurface());
  drawInformationLine(s, view);
  drawPlayhead(s, transport.currentStep);
  EXPECT_TRUE(s.saveScreenshot((std::string(dir) + "/grid.bmp").c_str()));

  screens.configRow = 1;
  composeScreen(s, backBuffer, background, view, ScreenMode::Menu);
  s.blitWholeOn(backBuffer, s.getVideoSurface());
  drawInformationLine(s, view);
  drawLatency(s, 3);
  EXPECT_TRUE(s.saveScreenshot((std::string(dir) + "/menu.bmp").c_str()));

  screens.filenameKeyboard = true;
  composeScreen(s, backBuffer, background, view, ScreenMode::Menu);
  s.blitWholeOn(backBuffer, s.getVideoSurface());
  drawInformationLine(s, view);
  EXPECT_TRUE(s.saveScreenshot((std::string(dir) + "/keyboard.bmp").c_str()));

  // The desktop's sample browser over the grid, the cursor on a sample and
  // the bottom line naming it.
  composeScreen(s, backBuffer, background, view, ScreenMode::Grid);
  s.blitWholeOn(backBuffer, s.getVideoSurface());
  drawInformationLine(s, view);
  const std::vector<std::string> entries = {
      "./samples/hd",   "./samples/lofi", "./samples/vinyl_breaks",
      "bass.wav",       "clap.wav",       "hatcl.wav",
      "hatop.wav",      "kick.wav",       "kick2.wav",
      "kick10.wav",     "snare.wav",      "Snare_rimshot_dry_close_mic_take_3_left.wav",
      "tom_floor.wav",  "tom_hi.wav",     "vox_chop_1.wav",
      "vox_chop_2.wav", "vox_chop_12.wav"};
  // Entry 7, counting from 0, is kick.wav, and the text below spells that name out by hand; moving
  // the entries or the cursor means changing both.
  drawBrowserPanel(s, s.getVideoSurface(), "./samples", entries, 7, 0);
  s.text("sample to load: kick.wav", 2, 229);
  EXPECT_TRUE(s.saveScreenshot((std::string(dir) + "/browser.bmp").c_str()));

  SDL_FreeSurface(background);
  SDL_FreeSurface(backBuffer);
}

}  // namespace
}  // namespace quorvel::test
