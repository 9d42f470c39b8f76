#include "tools/plixtowav/sound_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "song/atomic_file.h"

namespace quorvel {

SNDFILE* SoundOutput::open(SF_INFO& info) {
  io_.get_filelen = length;
  io_.seek = seek;
  io_.read = read;
  io_.write = write;
  io_.tell = tell;
  return sf_open_virtual(&io_, SFM_WRITE, &info, this);
}

sf_count_t SoundOutput::length(void* self) {
  SoundOutput& out = *static_cast<SoundOutput*>(self);
  if (out.stream_) return out.end_;
  struct stat st;
  return ::fstat(out.fd_, &st) == 0 ? static_cast<sf_count_t>(st.st_size) : -1;
}

sf_count_t SoundOutput::seek(sf_count_t offset, int whence, void* self) {
  SoundOutput& out = *static_cast<SoundOutput*>(self);
  if (!out.stream_) {
    const off_t at = ::lseek(out.fd_, static_cast<off_t>(offset), whence);
    if (at >= 0) out.position_ = at;
    return at;
  }
  const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out.position_ : out.end_;
  if (offset < -from) return -1;
  out.position_ = from + offset;
  return out.position_;
}

sf_count_t SoundOutput::read(void* bytes, sf_count_t count, void* self) {
  SoundOutput& out = *static_cast<SoundOutput*>(self);
  if (out.stream_ || count <= 0) return 0;
  const ssize_t got = ::read(out.fd_, bytes, static_cast<size_t>(count));
  if (got <= 0) return 0;
  out.position_ += got;
  return got;
}

sf_count_t SoundOutput::write(const void* bytes, sf_count_t count, void* self) {
  SoundOutput& out = *static_cast<SoundOutput*>(self);
  if (out.error_ != 0 || count <= 0) return 0;
  if (out.stream_) return out.writeStream(static_cast<const char*>(bytes), count);
  int error = 0;
  if (!writeAll(out.fd_, static_cast<const uint8_t*>(bytes), static_cast<size_t>(count), error)) {
    out.error_ = error;
    return 0;
  }
  out.position_ += count;
  return count;
}

sf_count_t SoundOutput::writeStream(const char* bytes, sf_count_t count) {
  // Bytes before the end were sent already: taken as written, and dropped.
  // A position past the end would leave a hole no stream can have.
  if (position_ > end_) {
    error_ = ESPIPE;
    return 0;
  }
  const sf_count_t sent = std::min(count, end_ - position_);
  position_ += sent;
  int error = 0;
  const auto* rest = reinterpret_cast<const uint8_t*>(bytes + sent);
  if (!writeAll(fd_, rest, static_cast<size_t>(count - sent), error)) {
    error_ = error;
    return sent;
  }
  position_ += count - sent;
  end_ = position_;
  return count;
}

sf_count_t SoundOutput::tell(void* self) { return static_cast<SoundOutput*>(self)->position_; }

}  // namespace quorvel
