/*
 * Draws a one-line text progress bar with an estimate of the time left, each update overwriting
 * the last through a carriage return, until clear blanks the line.
 */
#include "tools/plixtowav/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace quorvel {

namespace {

// Rounds to whole seconds before splitting, so 59.6 gives "1:00", not "0:60".
std::string formatClock(double seconds) {
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

// A total of zero or less disables the bar, which keeps update from dividing by zero. Timing
// starts here, not at the first update.
ProgressBar::ProgressBar(std::ostream& err, bool enabled, int64_t total)
    : err_(err), enabled_(enabled && total > 0), total_(total), start_(Clock::now()) {}

void ProgressBar::update(int64_t done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  shown_ = true;
  const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
  constexpr int WIDTH = 30;
  const int filled = static_cast<int>(fraction * WIDTH);
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(WIDTH - filled), ' ') + "] ";
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  line += percent;
  // Assumes a steady pace: 30 s elapsed at 0.25 gives 30 * 0.75 / 0.25 = 90, shown as "1:30".
  line += fraction > 0 ? "  " + formatClock(elapsed * (1 - fraction) / fraction) + " left"
                       : std::string("  --:-- left");
  // These blanks cover what a longer clock left behind, as when "1:00:00" becomes "59:59".
  line += "  ";
  err_ << line << std::flush;
}

void ProgressBar::clear() {
  if (!enabled_ || !shown_) return;
  err_ << '\r' << std::string(60, ' ') << '\r' << std::flush;
}

}  // namespace quorvel
