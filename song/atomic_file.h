// Writing a file whole, with one rule for every program:
// - a regular file or a new name gets the new bytes in a temporary file beside
//   it, which is synced and then renamed over it, so that a reader (or a
//   crash) sees either the old file or the complete new one;
// - a symbolic link is followed to its final target, which is replaced that
//   way; the link stays;
// - a character device or a named pipe is opened and written directly (a
//   pipe without a reader is refused rather than waited on);
// - anything else (a folder, a socket, a block device) is refused before any
//   work is done, naming the path and what it is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "song/file_calls.h"

namespace quorvel {

struct AtomicWriteResult {
  bool ok = true;
  std::string reason;  // the failing step and the system's error text
};

enum class OutputKind { Replace, Stream, Refused };

// An output made ready before the work that fills it: the temporary file is
// created (and locked, so that no other run takes it for a leftover) or the
// device opened, so that every refusal comes before any work. Destroyed
// unused, it removes its temporary file.
class OutputTarget {
 public:
  OutputTarget() = default;
  ~OutputTarget();
  OutputTarget(OutputTarget&& other) noexcept;
  OutputTarget& operator=(OutputTarget&& other) noexcept;
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  OutputKind kind() const { return kind_; }
  bool ready() const { return kind_ != OutputKind::Refused; }
  // Refused: why, as a sentence naming the path ("Output is a folder: adir").
  const std::string& reason() const { return reason_; }
  // Replace: the file replaced (a link's final target) and its temporary.
  const std::string& file() const { return file_; }
  const std::string& temporary() const { return temporary_; }

 private:
  friend OutputTarget prepareOutput(const std::string&, FileCalls&);
  friend OutputTarget standardOutput(FileCalls&);
  friend AtomicWriteResult writeOutput(OutputTarget&,
                                       const std::function<std::string(int, const std::string&)>&);
  void release();

  FileCalls* calls_ = nullptr;
  OutputKind kind_ = OutputKind::Refused;
  std::string reason_ = "Output not prepared";
  std::string file_;
  std::string temporary_;
  mode_t mode_ = 0644;
  int fd_ = -1;
  bool closeFd_ = true;
};

OutputTarget prepareOutput(const std::string& path, FileCalls& calls = systemFileCalls());
// The process's standard output as a stream; it is left open afterwards.
OutputTarget standardOutput(FileCalls& calls = systemFileCalls());

// `produce` writes through the open descriptor (and leaves it open) and
// returns an empty text on success, else the reason it failed. `temporary`
// is the temporary file's path, empty for a stream. On any failure a replaced
// file is left as it was and the temporary file removed. The target is used up.
AtomicWriteResult writeOutput(
    OutputTarget& target,
    const std::function<std::string(int fd, const std::string& temporary)>& produce);

// Writes all of `bytes` to `fd`, again after an interruption or a short
// write. On failure returns false with the system's error in `error`.
bool writeAll(int fd, const uint8_t* bytes, size_t size, int& error,
              FileCalls& calls = systemFileCalls());

// `produce` is called with a sink that appends bytes to the output; the sink
// returns false once a write has failed, and `produce` may stop then.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t size)>;
AtomicWriteResult writeFileAtomically(const std::string& path,
                                      const std::function<void(const ByteSink&)>& produce,
                                      FileCalls& calls = systemFileCalls());

// Convenience form for bytes already in memory.
AtomicWriteResult writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size,
                                      FileCalls& calls = systemFileCalls());

// Whether `name` is a temporary name the writer makes for a target whose name
// ends in `extension`: "." + target name + "." + six letters or digits (a
// long target name is cut to 200 bytes, extension and all).
bool isTemporaryName(const std::string& name, const std::string& extension);

// Removes from `directory` every regular file whose name isTemporaryName and
// that no running writer holds: what a write killed half-way left behind.
// Returns how many were removed.
int removeLeftoverTemporaries(const std::string& directory, const std::string& extension,
                              FileCalls& calls = systemFileCalls());

// The folder part of `path` ("." when it has none).
std::string folderOf(const std::string& path);

// Where `path` leads once its links are followed: the path of the first
// thing on the way that is not a link (and whether it exists, and what it
// is), or an empty text with errno set (ELOOP for a loop).
std::string followLinks(const std::string& path, FileCalls& calls = systemFileCalls(),
                        struct stat* final = nullptr, bool* exists = nullptr);

}  // namespace quorvel
