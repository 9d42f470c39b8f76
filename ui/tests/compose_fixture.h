// A song, a view and a uniform background picture to compose on.
#pragma once

#include <memory>
#include <string>

#include "song/song.h"
#include "ui/compose.h"
#include "ui/tests/support.h"

namespace quorvel::test {

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backBuffer = newDisplaySurface(9, 9, 9);  // leftovers of an older picture
    background = newDisplaySurface(0, 64, 96);
    view.song = &song;
    view.transport = &transport;
    view.screens = &screens;
    view.levels = &levels;
    view.editing = &editing;
    view.settings = &settings;
  }
  void TearDown() override {
    SDL_FreeSurface(backBuffer);
    SDL_FreeSurface(background);
  }

  void addSample(const std::string& name) {
    auto sample = std::make_unique<Sample>("samples/" + name + ".wav");
    sample->name = name;
    song.sampleBank.append(std::move(sample));
  }
  // Channel c plays sample c mod the bank size (or sample 0 of an empty bank).
  void addChannels(int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t index = song.sampleBank.size() ? i % song.sampleBank.size() : 0;
      Channel channel(index, song.lastPattern);
      channel.id = static_cast<int32_t>(song.channels.size());
      song.channels.push_back(std::move(channel));
    }
  }
  void compose(int mode) {
    composeScreen(screen(), backBuffer, background, view, static_cast<ScreenMode>(mode));
  }
  Uint32 at(int x, int y) { return pixelAt(backBuffer, x, y); }
  Uint32 ground() const { return mapped(0, 64, 96); }

  Song song;
  Transport transport;
  Screens screens;
  LevelSelection levels;
  Editing editing;
  Settings settings;
  View view;  // of the parts above
  SDL_Surface* backBuffer = nullptr;
  SDL_Surface* background = nullptr;
};

}  // namespace quorvel::test
