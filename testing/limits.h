// Holding code under test to a machine's limits: a small address space, a
// time it must answer within.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstddef>

namespace quorvel::testing {

// Whether the build runs under a sanitizer, whose shadow memory no address
// space cap leaves room for.
constexpr bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Why an AddressSpaceCap would hold nothing back here, or null when it works:
// under a sanitizer, whose shadow memory no cap leaves room for, or under an
// emulator such as qemu-user, which keeps the limit to itself (it would bind
// the emulator, not the program).
const char* whyNoAddressSpaceCap();

// Holds the address space of the process to what it uses now plus `room`
// bytes for as long as it lives, as a small machine would.
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(size_t room);
  ~AddressSpaceCap();
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Milliseconds `f` takes.
template <class F>
long long millisecondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace quorvel::testing
