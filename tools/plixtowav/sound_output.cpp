#include "tools/plixtowav/sound_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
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
  // A page begun stays where it was begun.
  if (!out.flush()) return -1;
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
  if (out.rewriteOgg_) return out.writeOggPages(static_cast<const char*>(bytes), count);
  return out.writeOut(static_cast<const char*>(bytes), count);
}

sf_count_t SoundOutput::writeOut(const char* bytes, sf_count_t count) {
  if (stream_) return writeStream(bytes, count);
  int error = 0;
  if (!writeAll(fd_, reinterpret_cast<const uint8_t*>(bytes), static_cast<size_t>(count), error)) {
    error_ = error;
    return 0;
  }
  position_ += count;
  return count;
}

namespace {

constexpr size_t OGG_HEADER_BYTES = 27;  // before the segment table
constexpr size_t OGG_SERIAL_AT = 14;
constexpr size_t OGG_CHECKSUM_AT = 22;
constexpr size_t OGG_SEGMENTS_AT = 26;

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, most
// significant bit first, no reflection, starting at 0, nothing xored out.
uint32_t oggChecksum(const uint8_t* bytes, size_t size) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFF];
  return crc;
}

void putLittleEndian32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The bytes of the page at the start of `page` once it is whole: its header,
// segment table and body; 0 while more is to come.
size_t wholePageBytes(const std::vector<uint8_t>& page) {
  if (page.size() < OGG_HEADER_BYTES) return 0;
  const size_t segments = page[OGG_SEGMENTS_AT];
  if (page.size() < OGG_HEADER_BYTES + segments) return 0;
  size_t size = OGG_HEADER_BYTES + segments;
  for (size_t i = 0; i < segments; ++i) size += page[OGG_HEADER_BYTES + i];
  return page.size() >= size ? size : 0;
}

}  // namespace

// libsndfile writes each page as its header and then its body, in order and
// never back over one: whatever else comes (a write not starting "OggS"),
// passes out untouched rather than being held or changed.
sf_count_t SoundOutput::writeOggPages(const char* bytes, sf_count_t count) {
  const auto* in = reinterpret_cast<const uint8_t*>(bytes);
  if (page_.empty() && (count < 4 || std::memcmp(bytes, "OggS", 4) != 0))
    return writeOut(bytes, count);
  page_.insert(page_.end(), in, in + count);
  for (size_t size = wholePageBytes(page_); size > 0; size = wholePageBytes(page_)) {
    if (std::memcmp(page_.data(), "OggS", 4) == 0) {
      putLittleEndian32(page_.data() + OGG_SERIAL_AT, oggSerial_);
      putLittleEndian32(page_.data() + OGG_CHECKSUM_AT, 0);
      putLittleEndian32(page_.data() + OGG_CHECKSUM_AT, oggChecksum(page_.data(), size));
    }
    const auto* page = reinterpret_cast<const char*>(page_.data());
    if (writeOut(page, static_cast<sf_count_t>(size)) != static_cast<sf_count_t>(size)) return 0;
    page_.erase(page_.begin(), page_.begin() + static_cast<std::ptrdiff_t>(size));
    if (page_.size() >= 4 && std::memcmp(page_.data(), "OggS", 4) != 0 && !flush()) return 0;
  }
  return count;
}

bool SoundOutput::flush() {
  if (page_.empty()) return error_ == 0;
  const std::vector<uint8_t> rest = std::move(page_);
  page_.clear();
  const auto size = static_cast<sf_count_t>(rest.size());
  return writeOut(reinterpret_cast<const char*>(rest.data()), size) == size;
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

sf_count_t SoundOutput::tell(void* self) {
  const SoundOutput& out = *static_cast<SoundOutput*>(self);
  return out.position_ + static_cast<sf_count_t>(out.page_.size());
}

}  // namespace quorvel
