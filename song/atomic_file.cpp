#include "song/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

constexpr size_t MAX_TEMPORARY_BASE = 200;
constexpr size_t TEMPORARY_SUFFIX = 6;
constexpr int MAX_LINK_HOPS = 40;  // the system's own limit for a path

std::string failure(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six letters or digits that differ from call to call and process to process.
std::string randomSuffix() {
  static uint64_t counter = 0;
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (size_t i = 0; i < TEMPORARY_SUFFIX; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 29;
    suffix += LETTERS[x % (sizeof LETTERS - 1)];
  }
  return suffix;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string kindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string followLinks(const std::string& path, FileCalls& calls, struct stat* final,
                        bool* exists) {
  std::string current = path;
  struct stat st;
  for (int hop = 0;; ++hop) {
    if (hop > MAX_LINK_HOPS) {
      errno = ELOOP;
      return {};
    }
    if (calls.lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return {};
      if (exists) *exists = false;
      return current;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (final) *final = st;
      if (exists) *exists = true;
      return current;
    }
    const std::string text = calls.readlink(current.c_str());
    if (text.empty()) return {};
    current = text[0] == '/' ? text : folderOf(current) + "/" + text;
  }
}

OutputTarget::~OutputTarget() { release(); }

OutputTarget::OutputTarget(OutputTarget&& other) noexcept { *this = std::move(other); }

OutputTarget& OutputTarget::operator=(OutputTarget&& other) noexcept {
  if (this != &other) {
    release();
    calls_ = other.calls_;
    kind_ = other.kind_;
    reason_ = std::move(other.reason_);
    file_ = std::move(other.file_);
    temporary_ = std::move(other.temporary_);
    mode_ = other.mode_;
    fd_ = std::exchange(other.fd_, -1);
    closeFd_ = other.closeFd_;
    other.kind_ = OutputKind::Refused;
  }
  return *this;
}

void OutputTarget::release() {
  if (fd_ >= 0 && closeFd_) calls_->close(fd_);
  if (fd_ >= 0 && kind_ == OutputKind::Replace) calls_->unlink(temporary_.c_str());
  fd_ = -1;
}

namespace {

// A refusal that names the path and the system's reason.
std::string cannot(const char* what, const std::string& path, int error) {
  return std::string("Output cannot be ") + what + ": " + path + ": " + std::strerror(error);
}

// The file a write through the link `path` reaches, with what it is in `st`
// and `exists`; or an empty text with the refusal in `refusal`.
std::string followOutputLink(const std::string& path, FileCalls& calls, struct stat& st,
                             bool& exists, std::string& refusal) {
  std::string current;
  if (calls.stat(path.c_str(), &st) == 0) {
    // A file is replaced where it lies, found by the system itself: a link
    // such as /dev/stdout leads through /proc, whose link texts are no
    // paths. Anything else is opened (or refused) through the link.
    if (!S_ISREG(st.st_mode)) return path;
    current = calls.realpath(path.c_str());
    if (current.empty()) refusal = cannot("used", path, errno);
    return current;
  }
  // A dangling link: the name it leads to is made.
  if (errno == ENOENT) current = followLinks(path, calls, &st, &exists);
  if (current.empty()) {
    const int error = errno;
    refusal = error == ELOOP ? "Output is a link that loops: " + path : cannot("used", path, error);
  }
  return current;
}

// A character device or a named pipe, opened to be written as it is: its
// descriptor, or -1 with the refusal in `refusal`.
int openStream(const std::string& file, const std::string& path, mode_t mode, FileCalls& calls,
               std::string& refusal) {
  // Written as it is: replacing a device or a pipe by a file would break
  // whatever reads it (and, run as root, the system's own /dev/null).
  // O_NONBLOCK: a pipe nobody reads is refused instead of waited on.
  const int fd = calls.open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    refusal = error == ENXIO && S_ISFIFO(mode) ? "Output is a named pipe that nobody reads: " + path
                                               : cannot("opened", path, error);
    return -1;
  }
  if (calls.setBlocking(fd) != 0) {
    const int error = errno;
    calls.close(fd);
    refusal = cannot("opened", path, error);
    return -1;
  }
  return fd;
}

// A new temporary file beside `file`, locked: its descriptor (and its path in
// `temporary`), or -1 with the refusal in `refusal`.
int createTemporary(const std::string& file, const std::string& path, FileCalls& calls,
                    std::string& temporary, std::string& refusal) {
  std::string cut = lastComponent(file);
  if (cut.size() > MAX_TEMPORARY_BASE) cut.resize(MAX_TEMPORARY_BASE);  // room within NAME_MAX
  const std::string folder = folderOf(file);
  const std::string prefix = (folder == "/" ? folder : folder + "/") + "." + cut + ".";
  for (int attempt = 0;; ++attempt) {
    temporary = prefix + randomSuffix();
    const int fd =
        calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST && attempt < 100) continue;
      refusal = cannot("created", path, error);
      return -1;
    }
    // The lock marks the file as in use; a cleanup that took it between the
    // creation and the lock has removed it, and another name is made.
    // KEPT: a file system without locks still saves; only a cleanup running
    // at that very moment could then take the file.
    calls.flock(fd, LOCK_EX);
    struct stat made;
    if (calls.fstat(fd, &made) == 0 && made.st_nlink == 0 && attempt < 100) {
      calls.close(fd);
      continue;
    }
    return fd;
  }
}

