#include "audio/preview_decoder.h"

#include <utility>

#include "audio/sample_loader.h"

namespace quorvel {

void PreviewDecoder::request(const std::string& path, const SDL_AudioSpec& deviceSpec) {
  std::lock_guard<std::mutex> lock(mutex);
  if (stopping) return;
  requestPath = path;
  requestSpec = deviceSpec;
  hasRequest = true;
  if (!thread.joinable()) thread = std::thread([this] { run(); });
  wake.notify_one();
}

bool PreviewDecoder::take(Result& out) {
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
  idle.wait(lock, [this] { return !hasRequest && !working; });
}

void PreviewDecoder::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    hasRequest = false;
  }
  wake.notify_one();
  if (thread.joinable()) thread.join();
}

void PreviewDecoder::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return stopping || hasRequest; });
    if (stopping) break;
    Result r;
    r.path = std::move(requestPath);
    const SDL_AudioSpec deviceFormat = requestSpec;
    hasRequest = false;
    working = true;
    lock.unlock();
    auto sample = std::make_unique<Sample>(r.path);
    const int code = loadSample(*sample, r.path, deviceFormat);
    // SDL keeps its error text per thread: it is read here.
    if (code == 0) {
      r.sample = std::move(sample);
    } else {
      r.error = sampleLoadMessage(code);
    }
    lock.lock();
    result = std::move(r);  // an older result not taken is dropped
    hasResult = true;
    working = false;
    idle.notify_all();
  }
  working = false;
  idle.notify_all();
}

}  // namespace quorvel
