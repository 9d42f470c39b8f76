// The platform over the operating system's own calls, linked only into the
// programs: a test that reached for it would not link, so tests can only
// ever use their recording double.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "app/platform.h"

namespace quorvel {

namespace {

#ifdef QUORVEL_GP2X
class RealSystemCalls : public SystemCalls {
 public:
  int open(const std::string& path) override { return ::open(path.c_str(), O_RDWR); }
  void ioctl(int fd, unsigned long request, int value) override { ::ioctl(fd, request, &value); }
  void close(int fd) override { ::close(fd); }
  void system(const std::string& command) override {
    int ignored = std::system(command.c_str());
    (void)ignored;
  }
  void chdir(const std::string& path) override {
    int ignored = ::chdir(path.c_str());
    (void)ignored;
  }
  void execl(const std::string& path) override {
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
  }
};
#else
// The desktop's platform makes none of the handheld's calls.
class NoSystemCalls : public SystemCalls {
 public:
  int open(const std::string&) override { return -1; }
  void ioctl(int, unsigned long, int) override {}
  void close(int) override {}
  void system(const std::string&) override {}
  void chdir(const std::string&) override {}
  void execl(const std::string&) override {}
};
#endif

}  // namespace

std::unique_ptr<Platform> makePlatform() {
#ifdef QUORVEL_GP2X
  static RealSystemCalls realCalls;
  return makePlatform(PlatformKind::Gp2x, realCalls);
#else
  static NoSystemCalls noCalls;
  return makePlatform(PlatformKind::Desktop, noCalls);
#endif
}

}  // namespace quorvel
