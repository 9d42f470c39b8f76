// The progress bar plixtowav shows on a terminal while it renders.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace quorvel {

// One line on a terminal, redrawn at most ten times a second.
class ProgressBar {
 public:
  ProgressBar(std::ostream& err, bool enabled, int64_t total);

  void update(int64_t done);
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool enabled_;
  int64_t total_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  bool shown_ = false;
};

}  // namespace quorvel
