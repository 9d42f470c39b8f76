// Replacing a file whole: the new bytes go to a temporary file beside the
// target, which is synced and then renamed over it, so that a reader (or a
// crash) sees either the old file or the complete new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

struct AtomicWriteResult {
  bool ok = true;
  std::string reason;  // the failing step and the system's error text
};

// `produce` is called with a sink that appends bytes to the temporary file;
// the sink returns false once a write has failed, and `produce` may stop then.
// On any failure the target is left as it was and the temporary file removed.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t size)>;
AtomicWriteResult writeFileAtomically(const std::string& path,
                                      const std::function<void(const ByteSink&)>& produce);

// The same for writers that need the file itself, such as one that seeks back
// to finish a header: `produce` writes through the open descriptor (and leaves
// it open) and returns an empty text on success, else the reason it failed.
AtomicWriteResult writeFileAtomicallyThroughFd(const std::string& path,
                                               const std::function<std::string(int fd)>& produce);

// Convenience form for bytes already in memory.
AtomicWriteResult writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t size);

// Whether `name` is a temporary name writeFileAtomically makes for a target
// whose name ends in `extension`: "." + target name + "." + six letters or
// digits (a long target name is cut to 200 bytes, extension and all).
bool isTemporaryName(const std::string& name, const std::string& extension);

// Removes from `directory` every regular file whose name isTemporaryName:
// what a write killed half-way left behind. Returns how many were removed.
int removeLeftoverTemporaries(const std::string& directory, const std::string& extension);

}  // namespace quorvel
