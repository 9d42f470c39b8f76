#include "song/byte_reader.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace quorvel {

namespace {

// What a read fetches once a skip has passed over more than a buffer: a whole
// buffer would mostly hold bytes the next skip passes over.
constexpr size_t SPARSE_READ = size_t{4} << 10;

// Pieces handed to one read call; the system takes at most IOV_MAX.
constexpr size_t PIECES_PER_READ = std::min<size_t>(IOV_MAX, 1024);

}  // namespace

ByteReader::ByteReader(const uint8_t* bytes, size_t size) : data_(bytes), end_(size) {}

ByteReader::ByteReader(int fd, size_t fileSize, size_t chunk)
    : data_(nullptr),
      end_(0),
      fd_(fd),
      unread_(fileSize),
      // Left unset: every byte handed out is read into it first.
      buffer_(new uint8_t[std::min(chunk, fileSize + 1)]),
      bufferSize_(std::min(chunk, fileSize + 1)) {
  data_ = buffer_.get();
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
  sparse_ = n >= bufferSize_;
  return true;
}

const uint8_t* ByteReader::takeCells(size_t cellBytes, size_t most, size_t& got) {
  if (end_ - pos_ < cellBytes && !fill(cellBytes)) return nullptr;
  got = std::min(most, (end_ - pos_) / cellBytes);
  const uint8_t* at = data_ + pos_;
  pos_ += got * cellBytes;
  return at;
}

size_t ByteReader::takeInto(const iovec* pieces, size_t count) {
  size_t filled = 0;
  size_t i = 0;     // the piece being filled
  size_t into = 0;  // bytes of it filled
  // Moves past n bytes filled and any empty pieces after them.
  const auto advance = [&](size_t n) {
    filled += n;
    into += n;
    while (i < count && into >= pieces[i].iov_len) {
      into -= pieces[i].iov_len;
      ++i;
    }
  };
  advance(0);  // past empty pieces
  while (i < count && end_ > pos_) {
    const size_t n = std::min(end_ - pos_, pieces[i].iov_len - into);
    std::memcpy(static_cast<uint8_t*>(pieces[i].iov_base) + into, data_ + pos_, n);
    pos_ += n;
    advance(n);
  }
  while (i < count && unread_ > 0) {
    iovec batch[PIECES_PER_READ];
    size_t k = 0, asked = 0;
    for (size_t j = i; j < count && k < PIECES_PER_READ && asked < unread_; ++j, ++k) {
      const size_t skip = j == i ? into : 0;
      batch[k].iov_base = static_cast<uint8_t*>(pieces[j].iov_base) + skip;
      batch[k].iov_len = std::min(pieces[j].iov_len - skip, unread_ - asked);
      asked += batch[k].iov_len;
    }
    ssize_t got = ::preadv(fd_, batch, static_cast<int>(k), offset_);
    // Kernels before 2.6.30 have no preadv: a piece at a time there.
    if (got < 0 && errno == ENOSYS)
      got = ::pread(fd_, batch[0].iov_base, batch[0].iov_len, offset_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) {
      unread_ = 0;  // the file ended before its size said: it is short
      break;
    }
    unread_ -= static_cast<size_t>(got);
    offset_ += got;
    advance(static_cast<size_t>(got));
  }
  return filled;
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
  if (bufferSize_ < n) {
    const size_t size = std::max(n, bufferSize_ * 2);
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[size]);
    std::memcpy(bigger.get(), buffer_.get() + pos_, have);
    buffer_ = std::move(bigger);
    bufferSize_ = size;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + pos_, have);
  }
  pos_ = 0;
  end_ = have;
  data_ = buffer_.get();
  while (end_ < n && unread_ > 0) {
    const size_t room = bufferSize_ - end_;
    const size_t want =
        std::min(sparse_ ? std::min(room, std::max(n - end_, SPARSE_READ)) : room, unread_);
    const ssize_t got = ::pread(fd_, buffer_.get() + end_, want, offset_);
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
