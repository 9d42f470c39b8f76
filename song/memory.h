// How much more memory this process can take before the allocator fails or
// the system's out-of-memory killer steps in.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace quorvel {

constexpr uint64_t NO_MEMORY_LIMIT = std::numeric_limits<uint64_t>::max();

// What the system tells about memory, in bytes; NO_MEMORY_LIMIT where it
// sets no limit or says nothing.
struct MemoryFacts {
  std::string meminfo;                      // the text of /proc/meminfo, "" if unreadable
  uint64_t addressLimit = NO_MEMORY_LIMIT;  // RLIMIT_AS
  uint64_t addressUsed = 0;                 // the process's address space
  uint64_t dataLimit = NO_MEMORY_LIMIT;     // RLIMIT_DATA
  uint64_t dataUsed = 0;                    // its data and stack
};

// The smallest of: the room under each limit, and the memory the system can
// still give (MemAvailable; on kernels without it, free memory plus buffers
// and page cache). NO_MEMORY_LIMIT when nothing is known.
uint64_t availableMemory(const MemoryFacts& facts);

MemoryFacts readMemoryFacts();

// availableMemory(readMemoryFacts()).
uint64_t availableMemory();

}  // namespace quorvel
