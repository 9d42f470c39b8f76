// A started App for the benchmarks: scripted seams, no platform calls, SDL's
// dummy drivers (the audio thread runs at the device's pace) and a temporary
// run folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"

namespace quorvel {

class BenchSeams : public Seams {
 public:
  uint32_t now = 1000;
  uint32_t ticks() override { return now; }
  bool buttonHeld(int) override { return false; }
  uint8_t mouseButtons() override { return 0; }
  void warpMouse(uint16_t, uint16_t) override {}
  bool pollEvent(SDL_Event*) override { return false; }
  void idle(uint32_t ms) override { now += ms; }
};

class NoPlatform : public Platform {
 public:
  void setMixerVolume(int, int) override {}
  void loadMmuhack() override {}
  void unloadMmuhack() override {}
  void startSystemMenu() override {}
};

// A started App in a temporary run folder, shut down and removed at the end.
struct BenchApp {
  BenchSeams seams;
  NoPlatform platform;
  App app{seams, platform};
  std::filesystem::path previous = std::filesystem::current_path();
  std::string dir = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  FILE* trace = std::tmpfile();
  bool started = false;

  BenchApp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!mkdtemp(dir.data())) return;
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("samples");
    std::filesystem::create_directories("saves");
    std::ofstream("quorvel.conf") << "128\n0\n0\n0";
    app.trace = trace;
    int status = 0;
    started = startUp(app, &status);
  }
  ~BenchApp() {
    if (started) shutDown(app);
    std::fclose(trace);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
};

}  // namespace quorvel
