// Where libsndfile's encoders write: our own calls on the output's
// descriptor, through its virtual I/O, so that every failed write is seen
// (libsndfile 1.2.0's MP3 encoder drops the result of its writes) and a
// stream is written the way a stream can be.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

class SoundOutput {
 public:
  // `stream`: a pipe or a device, which cannot be sought in. What an encoder
  // writes back over bytes already sent (a FLAC's length and checksum, an
  // MP3's delay tag) is dropped there, so that the start of the stream keeps
  // what it first said rather than taking those bytes at its end.
  SoundOutput(int fd, bool stream) : fd_(fd), stream_(stream) {}

  // A libsndfile handle writing through this output; null on failure.
  SNDFILE* open(SF_INFO& info);

  // Ogg pages pass out with `serial` as their stream's serial number, their
  // checksums made anew. libsndfile draws the serial at random (and offers no
  // way to set it), so two bounces of one song would differ in it alone.
  // Call before open.
  void setOggSerial(uint32_t serial) {
    oggSerial_ = serial;
    rewriteOgg_ = true;
  }

  // Passes out what is held of a page not yet whole (after the handle is
  // closed, nothing should be); false when that write failed.
  bool flush();

  // The system's error of the first write that failed; 0 while none has.
  int error() const { return error_; }

 private:
  static sf_count_t length(void* self);
  static sf_count_t seek(sf_count_t offset, int whence, void* self);
  static sf_count_t read(void* bytes, sf_count_t count, void* self);
  static sf_count_t write(const void* bytes, sf_count_t count, void* self);
  static sf_count_t tell(void* self);

  sf_count_t writeStream(const char* bytes, sf_count_t count);
  // Bytes out to the descriptor, as written where the position stands.
  sf_count_t writeOut(const char* bytes, sf_count_t count);
  // Takes the encoder's bytes into whole pages, each passed out once complete.
  sf_count_t writeOggPages(const char* bytes, sf_count_t count);

  int fd_;
  bool stream_;
  SF_VIRTUAL_IO io_{};
  sf_count_t position_ = 0;
  sf_count_t end_ = 0;  // a stream's bytes sent
  int error_ = 0;
  bool rewriteOgg_ = false;
  uint32_t oggSerial_ = 0;
  std::vector<uint8_t> page_;  // the part of a page written so far
};

}  // namespace quorvel
