#include "song/byte_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {

// What a read fetches once a skip has passed over more than a buffer: a whole
// buffer would mostly hold bytes the next skip passes over.
constexpr size_t SPARSE_READ = size_t{4} << 10;

}  // namespace

ByteReader::ByteReader(const uint8_t* bytes, size_t size) : data_(bytes), end_(size) {}

ByteReader::ByteReader(int fd, size_t fileSize, size_t chunk)
    : data_(nullptr), end_(0), fd_(fd), unread_(fileSize), buffer_(std::min(chunk, fileSize + 1)) {
  data_ = buffer_.data();
}

const uint8_t* ByteReader::take(size_t n) {
  if (end_ - pos_ < n && !fill(n)) return nullptr;
  const uint8_t* at = data_ + pos_;
  pos_ += n;
  return at;
}

bool ByteReader::skip(size_t n) {
  const size_t have = end_ - pos_;
  if (n <= have) {
    pos_ += n;
    return true;
  }
  n -= have;
  pos_ = end_ = 0;
  if (n > unread_) {
    unread_ = 0;
    return false;
  }
  offset_ += static_cast<off_t>(n);
  unread_ -= n;
  sparse_ = n >= buffer_.size();
  return true;
}

const uint8_t* ByteReader::takeCells(size_t cellBytes, size_t most, size_t& got) {
  if (end_ - pos_ < cellBytes && !fill(cellBytes)) return nullptr;
  got = std::min(most, (end_ - pos_) / cellBytes);
  const uint8_t* at = data_ + pos_;
  pos_ += got * cellBytes;
  return at;
}

bool ByteReader::takeLine(std::string_view& line) {
  size_t searched = pos_;
  for (;;) {
    // Bytes in memory may be no bytes at all, at no address.
    const void* lf =
        end_ > searched ? std::memchr(data_ + searched, '\n', end_ - searched) : nullptr;
    if (lf) {
      const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data_);
      line = std::string_view(reinterpret_cast<const char*>(data_ + pos_), at - pos_);
      pos_ = at + 1;
      return true;
    }
    const size_t have = end_ - pos_;
    if (!fill(have + 1)) return false;
    searched = pos_ + have;
  }
}

// Makes at least n bytes available from pos_ on, moving what is left to the
// buffer's start. Bytes in memory have nothing more to give.
bool ByteReader::fill(size_t n) {
  if (unread_ == 0) return end_ - pos_ >= n;
  const size_t have = end_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, have);
  pos_ = 0;
  end_ = have;
  if (buffer_.size() < n) buffer_.resize(std::max(n, buffer_.size() * 2));
  data_ = buffer_.data();
  while (end_ < n && unread_ > 0) {
    const size_t room = buffer_.size() - end_;
    const size_t want =
        std::min(sparse_ ? std::min(room, std::max(n - end_, SPARSE_READ)) : room, unread_);
    const ssize_t got = ::pread(fd_, buffer_.data() + end_, want, offset_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) {
      unread_ = 0;  // the file ended before its size said: it is short
      return false;
    }
    end_ += static_cast<size_t>(got);
    unread_ -= static_cast<size_t>(got);
    offset_ += got;
  }
  return end_ >= n;
}

}  // namespace quorvel
