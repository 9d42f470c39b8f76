/*
 * Turns the command line into options, then runs the program on the SDL seams and the platform,
 * with its result as the exit status.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/shell.h"
#include "app/sdl_seams.h"
#include "song/standard_streams.h"

int main(int argc, char** argv) {
  if (!quorvel::openClosedStandardStreams()) return 1;
  quorvel::Options options;
  // The handheld's menu starts the program without arguments.
  for (int i = 1; quorvel::DESKTOP_BUILD && i < argc; ++i) {
    // A --midi-in that comes last has no value to take, so it falls through to the
    // unexpected-argument error and exit status 2.
    if (std::strcmp(argv[i], "--midi-in") == 0 && i + 1 < argc) {
      options.midiSource = argv[++i];
    } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
      options.fullscreen = true;
    } else {
      std::fprintf(stderr, "quorvel: unexpected argument: %s\n", argv[i]);
      return 2;
    }
  }
  quorvel::SdlSeams seams;
  auto platform = quorvel::makePlatform();
  return quorvel::runProgram(seams, *platform, std::cerr, options);
}
