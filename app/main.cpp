#include "app/app.h"
#include "app/sdl_seams.h"

int main() {
  quorvel::SdlSeams seams;
  auto platform = quorvel::makePlatform();
  return quorvel::runProgram(seams, *platform);
}
