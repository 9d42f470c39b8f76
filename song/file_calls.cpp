/*
 * Hands file operations to the system functions of the same names, through the FileCalls interface
 * that the atomic writer takes as a parameter. Results and errno pass through unchanged and
 * nothing is retried, so an interrupted or short write is the caller's to continue. The two calls
 * that yield a path return text instead, empty on failure with errno telling why.
 */
#include "song/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace quorvel {

namespace {

class SystemFileCalls : public FileCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t write(int fd, const void* bytes, size_t size) override {
    return ::write(fd, bytes, size);
  }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int fsync(int fd) override { return ::fsync(fd); }
  int close(int fd) override { return ::close(fd); }
  int rename(const char* from, const char* to) override { return ::rename(from, to); }
  int unlink(const char* path) override { return ::unlink(path); }
  int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
  int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  std::string readlink(const char* path) override {
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path, text, sizeof text);
    if (n < 0) return {};
    // readlink cuts a long target silently and adds no terminator, so a full buffer counts as too
    // long: with 4096 bytes, 4095 pass and 4096 fail.
    if (static_cast<size_t>(n) >= sizeof text) {
      errno = ENAMETOOLONG;
      return {};
    }
    return std::string(text, static_cast<size_t>(n));
  }
  std::string realpath(const char* path) override {
    // Given nullptr, realpath allocates the result, which must be freed once copied.
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
  }
  int flock(int fd, int operation) override { return ::flock(fd, operation); }
  int setBlocking(int fd) override {
    const int flags = ::fcntl(fd, F_GETFL);
    // Clears only O_NONBLOCK, keeping flags such as O_APPEND.
    return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  DIR* opendir(const char* path) override { return ::opendir(path); }
  dirent* readdir(DIR* dir) override { return ::readdir(dir); }
  int closedir(DIR* dir) override { return ::closedir(dir); }
};

}  // namespace

FileCalls& systemFileCalls() {
  static SystemFileCalls calls;
  return calls;
}

}  // namespace quorvel
