// The file-system calls the file writer and the folder listings make, behind
// one interface, so that a test can see them in order and make any one of them
// fail. Each returns what the system call returns and sets errno the same way.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace quorvel {

class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t write(int fd, const void* bytes, size_t size) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int lstat(const char* path, struct stat* st) = 0;
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  // The link's text, or an empty text with errno set.
  virtual std::string readlink(const char* path) = 0;
  // The path with every link resolved, or an empty text with errno set.
  virtual std::string realpath(const char* path) = 0;
  virtual int flock(int fd, int operation) = 0;
  virtual int setBlocking(int fd) = 0;  // clears O_NONBLOCK
  // A folder's names: readdir returns nullptr at the end (errno untouched)
  // and on a failure (errno set), so a caller clears errno before each call.
  virtual DIR* opendir(const char* path) = 0;
  virtual dirent* readdir(DIR* dir) = 0;
  virtual int closedir(DIR* dir) = 0;
};

// The real calls.
FileCalls& systemFileCalls();

}  // namespace quorvel
