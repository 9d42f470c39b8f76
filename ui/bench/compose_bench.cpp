// Composition of a full grid (9 rows of 16 cells) and one main-loop pass
// (back buffer onto the screen, information line, flip), SDL dummy driver.
// Figures are microseconds per call.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>

#include "song/song.h"
#include "ui/compose.h"
#include "ui/screen.h"

namespace quorvel {
namespace {

// Members are built in declaration order and the destructor body runs before they are torn down,
// so both surfaces are freed while `screen` still exists.
struct Display {
  Display() : screen(320, 240, 16) {
    // SDL picks its drivers when it initializes, so both variables must be set before init(). The
    // last argument 0 keeps a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!screen.init()) std::abort();
    backBuffer = SDL_DisplayFormat(screen.getVideoSurface());
    background = SDL_DisplayFormat(screen.getVideoSurface());
    SDL_FillRect(background, nullptr, SDL_MapRGB(background->format, 20, 24, 32));
    for (int i = 0; i < 5; ++i)
      song.sampleBank.append(std::make_unique<Sample>("samples/s" + std::to_string(i) + ".wav"));
    // Twelve channels leave no grid row unused, and c % 5 stays within the five samples appended
    // above. The kinds vary by cell: channel 2, step 3 gets kind 5.
    for (int c = 0; c < 12; ++c) {
      Channel channel(c % 5, 0);
      channel.id = c;
      for (int k = 0; k < STEPS_PER_PATTERN; ++k) channel.patterns[0][k].kind = (c + k) % 9;
      song.channels.push_back(std::move(channel));
    }
    // The view holds pointers into this same object, so a Display must stay where it was built.
    view.song = &song;
    view.transport = &transport;
    view.editing = &editing;
    // Selecting Offset at 50 makes the header draw its widened square with the percentage in it.
    editing.stepTool = StepTool::Offset;
    editing.offsetPercent = 50;
  }
  ~Display() {
    SDL_FreeSurface(backBuffer);
    SDL_FreeSurface(background);
  }
  Screen screen;
  SDL_Surface* backBuffer = nullptr;
  SDL_Surface* background = nullptr;
  Song song;
  Transport transport;
  Editing editing;
  View view;
};

// Built on the first call, before the caller's timed loop starts, then shared by the benchmarks
// that ask for it.
Display& display() {
  static Display d;
  return d;
}

void BM_ComposeFullGrid(benchmark::State& state) {
  Display& d = display();
  for (auto _ : state) {
    composeScreen(d.screen, d.backBuffer, d.background, d.view, ScreenMode::Grid);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeFullGrid)->Unit(benchmark::kMicrosecond);

void BM_ComposeMenu(benchmark::State& state) {
  Display& d = display();
  for (auto _ : state) {
    composeScreen(d.screen, d.backBuffer, d.background, d.view, ScreenMode::Menu);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeMenu)->Unit(benchmark::kMicrosecond);

void BM_MainLoopPass(benchmark::State& state) {
  Display& d = display();
  // Composed once outside the loop, so the timing covers the copy and the overlays alone.
  composeScreen(d.screen, d.backBuffer, d.background, d.view, ScreenMode::Grid);
  for (auto _ : state) {
    // The copy also wipes the previous pass's playhead, which was drawn on the video surface.
    SDL_BlitSurface(d.backBuffer, nullptr, d.screen.getVideoSurface(), nullptr);
    drawInformationLine(d.screen, d.view);
    drawPlayhead(d.screen, d.transport.currentStep);
    SDL_Flip(d.screen.getVideoSurface());
    d.transport.currentStep = (d.transport.currentStep + 1) % STEPS_PER_PATTERN;
  }
}
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

void BM_RenderShortText(benchmark::State& state) {
  for (auto _ : state) {
    SDL_Surface* s = renderText("Pat:12-16th:7-LPB:4-BPM:120", textColour);
    benchmark::DoNotOptimize(s);
    SDL_FreeSurface(s);
  }
}
BENCHMARK(BM_RenderShortText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
