// The handheld's hardware volume, mmuhack module and system menu. The desktop
// build has none of them and leaves every call empty.
#include "app/platform.h"

#ifdef QUORVEL_GP2X
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <algorithm>

namespace quorvel {

namespace {

#ifdef QUORVEL_GP2X

// SOUND_MIXER_WRITE_PCM of the OSS mixer.
constexpr unsigned long MIXER_WRITE_PCM = 0xc0044d04UL;

class Gp2xPlatform : public Platform {
 public:
  void setMixerVolume(int right, int left) override {
    int fd = open("/dev/mixer", O_RDWR);
    if (fd < 0) return;
    int value = mixerLevelWord(right, left);
    ioctl(fd, MIXER_WRITE_PCM, &value);
    close(fd);
  }

  void loadMmuhack() override {
    int ignored = std::system("/sbin/rmmod mmuhack");
    ignored = std::system("/sbin/insmod mmuhack.o");
    (void)ignored;
    int fd = open("/dev/mmuhack", O_RDWR);
    if (fd >= 0) close(fd);
  }

  void unloadMmuhack() override {
    int ignored = std::system("/sbin/rmmod mmuhack");
    (void)ignored;
  }

  void startSystemMenu() override {
    if (chdir("/usr/gp2x") != 0) {
      // execl below still tries: the menu path is absolute.
    }
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
  }
};

#else

class DesktopPlatform : public Platform {
 public:
  void setMixerVolume(int, int) override {}
  void loadMmuhack() override {}
  void unloadMmuhack() override {}
  void startSystemMenu() override {}
};

#endif

}  // namespace

namespace {
// A configuration file may hold any number: the level is held to the range
// the volume keys keep (0 to 255) before scaling, so the arithmetic cannot
// overflow and one level never spills into the other's byte.
int scaledLevel(int level) { return std::clamp(level, 0, 255) * 80 / 100; }
}  // namespace

int mixerLevelWord(int right, int left) { return scaledLevel(left) | scaledLevel(right) << 8; }

std::unique_ptr<Platform> makePlatform() {
#ifdef QUORVEL_GP2X
  return std::make_unique<Gp2xPlatform>();
#else
  return std::make_unique<DesktopPlatform>();
#endif
}

}  // namespace quorvel
