// Peer of the window measurement: an SDL 1.2 program that draws its screen
// once and then waits for events, for SECONDS seconds (a timer ends it).
//   peer_waiting SECONDS
#include <SDL.h>

#include <cstdlib>

#include "bench/window_counters.h"

namespace {
Uint32 timeUp(Uint32, void*) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) return 1;
  SDL_Surface* video = SDL_SetVideoMode(320, 240, 16, 0);
  if (!video) return 1;
  SDL_FillRect(video, nullptr, SDL_MapRGB(video->format, 16, 20, 28));
  SDL_Flip(video);
  const quorvel::bench::WindowRun run;
  SDL_AddTimer(static_cast<Uint32>(seconds * 1000), timeUp, nullptr);
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
  }
  run.print();
  SDL_Quit();
  return 0;
}
