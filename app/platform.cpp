// The handheld's hardware volume, mmuhack module and system menu. The desktop
// build has none of them and leaves every call empty.
#include "app/platform.h"

#include <SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include <algorithm>

namespace quorvel {

namespace {

// SOUND_MIXER_WRITE_PCM of the OSS mixer.
constexpr unsigned long MIXER_WRITE_PCM = 0xc0044d04UL;

// Compiled in every build so that tests can run it over a recording double;
// only the GP2X build hands it the real calls (real_platform.cpp).
class Gp2xPlatform : public Platform {
 public:
  explicit Gp2xPlatform(SystemCalls& calls) : calls_(calls) {}

  void setMixerVolume(int right, int left) override {
    int fd = calls_.open("/dev/mixer");
    if (fd < 0) return;
    calls_.ioctl(fd, MIXER_WRITE_PCM, mixerLevelWord(right, left));
    calls_.close(fd);
  }

  void loadMmuhack() override {
    calls_.system("/sbin/rmmod mmuhack");
    calls_.system("/sbin/insmod mmuhack.o");
    int fd = calls_.open("/dev/mmuhack");
    if (fd >= 0) calls_.close(fd);
  }

  void unloadMmuhack() override { calls_.system("/sbin/rmmod mmuhack"); }

  void startSystemMenu() override {
    // execl below still tries if chdir fails: the menu path is absolute.
    calls_.chdir("/usr/gp2x");
    calls_.execl("/usr/gp2x/gp2xmenu");
  }

 private:
  SystemCalls& calls_;
};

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

}  // namespace

namespace {
// A configuration file may hold any number: the level is held to the range
// the volume keys keep (0 to 255) before scaling, so the arithmetic cannot
// overflow and one level never spills into the other's byte.
int scaledLevel(int level) { return std::clamp(level, 0, 255) * 80 / 100; }
}  // namespace

int mixerLevelWord(int right, int left) { return scaledLevel(left) | scaledLevel(right) << 8; }

std::unique_ptr<Platform> makePlatform(PlatformKind kind, SystemCalls& calls) {
  if (kind == PlatformKind::Gp2x) return std::make_unique<Gp2xPlatform>(calls);
  return std::make_unique<DesktopPlatform>();
}

}  // namespace quorvel
