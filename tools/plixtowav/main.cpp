// plixtowav [options] SONG.plix [OUT.wav]
#include <unistd.h>

#include <iostream>

#include "tools/plixtowav/plixtowav.h"

// The last argument is true only when standard error is a terminal.
int main(int argc, char** argv) {
  return quorvel::runPlixToWav(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
