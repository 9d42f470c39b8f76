#include "testing/limits.h"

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
  cap.rlim_cur = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + room;
  ok_ = pages > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0;
}

AddressSpaceCap::~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &saved_); }

}  // namespace quorvel::testing
