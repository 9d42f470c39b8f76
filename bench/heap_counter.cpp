#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUORVEL_COUNT_MALLOC 0
#endif
#endif
#ifndef QUORVEL_COUNT_MALLOC
#define QUORVEL_COUNT_MALLOC 1
#endif

namespace {
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};
// Per thread, so that the audio thread's and SDL's own threads do not blur
// what the thread under measurement does. The program's own TLS needs no
// allocation to reach, so malloc may use it.
thread_local int64_t heapCalls = 0;

void noteAllocation(void* p) {
  const int64_t now = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

namespace quorvel::bench {
int64_t liveHeapBytes() { return liveBytes; }
int64_t restartHeapPeak() {
  const int64_t now = liveBytes;
  peakBytes = now;
  return now;
}
int64_t heapPeakBytes() { return peakBytes; }
int64_t heapCallsOnThisThread() { return heapCalls; }
bool heapCallsIncludeMalloc() { return QUORVEL_COUNT_MALLOC != 0; }
}  // namespace quorvel::bench

#if QUORVEL_COUNT_MALLOC
// glibc's own entry points: a program that defines malloc, free, calloc and
// realloc replaces them for every library it loads, and may pass the calls on
// to these.
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void __libc_free(void* p) noexcept;

void* malloc(size_t size) noexcept {
  ++heapCalls;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  ++heapCalls;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  ++heapCalls;
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}
#endif

// These replace the global forms: malloc and free pair up here, though the
// compiler takes the free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (!QUORVEL_COUNT_MALLOC) ++heapCalls;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  noteAllocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
