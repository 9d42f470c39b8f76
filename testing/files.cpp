/*
 * Gives tests a folder of their own, whole-file reads and writes, and a FIFO whose blocked readers
 * are let go after a while. Folder and FIFO live as long as their objects: constructors make them,
 * destructors take them away. The FIFO also runs a thread that shares an atomic flag with the
 * destructor, which raises it and joins before unlinking the path.
 */
#include "testing/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace quorvel::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Without owner rights the folder could not be listed or emptied, so they come back before the
  // removal. Errors are dropped because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(path_))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

NamedPipe::NamedPipe(std::string path, std::chrono::milliseconds rescueAfter)
    : path_(std::move(path)) {
  made_ = ::mkfifo(path_.c_str(), 0644) == 0;
  rescuer_ = std::thread([this, rescueAfter] {
    const auto until = std::chrono::steady_clock::now() + rescueAfter;
    while (!done_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Keep opening while the test runs: a reader blocked in open() gets
    // its writer, sees the end of the file at once, and goes on.
    while (!done_) {
      // With O_NONBLOCK the open fails at once while nobody reads, so this thread never blocks
      // here and the destructor's join can return.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

NamedPipe::~NamedPipe() {
  done_ = true;
  rescuer_.join();
  ::unlink(path_.c_str());
}

}  // namespace quorvel::testing
