// Bytes, lines and runs of fixed-size cells read in order from bytes already
// in memory or from a regular file through one small buffer. Both kinds of
// input go through the same code, so a file on disk and the same bytes in
// memory are taken apart alike.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quorvel {

class ByteReader {
 public:
  // Bytes in memory, which must outlive the reader; nothing is copied.
  ByteReader(const uint8_t* bytes, size_t size);
  // A regular file of `fileSize` bytes from its start, read in pieces of
  // `chunk` bytes, and no bigger buffer than the file: a small file should
  // not pay for a large one. May throw std::bad_alloc.
  ByteReader(int fd, size_t fileSize, size_t chunk);

  size_t remaining() const { return static_cast<size_t>(end_ - pos_) + unread_; }
  // A read error, which otherwise shows as a file that ends early.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

  // The next n bytes, or nullptr when fewer remain. The bytes last until the
  // next call.
  const uint8_t* take(size_t n);
  // Passes over n bytes, without reading from the file what is not buffered
  // yet; false when fewer remain.
  bool skip(size_t n);
  // At least one and at most `most` whole cells of `cellBytes` each (`most`
  // at least 1), as many as are at hand; `got` tells how many. nullptr when
  // not even one remains.
  const uint8_t* takeCells(size_t cellBytes, size_t most, size_t& got);
  // Fills `count` pieces, in order, with the next bytes: what is buffered is
  // copied, the rest is read from the file straight into them, many pieces to
  // a call, so large blocks cost one copy and few calls. Returns the bytes
  // filled, fewer than the pieces hold when the input ends early.
  size_t takeInto(const iovec* pieces, size_t count);
  // The bytes up to the next line feed, which is consumed and left out;
  // false when no line feed follows, so a last line cut short is never taken
  // for a whole one. The view lasts until the next call.
  bool takeLine(std::string_view& line);

 private:
  bool fill(size_t n);

  const uint8_t* data_;  // the bytes in memory, or the file's buffer
  size_t pos_ = 0;       // next byte to hand out, in data_
  size_t end_;           // end of what data_ holds
  int fd_ = -1;
  size_t unread_ = 0;  // bytes of the file not in the buffer yet
  off_t offset_ = 0;   // of the byte after the buffer's end, in the file
  bool sparse_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferSize_ = 0;
  int error_ = 0;
};

}  // namespace quorvel
