#include "tools/plixtowav/pending_file.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>

namespace quorvel {

namespace {

// Made before the handler is installed and left alone while it is: the
// handler only reads it.
std::vector<std::string> pendingFiles;
volatile sig_atomic_t pendingFileSet = 0;

void removePendingFile(int signal) {
  if (pendingFileSet) {
    for (const std::string& file : pendingFiles) ::unlink(file.c_str());
  }
  // The handler was reset to the default on entry, and the signal is held
  // while it runs: raised again, it ends the program once the handler returns.
  ::raise(signal);
}

}  // namespace

PendingFileGuard::PendingFileGuard(const std::string& path)
    : PendingFileGuard(std::vector<std::string>{path}) {}

PendingFileGuard::PendingFileGuard(std::vector<std::string> paths) {
  std::erase(paths, std::string());
  if (paths.empty()) return;
  pendingFiles = std::move(paths);
  pendingFileSet = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removePendingFile;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
    sigaction(CLEANUP_SIGNALS[i], nullptr, &previous_[i]);
    // A signal the program was started to ignore stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
  }
  installed_ = true;
}

PendingFileGuard::~PendingFileGuard() {
  if (!installed_) return;
  for (size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
    sigaction(CLEANUP_SIGNALS[i], &previous_[i], nullptr);
  }
  pendingFileSet = 0;
  pendingFiles.clear();
}

HeldCleanupSignals::HeldCleanupSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : CLEANUP_SIGNALS) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldCleanupSignals::~HeldCleanupSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

OutputTarget prepareGuardedOutput(const std::string& path, std::optional<PendingFileGuard>& guard) {
  const HeldCleanupSignals held;
  OutputTarget target = prepareOutput(path);
  if (target.kind() == OutputKind::Replace) guard.emplace(target.temporary());
  return target;
}

}  // namespace quorvel
