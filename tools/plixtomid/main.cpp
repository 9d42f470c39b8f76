// plixtomid filename.plix [no note off mode]
#include <iostream>

#include "song/standard_streams.h"
#include "tools/plixtomid/converter.h"

int main(int argc, char** argv) {
  if (!quorvel::openClosedStandardStreams()) return 1;
  return quorvel::runPlixToMid(argc, argv, std::cout);
}
