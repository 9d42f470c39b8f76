// The handheld's hardware volume, mmuhack module and system menu. The desktop
// build has none of them and leaves every call empty.
#include "app/platform.h"

#include <SDL.h>

#ifdef QUORVEL_GP2X
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#endif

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
  void setWindowTitle(const std::string& title) override {
    SDL_WM_SetCaption(title.c_str(), title.c_str());
  }
};

#endif

}  // namespace

int mixerLevelWord(int right, int left) {
  // A configuration file may hold any number; masking keeps one level from
  // spilling into the other's byte.
  return ((left * 80 / 100) & 0xff) | (((right * 80 / 100) & 0xff) << 8);
}

std::unique_ptr<Platform> makePlatform() {
#ifdef QUORVEL_GP2X
  return std::make_unique<Gp2xPlatform>();
#else
  return std::make_unique<DesktopPlatform>();
#endif
}

}  // namespace quorvel
