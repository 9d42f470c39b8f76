// The handheld's hardware volume, mmuhack module and system menu. The desktop
// build has none of them and leaves every call empty.
#include "app/platform.h"

#include <SDL.h>

#ifndef QUORVEL_GP2X
#include <langinfo.h>
#include <clocale>
#include <cstring>
#endif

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
    // Xlib converts a title through the character type of the C library,
    // which is "C" (ASCII) unless asked: SDL then keeps the old title when
    // the new one holds a non-ASCII character such as the dash. Titles are
    // UTF-8, so the user's UTF-8 character type is taken, or C.UTF-8; where
    // neither exists the dash becomes a hyphen.
    static const bool utf8 = [] {
      std::setlocale(LC_CTYPE, "");
      if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
      return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    }();
    std::string shown;
    const std::string dash = "\u2014";
    for (size_t i = 0; i < title.size(); ++i) {
      if (!utf8 && title.compare(i, dash.size(), dash) == 0) {
        shown += '-';
        i += dash.size() - 1;
      } else {
        shown += title[i];
      }
    }
    SDL_WM_SetCaption(shown.c_str(), shown.c_str());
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
