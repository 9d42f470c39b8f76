// The real file-system calls, each recorded by name, any one of which can be
// made to fail, and writes made to take fewer bytes than asked; it also notes every way a
// replacement could be lost in a crash (bytes renamed into place before they were synced, a rename
// whose folder was never synced).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "song/file_calls.h"

namespace quorvel::testing {

class RecordingCalls : public FileCalls {
 public:
  std::vector<std::string> log;
  std::string failCall;  // name of the call that fails
  int failAt = 1;        // on its n-th use
  int failErrno = EIO;
  // Short writes: the n-th write that does not fail takes at most
  // shortWrites[n - 1] bytes (0: none, and it returns 0); those after the
  // list take what they are given.
  std::vector<size_t> shortWrites;

  int open(const char* path, int flags, mode_t mode) override {
    const bool creates = (flags & O_CREAT) != 0;
    const bool folder = (flags & O_DIRECTORY) != 0;
    if (hit(creates ? "create" : folder ? "open folder" : "open")) return -1;
    const int fd = systemFileCalls().open(path, flags, mode);
    if (fd >= 0 && creates) created_[fd] = path;
    return fd;
  }
  ssize_t write(int fd, const void* bytes, size_t size) override {
    if (hit("write")) return -1;
    if (writes_ < shortWrites.size()) size = std::min(size, shortWrites[writes_]);
    ++writes_;
    const ssize_t n = systemFileCalls().write(fd, bytes, size);
    if (n > 0 && created_.count(fd)) unsynced_.insert(created_[fd]);
    return n;
  }
  int fchmod(int fd, mode_t mode) override {
    return hit("chmod") ? -1 : systemFileCalls().fchmod(fd, mode);
  }
  int fsync(int fd) override {
    struct stat st;
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (hit(folder ? "sync folder" : "sync")) return -1;
    const int result = systemFileCalls().fsync(fd);
    if (result == 0 && folder) renamesToSync_ = 0;
    if (result == 0 && created_.count(fd)) unsynced_.erase(created_[fd]);
    return result;
  }
  int close(int fd) override {
    const int result = systemFileCalls().close(fd);
    created_.erase(fd);
    return hit("close") ? -1 : result;
  }
  int rename(const char* from, const char* to) override {
    if (hit("rename")) return -1;
    const int result = systemFileCalls().rename(from, to);
    if (result == 0) {
      if (unsynced_.count(from)) lost_.push_back(std::string("renamed before its sync: ") + from);
      ++renamesToSync_;
    }
    return result;
  }
  int unlink(const char* path) override {
    return hit("unlink") ? -1 : systemFileCalls().unlink(path);
  }
  int lstat(const char* path, struct stat* st) override {
    return hit("lstat") ? -1 : systemFileCalls().lstat(path, st);
  }
  int stat(const char* path, struct stat* st) override {
    return hit("stat") ? -1 : systemFileCalls().stat(path, st);
  }
  std::string realpath(const char* path) override {
    return hit("realpath") ? std::string() : systemFileCalls().realpath(path);
  }
  int fstat(int fd, struct stat* st) override {
    return hit("fstat") ? -1 : systemFileCalls().fstat(fd, st);
  }
  std::string readlink(const char* path) override {
    return hit("readlink") ? std::string() : systemFileCalls().readlink(path);
  }
  int flock(int fd, int operation) override {
    return hit("flock") ? -1 : systemFileCalls().flock(fd, operation);
  }
  int setBlocking(int fd) override {
    return hit("unblock") ? -1 : systemFileCalls().setBlocking(fd);
  }
  DIR* opendir(const char* path) override {
    return hit("opendir") ? nullptr : systemFileCalls().opendir(path);
  }
  dirent* readdir(DIR* dir) override {
    return hit("readdir") ? nullptr : systemFileCalls().readdir(dir);
  }
  int closedir(DIR* dir) override {
    const int result = systemFileCalls().closedir(dir);
    return hit("closedir") ? -1 : result;
  }

  int count(const std::string& name) const {
    return static_cast<int>(std::count(log.begin(), log.end(), name));
  }

  // What a crash right now could lose of the replacements made so far;
  // empty when every one is durable.
  std::vector<std::string> crashLosses() const {
    std::vector<std::string> losses = lost_;
    if (renamesToSync_ > 0) losses.push_back("a rename whose folder was not synced");
    return losses;
  }

 private:
  bool hit(const std::string& name) {
    log.push_back(name);
    if (name != failCall || count(name) != failAt) return false;
    errno = failErrno;
    return true;
  }

  std::map<int, std::string> created_;  // open descriptors of created files
  std::set<std::string> unsynced_;      // created files with bytes not yet synced
  std::vector<std::string> lost_;
  int renamesToSync_ = 0;
  size_t writes_ = 0;  // writes that did not fail
};

}  // namespace quorvel::testing
