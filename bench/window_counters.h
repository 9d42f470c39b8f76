// Counters of a program measured in a window: its own processor time, the
// wall clock and the X server's processor time (the server's process id in
// QUORVEL_XSERVER_PID, as the window measurement's script sets it).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quorvel::bench {

// User and system time of every thread of this process, in seconds.
inline double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system time of the X server so far, in seconds; 0 when unknown.
inline double xserverCpuSeconds() {
  const char* pid = std::getenv("QUORVEL_XSERVER_PID");
  if (!pid || !*pid) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  // Fields 14 and 15 (utime, stime) in clock ticks, after the command name
  // in parentheses.
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return 0;
  const char* p = line;
  for (const char* c = line; *c; ++c)
    if (*c == ')') p = c + 1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(p, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What a measured run prints on its last line for the script to read:
// "cpu SECONDS xserver SECONDS wall SECONDS" and any further "name value" pairs.
struct WindowRun {
  double cpu0 = processCpuSeconds();
  double server0 = xserverCpuSeconds();
  double wall0 = wallSeconds();
  void print(const char* extra = "") const {
    std::printf("cpu %.4f xserver %.4f wall %.4f%s\n", processCpuSeconds() - cpu0,
                xserverCpuSeconds() - server0, wallSeconds() - wall0, extra);
    std::fflush(stdout);
  }
};

}  // namespace quorvel::bench
