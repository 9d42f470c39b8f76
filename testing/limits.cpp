/*
 * Lowers the address space limit of the process for a scope and finds out whether such a limit
 * holds here. The cap's constructor saves the old limit and its destructor puts it back. The probe
 * tries one reservation under a cap and keeps the answer for later calls.
 */
#include "testing/limits.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace quorvel::testing {

AddressSpaceCap::AddressSpaceCap(size_t room) {
  ::getrlimit(RLIMIT_AS, &saved_);
  size_t pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit cap = saved_;
  // Only the soft limit moves, so it can be raised again without privilege. 5000 pages of 4096
  // bytes plus 16 MiB give 37257216 bytes.
  cap.rlim_cur = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + room;
  ok_ = pages > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0;
}

AddressSpaceCap::~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &saved_); }

const char* whyNoAddressSpaceCap() {
  if (sanitized()) return "a sanitizer's address space cannot be capped";
  // Asked once: a reservation four times the room must be refused.
  static const bool enforced = [] {
    constexpr size_t room = size_t{16} << 20;
    void* block = MAP_FAILED;
    {
      const AddressSpaceCap cap(room);
      if (!cap.ok()) return false;
      block =
          ::mmap(nullptr, 4 * room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    if (block == MAP_FAILED) return true;
    ::munmap(block, 4 * room);
    return false;
  }();
  return enforced ? nullptr
                  : "the address space limit is not enforced here (an emulator such as qemu-user "
                    "keeps it to itself)";
}

}  // namespace quorvel::testing
