#include "song/natural_order.h"

#include <cstring>

namespace quorvel {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one walk, a case per rule
int naturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  int zeros = 0;  // first difference in leading zeros of equal numbers
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      size_t si = i;
      size_t sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si;
      size_t ej = sj;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      // Without its leading zeros, the longer run is the larger number.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      // Runs of equal length order by bytes as they do by value, so no number is built and none
      // can overflow.
      if (const int c = std::memcmp(a.data() + si, b.data() + sj, ei - si)) return sign(c);
      // "a01b2" against "a1b3" notes 1 here, yet the later 2 < 3 still returns -1.
      if (zeros == 0 && si - i != sj - j) zeros = si - i < sj - j ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const unsigned char ca = folded(a[i]);
    const unsigned char cb = folded(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  if (zeros != 0) return zeros;
  return sign(a.compare(b));
}

}  // namespace quorvel