// The rename is durable only once the folder is synced. The new file is in
// place either way, but a failure here means a crash could still bring the
// old one back, and that is reported.
AtomicWriteResult syncFolder(const std::string& folder, FileCalls& calls) {
  const int dirFd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd < 0) return {false, failure("sync folder", errno)};
  const int synced = calls.fsync(dirFd);
  const int error = errno;
  calls.close(dirFd);
  // KEPT: some file systems cannot sync a folder at all; they keep renames
  // in order themselves, so a save there is whole and not reported as failed.
  if (synced != 0 && error != EINVAL && error != ENOTSUP)
    return {false, failure("sync folder", error)};
  return {};
}
}  // namespace

OutputTarget prepareOutput(const std::string& path, FileCalls& calls) {
  OutputTarget target;
  target.calls_ = &calls;
  std::string refusal;
  auto refuse = [&](std::string reason) {
    target.kind_ = OutputKind::Refused;
    target.reason_ = std::move(reason);
    return std::move(target);
  };
  if (path.empty()) return refuse("Output name is empty");

  // Follow links to the final target, keeping them: the file at the end of
  // the chain is the one the user means to replace.
  struct stat st;
  bool exists = false;
  std::string current = path;
  if (calls.lstat(path.c_str(), &st) == 0) {
    exists = true;
    if (S_ISLNK(st.st_mode)) current = followOutputLink(path, calls, st, exists, refusal);
    if (current.empty()) return refuse(refusal);
  } else if (errno != ENOENT) {
    return refuse(cannot("used", path, errno));
  }

  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    const int fd = openStream(current, path, st.st_mode, calls, refusal);
    if (fd < 0) return refuse(refusal);
    target.kind_ = OutputKind::Stream;
    target.file_ = current;
    target.fd_ = fd;
    target.reason_.clear();
    return target;
  }
  if (exists && !S_ISREG(st.st_mode))
    return refuse("Output is " + kindName(st.st_mode) + ": " + path);
  const std::string base = lastComponent(current);
  if (base.empty() || base == "." || base == "..") return refuse("Output is a folder: " + path);

  std::string temporary;
  const int fd = createTemporary(current, path, calls, temporary, refusal);
  if (fd < 0) return refuse(refusal);
  target.kind_ = OutputKind::Replace;
  target.file_ = current;
  target.temporary_ = std::move(temporary);
  // Replacing a file does not change who may read it.
  target.mode_ = exists ? (st.st_mode & 07777) : newFileMode();
  target.fd_ = fd;
  target.reason_.clear();
  return target;
}

