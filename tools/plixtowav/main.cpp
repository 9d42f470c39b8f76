// plixtowav [options] SONG.plix [OUT.wav]
#include <unistd.h>

#include <iostream>

#include "song/standard_streams.h"
#include "tools/plixtowav/plixtowav.h"

// Readies the standard streams before running the program, since a later open() could take a
// closed stream's descriptor number.
int main(int argc, char** argv) {
  if (!quorvel::openClosedStandardStreams()) return 1;
  return quorvel::runPlixToWav(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
