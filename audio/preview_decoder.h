// The decoder behind the sample browser's preview: the sample under the
// browser's cursor is decoded on a thread of its own, so that neither the
// main loop nor the audio callback waits for a long file.
//
// Threads: the main thread asks (request), looks (busy) and takes the result
// (take); the decoder's own thread only reads the file and builds the
// sample, and hands it over under the decoder's mutex. The audio thread
// never sees this object: a decoded sample reaches it only through the side
// voices, started by the main thread once it has taken the sample.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "song/song.h"

namespace quorvel {

// One request at a time: a newer one replaces a request not yet begun.
class PreviewDecoder {
 public:
  struct Result {
    std::string path;
    std::unique_ptr<Sample> sample;  // none when it could not be read
    std::string error;               // what the status line says then
  };
  PreviewDecoder() = default;
  PreviewDecoder(const PreviewDecoder&) = delete;
  PreviewDecoder& operator=(const PreviewDecoder&) = delete;
  ~PreviewDecoder() { stop(); }

  // Decodes the file at `path` into `deviceSpec`'s format; the thread starts
  // with the first request.
  void request(const std::string& path, const SDL_AudioSpec& deviceSpec);
  // A finished decode, taken over; false when there is none.
  bool take(Result& out);
  // A request is waiting, being decoded or its result not yet taken.
  bool busy() const;
  // Until nothing is waiting or being decoded.
  void waitIdle();
  // Ends the thread after the decode under way; later requests are ignored.
  void stop();

 private:
  void run();

  // Everything below is shared by the two threads and read or written only
  // with `mutex` held.
  mutable std::mutex mutex;
  std::condition_variable wake, idle;
  std::thread thread;
  bool stopping = false;
  bool working = false;
  bool hasRequest = false;
  std::string requestPath;
  SDL_AudioSpec requestSpec{};
  bool hasResult = false;
  Result result;
};

}  // namespace quorvel
