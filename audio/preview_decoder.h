// The decoder behind the sample browser's preview: the sample under the
// browser's cursor is decoded on a thread of its own, so that neither the
// main loop nor the audio callback waits for a long file.
//
// Threads: the main thread asks (request), looks (busy) and takes the result
// (take); the decoder's own thread only reads the file and builds the
// sample, and hands it over under the decoder's mutex. The audio thread
// never sees this object: a decoded sample reaches it only through the side
// voices, started by the main thread once it has taken the sample. The
// samples the audio thread has let go come back here (dispose) and are freed
// on the decoder's thread, so the main loop never waits for their pages.
// A finished decode makes wakeDescriptor readable, which the main loop's
// wait watches: the preview starts as soon as it is decoded.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_loader.h"
#include "audio/side_voices.h"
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
  PreviewDecoder();
  PreviewDecoder(const PreviewDecoder&) = delete;
  PreviewDecoder& operator=(const PreviewDecoder&) = delete;
  ~PreviewDecoder();

  // Decodes the file at `path` into `deviceSpec`'s format; the thread starts
  // with the first request.
  void request(const std::string& path, const SDL_AudioSpec& deviceSpec);
  // A finished decode, taken over; false when there is none. Empties the
  // wake descriptor.
  bool take(Result& out);
  // Readable once a decode has finished and until take; -1 when none could
  // be made (the loop then looks again on its own).
  int wakeDescriptor() const { return wakeRead; }
  // The samples `side` has retired and the audio thread has let go, freed
  // on the decoder's thread (here, once it has stopped).
  void disposeReleased(SideVoices& side);
  // A request is waiting, being decoded or its result not yet taken.
  bool busy() const;
  // Until nothing is waiting or being decoded.
  void waitIdle();
  // Ends the thread after the decode under way; later requests are ignored.
  void stop();

 private:
  void run();
  void signal();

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
  std::vector<std::unique_ptr<Sample>> unused;  // to be freed by the thread
  // The pipe that wakes the main loop: written by the decoder's thread,
  // emptied by take.
  int wakeRead = -1, wakeWrite = -1;
  // The decoder's thread's alone.
  LoadScratch scratch;
};

}  // namespace quorvel
