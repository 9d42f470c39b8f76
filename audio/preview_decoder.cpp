/*
 * Runs sample decoding on one background thread, started on demand by a request or by samples to
 * free, and passes results back through a single slot. A request fills the pending fields and
 * wakes the thread, which decodes with the mutex released, stores the result and writes a byte to
 * a pipe. The main loop sees the pipe readable and collects the result with take. Stopping is
 * final: the thread is joined and not started again.
 */
#include "audio/preview_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "audio/sample_loader.h"

namespace quorvel {

PreviewDecoder::PreviewDecoder() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // Both ends must not block: take reads until the pipe is empty, and signal writes while run
  // holds the mutex.
  for (int fd : fds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wakeRead = fds[0];
  wakeWrite = fds[1];
}

PreviewDecoder::~PreviewDecoder() {
  // The thread has to be joined before the pipe closes, since it may still write to it.
  stop();
  if (wakeRead >= 0) ::close(wakeRead);
  if (wakeWrite >= 0) ::close(wakeWrite);
}

void PreviewDecoder::signal() {
  if (wakeWrite < 0) return;
  const char byte = 1;
  // A full pipe is readable already.
  (void)!::write(wakeWrite, &byte, 1);
}

void PreviewDecoder::disposeReleased(SideVoices& side) {
  if (!side.retiring()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) {
      side.freeReleased();  // no thread to hand them to any more
      return;
    }
    const size_t before = unused.size();
    side.handReleased(unused);
    if (unused.size() == before) return;
    if (!thread.joinable()) thread = std::thread([this] { run(); });
  }
  wake.notify_one();
}

void PreviewDecoder::request(const std::string& path, const SDL_AudioSpec& deviceSpec) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopping) return;
  // If B and then C are requested while A decodes, C overwrites B, which is never decoded.
  requestPath = path;
  requestSpec = deviceSpec;
  hasRequest = true;
  if (!thread.joinable()) thread = std::thread([this] { run(); });
  wake.notify_one();
}

bool PreviewDecoder::take(Result& out) {
  // Emptied before looking, so that a decode finishing after the look
  // wakes the loop again.
  char bytes[16];
  if (wakeRead >= 0)
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
  std::lock_guard<std::mutex> lock(mutex);
  if (!hasResult) return false;
  out = std::move(result);
  result = Result{};
  hasResult = false;
  return true;
}

bool PreviewDecoder::busy() const {
  std::lock_guard<std::mutex> lock(mutex);
  return hasRequest || working || hasResult;
}

void PreviewDecoder::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex);
  // Unlike busy, this ignores a result not yet taken, so waiting here cannot hang on the caller's
  // own take.
  idle.wait(lock, [this] { return !hasRequest && !working; });
}

void PreviewDecoder::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    hasRequest = false;
  }
  wake.notify_one();
  // Joined without the mutex, which run needs to finish its decode and leave.
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(mutex);
  unused.clear();
}

void PreviewDecoder::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return stopping || hasRequest || !unused.empty(); });
    // Checked before stopping, so samples already handed over are freed before the thread ends.
    if (!unused.empty()) {
      std::vector<std::unique_ptr<Sample>> freed = std::move(unused);
      unused.clear();
      lock.unlock();
      freed.clear();
      lock.lock();
      continue;
    }
    if (stopping) break;
    Result r;
    r.path = std::move(requestPath);
    const SDL_AudioSpec deviceFormat = requestSpec;
    hasRequest = false;
    // Set under the same lock that clears hasRequest, so busy and waitIdle see no idle gap between
    // them.
    working = true;
    lock.unlock();
    auto sample = std::make_unique<Sample>(r.path);
    const int code = loadSample(*sample, r.path, deviceFormat, &scratch);
    // SDL keeps its error text per thread: it is read here.
    if (code == 0) {
      r.sample = std::move(sample);
    } else {
      r.error = sampleLoadMessage(code);
    }
    lock.lock();
    Result dropped = std::move(result);  // an older result not taken
    result = std::move(r);
    hasResult = true;
    // Before it counts as idle: whoever waited for that finds the loop woken.
    signal();
    working = false;
    idle.notify_all();
    lock.unlock();
    // Frees the replaced sample while the mutex is released, so the main thread does not wait for
    // it.
    dropped = Result{};
    lock.lock();
  }
  working = false;
  idle.notify_all();
}

}  // namespace quorvel
