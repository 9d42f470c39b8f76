// A fixed ring of pad hits from one producer thread (the MIDI input) to one
// consumer (the main loop): no lock and no allocation on either side, so the
// MIDI thread never waits for a pass.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorvel {

struct PadHit {
  int32_t pad = 0;  // 0-based
  uint32_t at = 0;  // ticks when it arrived
};

template <typename T, size_t CAPACITY>
class SpscQueue {
  static_assert(CAPACITY > 0 && (CAPACITY & (CAPACITY - 1)) == 0, "a power of two");

 public:
  // Producer side; false when the ring is full (the hit is dropped: a
  // controller cannot send 256 hits within one pass).
  bool push(const T& item) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == CAPACITY) return false;
    items_[head & (CAPACITY - 1)] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Consumer side; false when empty.
  bool pop(T& item) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    item = items_[tail & (CAPACITY - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

 private:
  std::array<T, CAPACITY> items_{};
  // Apart, so that the two threads do not share a cache line.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

using HitQueue = SpscQueue<PadHit, 256>;

}  // namespace quorvel
