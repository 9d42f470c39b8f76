// Heap use of a benchmark program: every allocation through operator new is
// counted at the size malloc really gave (bookkeeping and allocator rounding
// included), with its high-water mark. Linking this replaces the global
// operator new and delete of the whole program.
#pragma once

#include <cstdint>

namespace quorvel::bench {

// Bytes allocated through operator new and not yet freed.
int64_t liveHeapBytes();

// Starts a new high-water mark at the bytes live now, and returns them.
int64_t restartHeapPeak();

// The most bytes live at once since the last restartHeapPeak().
int64_t heapPeakBytes();

}  // namespace quorvel::bench
