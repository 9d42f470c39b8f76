#include "song/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvel {

namespace {

constexpr size_t MAX_TEMPORARY_BASE = 200;
constexpr size_t TEMPORARY_SUFFIX = 6;  // mkstemp's XXXXXX

std::string failure(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

// The mode a newly created file would get, or the existing target's mode, so
// that replacing a file does not change who may read it.
mode_t modeFor(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size, int& error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

AtomicWriteResult writeFileAtomicallyThroughFd(const std::string& path,
                                               const std::function<std::string(int fd)>& produce) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > MAX_TEMPORARY_BASE)
    base.resize(MAX_TEMPORARY_BASE);  // room for the suffix within NAME_MAX

  std::string tempName = directory;
  if (tempName.back() != '/') tempName += '/';
  tempName += "." + base + ".XXXXXX";
  std::vector<char> name(tempName.begin(), tempName.end());
  name.push_back('\0');

  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {false, failure("create", errno)};

  int error = 0;
  const char* step = nullptr;
  std::string produceFailure;
  try {
    produceFailure = produce(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(name.data());
    throw;
  }
  if (!produceFailure.empty()) {
    ::close(fd);
    ::unlink(name.data());
    return {false, produceFailure};
  }
  if (::fchmod(fd, modeFor(path)) != 0) {
    error = errno;
    step = "chmod";
  }
  if (!step && ::fsync(fd) != 0) {
    error = errno;
    step = "sync";
  }
  if (::close(fd) != 0 && !step) {
    error = errno;
    step = "close";
  }
  if (!step && ::rename(name.data(), path.c_str()) != 0) {
    error = errno;
    step = "rename";
  }
  if (step) {
    ::unlink(name.data());
    return {false, failure(step, error)};
  }

  // Make the rename itself durable; the new file is in place either way.
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

AtomicWriteResult writeFileAtomically(const std::string& path,
                                      const std::function<void(const ByteSink&)>& produce) {
  return writeFileAtomicallyThroughFd(path, [&](int fd) {
    int error = 0;
    bool failed = false;
    produce([&](const uint8_t* bytes, size_t size) {
      if (failed) return false;
      failed = !writeAll(fd, bytes, size, error);
      return !failed;
    });
    return failed ? failure("write", error) : std::string();
  });
}

AtomicWriteResult writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size) {
  return writeFileAtomically(path, [&](const ByteSink& sink) { sink(bytes, size); });
}

bool isTemporaryName(const std::string& name, const std::string& extension) {
  // "." base "." XXXXXX, with a base of at least one byte
  if (name.size() < 1 + 1 + 1 + TEMPORARY_SUFFIX || name[0] != '.') return false;
  const size_t dot = name.size() - TEMPORARY_SUFFIX - 1;
  if (name[dot] != '.') return false;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  const std::string base = name.substr(1, dot - 1);
  const bool endsInExtension =
      base.size() > extension.size() &&
      base.compare(base.size() - extension.size(), extension.size(), extension) == 0;
  return endsInExtension || base.size() == MAX_TEMPORARY_BASE;
}

int removeLeftoverTemporaries(const std::string& directory, const std::string& extension) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return 0;
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTemporaryName(name, extension)) continue;
    struct stat st;
    const std::string path = directory + "/" + name;
    // Only files: a folder or a link of such a name is someone else's.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) leftovers.push_back(path);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& path : leftovers)
    if (::unlink(path.c_str()) == 0) ++removed;
  return removed;
}

}  // namespace quorvel