OutputTarget standardOutput(FileCalls& calls) {
  OutputTarget target;
  target.calls_ = &calls;
  target.kind_ = OutputKind::Stream;
  target.file_ = "-";
  target.reason_.clear();
  target.fd_ = STDOUT_FILENO;
  target.closeFd_ = false;
  return target;
}

AtomicWriteResult writeOutput(
    OutputTarget& target,
    const std::function<std::string(int fd, const std::string& temporary)>& produce) {
  if (!target.ready() || target.fd_ < 0) return {false, target.reason_};
  FileCalls& calls = *target.calls_;
  const int fd = target.fd_;

  if (target.kind_ == OutputKind::Stream) {
    std::string produced;
    try {
      produced = produce(fd, std::string());
    } catch (...) {
      target.release();
      throw;
    }
    const bool closeIt = target.closeFd_;
    target.fd_ = -1;
    target.kind_ = OutputKind::Refused;
    target.reason_ = "Output already written";
    const int closed = closeIt ? calls.close(fd) : 0;
    if (!produced.empty()) return {false, produced};
    if (closed != 0) return {false, failure("close", errno)};
    return {};
  }

  std::string produced;
  try {
    produced = produce(fd, target.temporary_);
  } catch (...) {
    target.release();
    throw;
  }
  if (!produced.empty()) {
    target.release();
    return {false, produced};
  }
  int error = 0;
  const char* step = nullptr;
  if (calls.fchmod(fd, target.mode_) != 0) {
    error = errno;
    step = "chmod";
  }
  if (!step && calls.fsync(fd) != 0) {
    error = errno;
    step = "sync";
  }
  target.fd_ = -1;
  if (calls.close(fd) != 0 && !step) {
    error = errno;
    step = "close";
  }
  if (!step && calls.rename(target.temporary_.c_str(), target.file_.c_str()) != 0) {
    error = errno;
    step = "rename";
  }
  const std::string folder = folderOf(target.file_);
  target.kind_ = OutputKind::Refused;
  target.reason_ = "Output already written";
  if (step) {
    calls.unlink(target.temporary_.c_str());
    return {false, failure(step, error)};
  }

  return syncFolder(folder, calls);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size, int& error, FileCalls& calls) {
  while (size > 0) {
    const ssize_t n = calls.write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing would be tried for ever.
      error = n < 0 ? errno : EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

AtomicWriteResult writeFileAtomically(const std::string& path,
                                      const std::function<void(const ByteSink&)>& produce,
                                      FileCalls& calls) {
  OutputTarget target = prepareOutput(path, calls);
  if (!target.ready()) return {false, target.reason()};
  return writeOutput(target, [&](int fd, const std::string&) {
    int error = 0;
    bool failed = false;
    produce([&](const uint8_t* bytes, size_t size) {
      if (failed) return false;
      failed = !writeAll(fd, bytes, size, error, calls);
      return !failed;
    });
    return failed ? failure("write", error) : std::string();
  });
}

AtomicWriteResult writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size,
                                      FileCalls& calls) {
  return writeFileAtomically(
      path, [&](const ByteSink& sink) { sink(bytes, size); }, calls);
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

int removeLeftoverTemporaries(const std::string& directory, const std::string& extension,
                              FileCalls& calls) {
  DIR* dir = calls.opendir(directory.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  // A folder read only in part is cleaned in part: the next start finds the
  // rest.
  while (const dirent* entry = calls.readdir(dir)) {
    const std::string name = entry->d_name;
    if (isTemporaryName(name, extension)) candidates.push_back(directory + "/" + name);
  }
  calls.closedir(dir);
  int removed = 0;
  for (const std::string& path : candidates) {
    // Only files: a folder or a link of such a name is someone else's.
    const int fd = calls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat opened, named;
    // A writer still at work holds the lock: its file is not a leftover.
    if (calls.fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        calls.flock(fd, LOCK_EX | LOCK_NB) == 0 && calls.lstat(path.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        calls.unlink(path.c_str()) == 0) {
      ++removed;
    }
    calls.close(fd);
  }
  return removed;
}

}  // namespace quorvel
