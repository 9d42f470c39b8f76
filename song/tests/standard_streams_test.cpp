// Closed standard descriptors are opened on /dev/null, open ones left alone.
#include "song/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvel {
namespace {

bool isDevNull(int fd) {
  struct stat got, null;
  return ::fstat(fd, &got) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(got.st_mode) &&
         got.st_rdev == null.st_rdev;
}

// In a child, so that the test's own descriptors stay as they are. The
// child's exit status tells what it found: 0 when all held.
int inChild(int closedMask) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) {
      if (closedMask & (1 << fd)) ::close(fd);
    }
    if (!openClosedStandardStreams()) ::_exit(10);
    for (int fd = 0; fd <= 2; ++fd) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1) ::_exit(20 + fd);
      if ((closedMask & (1 << fd)) == 0) continue;
      if (!isDevNull(fd)) ::_exit(30 + fd);
      if ((flags & O_ACCMODE) != (fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(40 + fd);
    }
    // The next file opened gets a number above them.
    const int next = ::open("/dev/null", O_RDONLY);
    if (next <= 2) ::_exit(50);
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
  for (int mask = 0; mask < 8; ++mask) EXPECT_EQ(inChild(mask), 0) << "closed mask " << mask;
}

}  // namespace
}  // namespace quorvel
