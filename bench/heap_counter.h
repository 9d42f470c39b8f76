// Heap use of a benchmark program: every allocation through operator new is
// counted at the size malloc really gave (bookkeeping and allocator rounding
// included), with its high-water mark. Linking this replaces the global
// operator new and delete of the whole program, and (outside sanitizer
// builds, where the sanitizer owns malloc) malloc, calloc and realloc, so
// that allocations made inside C libraries such as SDL are counted too.
#pragma once

#include <cstdint>

namespace quorvel::bench {

// Bytes allocated through operator new and not yet freed.
int64_t liveHeapBytes();

// Starts a new high-water mark at the bytes live now, and returns them.
int64_t restartHeapPeak();

// The most bytes live at once since the last restartHeapPeak().
int64_t heapPeakBytes();

// Calls that took memory from the heap on the calling thread: malloc, calloc,
// realloc and operator new (which takes its memory from malloc). Only the
// operator new calls where heapCallsIncludeMalloc() is false.
int64_t heapCallsOnThisThread();

// Whether heapCallsOnThisThread() sees the C library's allocations as well.
bool heapCallsIncludeMalloc();

}  // namespace quorvel::bench
