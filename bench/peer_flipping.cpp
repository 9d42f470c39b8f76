// Peer of the window measurement: an SDL 1.2 program that blits a whole
// screen onto the video surface, drains the events and flips every 10 ms,
// for SECONDS seconds.
//   peer_flipping SECONDS
#include <SDL.h>

#include <cstdlib>

#include "bench/window_counters.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
  SDL_Surface* video = SDL_SetVideoMode(320, 240, 16, 0);
  SDL_Surface* back = video ? SDL_DisplayFormat(video) : nullptr;
  if (!back) return 1;
  SDL_FillRect(back, nullptr, SDL_MapRGB(back->format, 16, 20, 28));
  const quorvel::bench::WindowRun run;
  while (quorvel::bench::wallSeconds() - run.wall0 < seconds) {
    const Uint32 start = SDL_GetTicks();
    SDL_BlitSurface(back, nullptr, video, nullptr);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Flip(video);
    const Uint32 spent = SDL_GetTicks() - start;
    if (spent < 10) SDL_Delay(10 - spent);
  }
  run.print();
  SDL_FreeSurface(back);
  SDL_Quit();
  return 0;
}
