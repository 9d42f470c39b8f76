// A render can take minutes. One ended by Ctrl-C, a hang-up or a kill must
// not leave its unfinished temporary file behind: while it is written, these
// signals remove it and then end the program as they would have.
#pragma once

#include <signal.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "song/atomic_file.h"

namespace quorvel {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, the cleanup signals remove `path` (or every one of
// `paths`) before they end the program. One guard at a time.
class PendingFileGuard {
 public:
  explicit PendingFileGuard(const std::string& path);
  explicit PendingFileGuard(std::vector<std::string> paths);
  ~PendingFileGuard();
  PendingFileGuard(const PendingFileGuard&) = delete;
  PendingFileGuard& operator=(const PendingFileGuard&) = delete;

 private:
  struct sigaction previous_[std::size(CLEANUP_SIGNALS)];
  bool installed_ = false;
};

// Holds the cleanup signals while the temporary file is made and its guard
// set up: a kill between the two would otherwise end the program with the
// file made and nothing yet to remove it. A signal that came meanwhile is
// delivered when they are let through again, to the guard's handler.
class HeldCleanupSignals {
 public:
  HeldCleanupSignals();
  ~HeldCleanupSignals();
  HeldCleanupSignals(const HeldCleanupSignals&) = delete;
  HeldCleanupSignals& operator=(const HeldCleanupSignals&) = delete;

 private:
  sigset_t previous_;
};

// prepareOutput(path), with `guard` set up on the temporary file when there
// is one, no signal let through in between.
OutputTarget prepareGuardedOutput(const std::string& path, std::optional<PendingFileGuard>& guard);

}  // namespace quorvel
