#include "tools/plixtowav/sound_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "tools/plixtowav/pending_file.h"
#include "tools/plixtowav/sound_output.h"

namespace quorvel {

namespace {

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Into a device or a pipe, which cannot seek back: the header first, with
// the sizes of `frames` frames, then the frames as little-endian 16-bit.
std::string streamWav(int fd, SongRenderer& renderer, int64_t frames,
                      const std::function<void(int64_t)>& progress) {
  const std::vector<uint8_t> header = wavHeader(frames);
  int error = 0;
  if (!writeAll(fd, header.data(), header.size(), error))
    return std::string("write: ") + std::strerror(error);
  std::vector<int16_t> chunk(2 * static_cast<size_t>(CHUNK_FRAMES));
  std::vector<uint8_t> bytes(chunk.size() * 2);
  for (;;) {
    const int32_t got = renderer.render(chunk.data(), CHUNK_FRAMES);
    if (got == 0) break;
    const size_t values = 2 * static_cast<size_t>(got);
    for (size_t i = 0; i < values; ++i) {
      const uint16_t v = static_cast<uint16_t>(chunk[i]);
      bytes[2 * i] = static_cast<uint8_t>(v);
      bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (!writeAll(fd, bytes.data(), 2 * values, error))
      return std::string("write: ") + std::strerror(error);
    if (progress) progress(renderer.framesDone());
  }
  return {};
}

// The render fed to an open libsndfile handle until the renderer is done.
std::string encodeFrames(SNDFILE* file, SongRenderer& renderer, const OutputEncoding& encoding,
                         const std::function<void(int64_t)>& progress) {
  std::string failure;
  FrameWriter writer(file, encoding);
  std::vector<int16_t> chunk(2 * static_cast<size_t>(CHUNK_FRAMES));
  for (bool ok = writer.start(failure); ok;) {
    const int32_t frames = renderer.render(chunk.data(), CHUNK_FRAMES);
    if (frames == 0) {
      writer.finish(failure);
      break;
    }
    if (!writer.write(chunk.data(), frames, failure)) break;
    if (progress) progress(renderer.framesDone());
  }
  return failure;
}

std::string writeFailure(int error) { return std::string("write: ") + std::strerror(error); }

// Through libsndfile's encoder for the format, into `fd`. A failed write is
// named by the system's own words, whatever the encoder made of it.
std::string encodeToDescriptor(int fd, bool stream, SongRenderer& renderer,
                               const OutputEncoding& encoding,
                               const std::function<void(int64_t)>& progress) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = encoding.sampleRate;
  info.channels = 2;
  info.format = encoding.sndfileFormat;
  SoundOutput output(fd, stream);
  if ((encoding.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
    output.setOggSerial(encoding.streamSerial);
  SNDFILE* file = output.open(info);
  if (!file) {
    return output.error() != 0 ? writeFailure(output.error())
                               : std::string("open: ") + sf_strerror(nullptr);
  }
  std::string failure;
  try {
    failure = encodeFrames(file, renderer, encoding, progress);
  } catch (const std::bad_alloc&) {
    failure = "not enough memory";
  }
  const int closed = sf_close(file);
  output.flush();
  if (output.error() != 0) return writeFailure(output.error());
  if (failure.empty() && closed != 0) failure = std::string("close: ") + sf_error_number(closed);
  // Synced here, while the guard still holds: the wait for the disk is the
  // long part, and the later sync before the rename then finds nothing left.
  if (failure.empty() && !stream && ::fsync(fd) != 0)
    failure = std::string("sync: ") + std::strerror(errno);
  return failure;
}

// A file no name leads to, removed by the system however the program ends:
// in $TMPDIR, else /tmp. -1 with errno set when none can be made.
int unnamedTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  // A file system without unnamed files: a named one, its name removed at once.
  std::string name = dir + "/.plixtowav.XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

std::string copyToStream(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0) return std::string("seek: ") + std::strerror(errno);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("read: ") + std::strerror(errno);
    if (got == 0) return {};
    int error = 0;
    if (!writeAll(to, buffer.data(), static_cast<size_t>(got), error)) return writeFailure(error);
  }
}

// An MP3's delay and length tag goes into its first frame once the encoder
// is done. A stream cannot be sought back to it, and without it a decoder
// plays the encoder's delay and padding as silence: the whole MP3 is made in
// an unnamed temporary file and then copied to the stream.
std::string encodeThroughTemporary(int fd, SongRenderer& renderer, const OutputEncoding& encoding,
                                   const std::function<void(int64_t)>& progress) {
  const int temporary = unnamedTemporaryFile();
  if (temporary < 0) return std::string("temporary file: ") + std::strerror(errno);
  std::string failure = encodeToDescriptor(temporary, false, renderer, encoding, progress);
  if (failure.empty()) failure = copyToStream(temporary, fd);
  ::close(temporary);
  return failure;
}

// An open encoder for one stem.
struct StemFile {
  std::unique_ptr<SoundOutput> output;
  SNDFILE* file = nullptr;
  std::unique_ptr<FrameWriter> writer;
};

std::string openStem(int fd, const OutputEncoding& encoding, StemFile& stem) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = encoding.sampleRate;
  info.channels = 2;
  info.format = encoding.sndfileFormat;
  stem.output = std::make_unique<SoundOutput>(fd, false);
  if ((encoding.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
    stem.output->setOggSerial(encoding.streamSerial);
  stem.file = stem.output->open(info);
  if (!stem.file) {
    return stem.output->error() != 0 ? writeFailure(stem.output->error())
                                     : std::string("open: ") + sf_strerror(nullptr);
  }
  stem.writer = std::make_unique<FrameWriter>(stem.file, encoding);
  std::string failure;
  stem.writer->start(failure);
  return failure;
}

// Closes the stem's encoder; the first failure found.
std::string closeStem(int fd, StemFile& stem, std::string failure) {
  if (!stem.file) return failure;
  stem.writer.reset();
  const int closed = sf_close(stem.file);
  stem.file = nullptr;
  stem.output->flush();
  if (stem.output->error() != 0) return writeFailure(stem.output->error());
  if (failure.empty() && closed != 0) failure = std::string("close: ") + sf_error_number(closed);
  if (failure.empty() && ::fsync(fd) != 0) failure = std::string("sync: ") + std::strerror(errno);
  return failure;
}

// The render fed to every stem's encoder, into the descriptors `fds`.
std::string encodeStems(const std::vector<int>& fds, SongRenderer& renderer,
                        const std::vector<OutputEncoding>& encodings,
                        const std::function<void(int64_t)>& progress) {
  const size_t count = fds.size();
  std::vector<StemFile> stems(count);
  std::string failure;
  for (size_t c = 0; c < count && failure.empty(); ++c)
    failure = openStem(fds[c], encodings[c], stems[c]);
  std::vector<std::vector<int16_t>> chunks(count);
  std::vector<int16_t*> buffers(count);
  for (size_t c = 0; c < count && failure.empty(); ++c) {
    chunks[c].resize(2 * static_cast<size_t>(CHUNK_FRAMES));
    buffers[c] = chunks[c].data();
  }
  while (failure.empty()) {
    const int32_t frames = renderer.renderStems(buffers.data(), CHUNK_FRAMES);
    for (size_t c = 0; c < count && failure.empty(); ++c) {
      if (frames == 0) {
        stems[c].writer->finish(failure);
      } else {
        stems[c].writer->write(buffers[c], frames, failure);
      }
    }
    if (frames == 0) break;
    if (progress) progress(renderer.framesDone());
  }
  for (size_t c = 0; c < count; ++c) failure = closeStem(fds[c], stems[c], failure);
  return failure;
}

}  // namespace

bool writeStemFiles(std::vector<OutputTarget>& targets, SongRenderer& renderer,
                    const std::vector<OutputEncoding>& encodings, std::string& reason,
                    const std::function<void(int64_t)>& progress) {
  std::vector<int> fds(targets.size(), -1);
  // Each target's write holds the next one's, the innermost renders into
  // them all: every file is renamed into place only after the render ended
  // well, and none when it failed.
  std::function<std::string(size_t)> open = [&](size_t k) -> std::string {
    if (k == targets.size()) {
      try {
        return encodeStems(fds, renderer, encodings, progress);
      } catch (const std::bad_alloc&) {
        return "not enough memory";
      }
    }
    const AtomicWriteResult result = writeOutput(targets[k], [&](int fd, const std::string&) {
      fds[k] = fd;
      return open(k + 1);
    });
    return result.ok ? std::string() : result.reason;
  };
  reason = open(0);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason.empty();
}

std::vector<uint8_t> wavHeader(int64_t frames) {
  const uint32_t dataBytes = static_cast<uint32_t>(frames * WAV_FRAME_BYTES);
  std::vector<uint8_t> h;
  for (char c : std::string("RIFF")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, 16, 4);                             // fmt chunk size
  putLittleEndian(h, 1, 2);                              // PCM
  putLittleEndian(h, 2, 2);                              // channels
  putLittleEndian(h, RENDER_RATE, 4);                    // frames per second
  putLittleEndian(h, RENDER_RATE * WAV_FRAME_BYTES, 4);  // bytes per second
  putLittleEndian(h, WAV_FRAME_BYTES, 2);                // bytes per frame
  putLittleEndian(h, 16, 2);                             // bits per value
  for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
  putLittleEndian(h, dataBytes, 4);
  return h;
}

bool writeWavFile(OutputTarget& target, SongRenderer& renderer, int64_t streamFrames,
                  std::string& reason, const std::function<void(int64_t)>& progress,
                  const OutputEncoding& encoding) {
  const AtomicWriteResult result = writeOutput(target, [&](int fd, const std::string& temporary) {
    // The other formats are written as a stream by their encoders anyway;
    // only a WAV's header needs its sizes before the sound.
    const bool stream = temporary.empty();
    if (stream && encoding.format == OutputFormat::Wav) {
      try {
        return streamWav(fd, renderer, streamFrames, progress);
      } catch (const std::bad_alloc&) {
        return std::string("not enough memory");
      }
    }
    if (stream && encoding.format == OutputFormat::Mp3)
      return encodeThroughTemporary(fd, renderer, encoding, progress);
    return encodeToDescriptor(fd, stream, renderer, encoding, progress);
  });
  reason = result.reason;
  // The library's texts end in a full stop; the caller adds its own.
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  return result.ok;
}

bool writeWavFile(const std::string& path, SongRenderer& renderer, std::string& reason,
                  const std::function<void(int64_t)>& progress, const OutputEncoding& encoding) {
  std::optional<PendingFileGuard> guard;
  OutputTarget target = prepareGuardedOutput(path, guard);
  if (!target.ready()) {
    reason = target.reason();
    return false;
  }
  return writeWavFile(target, renderer, renderer.maxFrames(), reason, progress, encoding);
}

}  // namespace quorvel
