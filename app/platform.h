// The handheld's own calls: hardware volume, the mmuhack module and the
// system menu. The GP2X build makes the real calls; the desktop build makes
// none of them; tests use a recording double.
#pragma once

#include <memory>
#include <string>

namespace quorvel {

// The desktop build adds what a keyboard and a window offer (typing, help,
// window title); the handheld build behaves as the handheld always did.
#ifdef QUORVEL_GP2X
constexpr bool DESKTOP_BUILD = false;
#else
constexpr bool DESKTOP_BUILD = true;
#endif

// The operating-system calls behind the handheld's operations. Tests pass a
// recording double, so the handheld code runs on the build machine without
// touching its kernel modules, mixer or programs.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  virtual int open(const std::string& path) = 0;  // read-write; a descriptor or -1
  virtual void ioctl(int fd, unsigned long request, int value) = 0;
  virtual void close(int fd) = 0;
  virtual void system(const std::string& command) = 0;
  virtual void chdir(const std::string& path) = 0;
  virtual void execl(const std::string& path) = 0;  // returns only if it failed
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual void setMixerVolume(int right, int left) = 0;
  virtual void loadMmuhack() = 0;
  virtual void unloadMmuhack() = 0;
  // Starts the system menu; returns only if that failed (or on the desktop).
  virtual void startSystemMenu() = 0;
  // The desktop window's title (UTF-8); the handheld has no window.
  virtual void setWindowTitle(const std::string& title) { (void)title; }
};

// The int handed to the OSS mixer's PCM level request: the low byte is
// left * 80 / 100, the second byte right * 80 / 100 (each kept to its byte).
int mixerLevelWord(int right, int left);

enum class PlatformKind { Desktop, Gp2x };

// The platform of `kind`, making its calls (if any) through `calls`, which
// must outlive it.
std::unique_ptr<Platform> makePlatform(PlatformKind kind, SystemCalls& calls);

// The platform this build targets (GP2X or desktop) over the real calls.
std::unique_ptr<Platform> makePlatform();

}  // namespace quorvel
