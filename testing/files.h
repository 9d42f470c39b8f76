// Scratch folders and the bytes of the files a test puts into them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end of the test (also when the test took away its own rights).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names in the folder (not below it), "." and ".." left out, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// A named pipe at `path` for as long as the object lives. Whoever opens it
// for reading and waits for a writer is set free after `rescueAfter`, so a
// test of code that blocks on it fails by its clock instead of hanging.
class NamedPipe {
 public:
  explicit NamedPipe(std::string path,
                     std::chrono::milliseconds rescueAfter = std::chrono::milliseconds(3000));
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> done_{false};
  std::thread rescuer_;
};

}  // namespace quorvel::testing
