#include "audio/sample_loader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "song/regular_file.h"

namespace quorvel {

namespace {

constexpr int NOT_DECODED = 1;
constexpr const char* OUT_OF_MEMORY_TEXT = "Out of memory";

int outOfMemory() {
  SDL_SetError("%s", OUT_OF_MEMORY_TEXT);
  return SAMPLE_OUT_OF_MEMORY;
}

// Bytes of one value: SDL keeps the bit size in the format's low byte.
uint64_t valueBytes(Uint16 format) { return std::max<uint64_t>((format & 0xFF) / 8, 1); }

int tooLong() {
  SDL_SetError("Sample longer than %u minutes.", static_cast<unsigned>(MAX_SAMPLE_SECONDS / 60));
  return -1;
}

// Bytes the converted form of `frames` frames at `freq` takes in the device
// format; refused from the header alone when above MAX_SAMPLE_BYTES.
bool fitsTheLimit(uint64_t frames, int freq, const SDL_AudioSpec& deviceSpec) {
  if (freq <= 0) return frames == 0;
  const uint64_t deviceFrameBytes =
      valueBytes(deviceSpec.format) * std::max<uint64_t>(deviceSpec.channels, 1);
  const long double converted = static_cast<long double>(frames) * std::max(deviceSpec.freq, 1) /
                                freq * static_cast<long double>(deviceFrameBytes);
  return converted <= static_cast<long double>(MAX_SAMPLE_BYTES);
}

// Whether `byteCount` bytes of PCM in the given format can be converted to
// the device format within the working memory allowed: 0 when they can (and
// `cvt` is set up), else the result loadSample gives: -2 no conversion, -3
// more than SDL can count, -1 too long. Asked from a header before the data
// is read, and again of the data read.
int conversionRefusal(SDL_AudioCVT& cvt, Uint16 format, Uint8 channels, int freq,
                      uint64_t byteCount, const SDL_AudioSpec& deviceSpec) {
  std::memset(&cvt, 0, sizeof cvt);
  if (SDL_BuildAudioCVT(&cvt, format, channels, freq, deviceSpec.format, deviceSpec.channels,
                        deviceSpec.freq) < 0) {
    return -2;
  }
  // SDL counts the bytes in an int; a file too large for that cannot be converted.
  if (cvt.len_mult <= 0 || byteCount > static_cast<uint64_t>(INT_MAX / cvt.len_mult)) return -3;
  if (byteCount * static_cast<uint64_t>(cvt.len_mult) > MAX_CONVERSION_BYTES) return tooLong();
  return 0;
}

// Converts `byteCount` bytes of PCM in the given format into `sample`, in the
// device format. `fill` writes the bytes into the working buffer it is
// given (false: they could not be had). Returns 0, -1 (too long), -2, -3 or
// -4 like loadSample, or NOT_DECODED when `fill` failed. The working buffer
// is `scratch`'s when one is given, kept for the next call.
int convertInto(Sample& sample, Uint16 format, Uint8 channels, int freq, Uint32 byteCount,
                const SDL_AudioSpec& deviceSpec, const std::function<bool(Uint8*)>& fill,
                LoadScratch* scratch) {
  const uint64_t frameBytes = valueBytes(format) * std::max<uint64_t>(channels, 1);
  if (!fitsTheLimit(byteCount / frameBytes, freq, deviceSpec)) return tooLong();
  SDL_AudioCVT cvt;
  const int refused = conversionRefusal(cvt, format, channels, freq, byteCount, deviceSpec);
  if (refused != 0) return refused;
  size_t workSize = static_cast<size_t>(byteCount) * static_cast<size_t>(cvt.len_mult);
  std::unique_ptr<Uint8[]> own;
  Uint8* work = nullptr;
  if (scratch && scratch->size >= workSize && scratch->bytes) {
    work = scratch->bytes.get();
  } else {
    own.reset(new (std::nothrow) Uint8[workSize > 0 ? workSize : 1]);
    if (!own) return outOfMemory();
    work = own.get();
  }
  if (byteCount > 0 && !fill(work)) return NOT_DECODED;
  cvt.buf = work;
  cvt.len = static_cast<int>(byteCount);
  if (SDL_ConvertAudio(&cvt) != 0) return -3;
  if (cvt.len_cvt < 0 || static_cast<size_t>(cvt.len_cvt) > workSize) return -3;
  size_t stored = static_cast<size_t>(cvt.len_cvt);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[stored > 0 ? stored : 1]);
  if (!data) return outOfMemory();
  if (stored > 0) std::memcpy(data.get(), work, stored);
  sample.data = std::move(data);
  sample.length = static_cast<uint32_t>(stored);
  // A working buffer of a size worth keeping stays for the next sample.
  if (scratch && own && workSize <= LoadScratch::KEPT_BYTES) {
    scratch->bytes = std::move(own);
    scratch->size = workSize;
  }
  return 0;
}

int convertInto(Sample& sample, Uint16 format, Uint8 channels, int freq, const Uint8* bytes,
                Uint32 byteCount, const SDL_AudioSpec& deviceSpec) {
  return convertInto(
      sample, format, channels, freq, byteCount, deviceSpec,
      [&](Uint8* work) {
        std::memcpy(work, bytes, byteCount);
        return true;
      },
      nullptr);
}

// The bytes of one WAV file as both decoders read them.
class WavInput {
 public:
  virtual ~WavInput() = default;
  // A stream from the first byte, closed by whoever reads it; none on failure.
  virtual SDL_RWops* stream() = 0;
  virtual SNDFILE* openSndfile(SF_INFO* info) = 0;
  virtual uint64_t size() = 0;
  // Reads n bytes at `offset`; false when they are not all there.
  virtual bool readAt(uint64_t offset, uint8_t* out, size_t n) = 0;
};

// An open regular file.
class FileInput : public WavInput {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override { ::close(fd_); }
  SDL_RWops* stream() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return nullptr;
    const int copy = ::dup(fd_);
    if (copy < 0) return nullptr;
    FILE* file = ::fdopen(copy, "rb");
    if (!file) {
      ::close(copy);
      return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, 1);
    if (!rw) std::fclose(file);
    return rw;
  }
  SNDFILE* openSndfile(SF_INFO* info) override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return nullptr;
    return sf_open_fd(fd_, SFM_READ, info, SF_FALSE);
  }
  uint64_t size() override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  bool readAt(uint64_t offset, uint8_t* out, size_t n) override {
    return ::pread(fd_, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }

 private:
  int fd_;
};

// Bytes in memory, read in place.
class MemoryInput : public WavInput {
 public:
  MemoryInput(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  SDL_RWops* stream() override {
    if (size_ > static_cast<size_t>(INT_MAX)) return nullptr;
    return SDL_RWFromConstMem(bytes_, static_cast<int>(size_));
  }
  uint64_t size() override { return size_; }
  bool readAt(uint64_t offset, uint8_t* out, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    std::memcpy(out, bytes_ + offset, n);
    return true;
  }
  SNDFILE* openSndfile(SF_INFO* info) override {
    position_ = 0;
    static SF_VIRTUAL_IO io = {&length, &seek, &read, &write, &tell};
    return sf_open_virtual(&io, SFM_READ, info, this);
  }

 private:
  static sf_count_t length(void* self) {
    return static_cast<sf_count_t>(static_cast<MemoryInput*>(self)->size_);
  }
  static sf_count_t seek(sf_count_t offset, int whence, void* self) {
    MemoryInput& in = *static_cast<MemoryInput*>(self);
    const sf_count_t base = whence == SEEK_CUR   ? in.position_
                            : whence == SEEK_END ? length(self)
                                                 : 0;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    in.position_ = target;
    return target;
  }
  static sf_count_t read(void* out, sf_count_t count, void* self) {
    MemoryInput& in = *static_cast<MemoryInput*>(self);
    const sf_count_t size = length(self);
    if (count <= 0 || in.position_ >= size) return 0;
    const sf_count_t n = std::min(count, size - in.position_);
    std::memcpy(out, in.bytes_ + in.position_, static_cast<size_t>(n));
    in.position_ += n;
    return n;
  }
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* self) { return static_cast<MemoryInput*>(self)->position_; }

  const uint8_t* bytes_;
  size_t size_;
  sf_count_t position_ = 0;
};

// The WAV encodings SDL's loader refuses (24- and 32-bit integer, floating
// point, ...), decoded by libsndfile to 16-bit and then converted by SDL as
// usual. NOT_DECODED when libsndfile cannot read the file as WAV either.
int loadWithSndfile(Sample& sample, WavInput& input, const SDL_AudioSpec& deviceSpec) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = input.openSndfile(&info);
  if (!file) return NOT_DECODED;
  int major = info.format & SF_FORMAT_TYPEMASK;
  bool isWav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
  if (!isWav || info.channels < 1 || info.channels > 255 || info.samplerate <= 0 ||
      info.frames < 0) {
    sf_close(file);
    return NOT_DECODED;
  }
  const int64_t frameBytes = static_cast<int64_t>(info.channels) * 2;
  if (info.frames > static_cast<int64_t>(INT_MAX) / frameBytes) {
    sf_close(file);
    return -3;
  }
  if (!fitsTheLimit(static_cast<uint64_t>(info.frames), info.samplerate, deviceSpec) ||
      static_cast<uint64_t>(info.frames * frameBytes) > MAX_CONVERSION_BYTES) {
    sf_close(file);
    return tooLong();
  }
  // What the conversion of all of it would refuse is refused before reading.
  SDL_AudioCVT cvt;
  const int refused =
      conversionRefusal(cvt, AUDIO_S16SYS, static_cast<Uint8>(info.channels), info.samplerate,
                        static_cast<uint64_t>(info.frames * frameBytes), deviceSpec);
  if (refused != 0) {
    sf_close(file);
    return refused;
  }
  // Read as floats (+-1.0 full scale for every encoding) and round to 16 bits
  // ourselves: libsndfile's own float-to-short path either truncates to zero
  // or normalises to the file's peak, and neither keeps the level.
  constexpr sf_count_t CHUNK_FRAMES = 4096;
  std::vector<short> pcm;
  std::vector<float> chunk;
  try {
    pcm.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    chunk.resize(static_cast<size_t>(CHUNK_FRAMES * info.channels));
  } catch (const std::bad_alloc&) {
    sf_close(file);
    return outOfMemory();
  }
  sf_count_t got = 0;
  while (got < info.frames) {
    sf_count_t want = std::min(CHUNK_FRAMES, info.frames - got);
    sf_count_t n = sf_readf_float(file, chunk.data(), want);
    if (n <= 0) break;
    size_t values = static_cast<size_t>(n * info.channels);
    short* out = pcm.data() + static_cast<size_t>(got * info.channels);
    for (size_t i = 0; i < values; ++i) {
      float v = std::clamp(chunk[i] * 32768.0f, -32768.0f, 32767.0f);
      out[i] = static_cast<short>(std::lrint(v));
    }
    got += n;
  }
  sf_close(file);
  return convertInto(sample, AUDIO_S16SYS, static_cast<Uint8>(info.channels), info.samplerate,
                     reinterpret_cast<const Uint8*>(pcm.data()),
                     static_cast<Uint32>(got * frameBytes), deviceSpec);
}

// Where the first chunk of a WAVE file starts: after the RIFF header, or
// after a bare "WAVE" (SDL takes those too); 0 for any other file.
uint64_t firstChunk(WavInput& input) {
  uint8_t head[12];
  if (input.readAt(0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
      std::memcmp(head + 8, "WAVE", 4) == 0)
    return 12;
  if (input.readAt(0, head, 4) && std::memcmp(head, "WAVE", 4) == 0) return 4;
  return 0;
}

// Whether every chunk of a RIFF WAVE file claims no more bytes than the file
// holds. SDL's loader allocates what a chunk claims before reading it, so a
// few hundred bytes claiming four gigabytes would ask for them; such a file
// (a cut recording, or a made-up one) is read by libsndfile alone, which
// goes by what is there.
// SDL also takes a file that starts at "WAVE" with no RIFF header, so its
// chunks are walked the same way.
bool chunksFitTheFile(WavInput& input) {
  const uint64_t size = input.size();
  uint64_t at = firstChunk(input);
  if (at == 0) return true;  // not a WAVE file: SDL refuses it without allocating
  while (at + 8 <= size) {
    uint8_t chunk[8];
    if (!input.readAt(at, chunk, sizeof chunk)) return false;
    const uint64_t length = static_cast<uint64_t>(chunk[4]) | static_cast<uint64_t>(chunk[5]) << 8 |
                            static_cast<uint64_t>(chunk[6]) << 16 |
                            static_cast<uint64_t>(chunk[7]) << 24;
    if (length > size - at - 8) return false;
    at += 8 + length + (length & 1);
  }
  return true;
}

// What a RIFF WAVE file's header promises, from its fmt and data chunks.
struct HeaderSound {
  uint64_t frames = 0;
  uint64_t dataBytes = 0;  // what the data chunk holds
  int rate = 0;
  uint32_t channels = 0;
  uint32_t tag = 0;   // the coding: 1 PCM, 3 float, 6 A-law, ...
  uint32_t bits = 0;  // of one value as stored
};

// The frames a RIFF WAVE file's header promises, their rate and coding;
// false when the header does not say (no such chunks, or a coding whose
// frames the header does not give). A long honest file is then refused
// before SDL's loader reads it whole.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one walk over the chunks
bool soundFromHeader(WavInput& input, HeaderSound& sound) {
  const uint64_t size = input.size();
  uint64_t at = firstChunk(input);
  if (at == 0) return false;
  auto u16 = [](const uint8_t* b) { return static_cast<uint32_t>(b[0] | b[1] << 8); };
  auto u32 = [&](const uint8_t* b) { return u16(b) | u16(b + 2) << 16; };
  uint8_t fmt[22] = {};
  bool haveFormat = false;
  while (at + 8 <= size) {
    uint8_t chunk[8];
    if (!input.readAt(at, chunk, sizeof chunk)) return false;
    const uint64_t length = u32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
      haveFormat = input.readAt(at + 8, fmt, length >= 22 ? 22 : 16);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      const uint32_t tag = u16(fmt);
      const uint32_t blockAlign = u16(fmt + 12);
      sound.rate = static_cast<int>(u32(fmt + 4));
      sound.channels = u16(fmt + 2);
      sound.tag = tag;
      sound.bits = u16(fmt + 14);
      sound.dataBytes = length;
      if (blockAlign == 0 || sound.rate <= 0) return false;
      const uint64_t blocks = length / blockAlign;
      // PCM, float, A-law, mu-law and the extensible form hold one frame a
      // block; the ADPCM codings give their frames a block after cbSize.
      if (tag == 1 || tag == 3 || tag == 6 || tag == 7 || tag == 0xFFFE)
        sound.frames = blocks;
      else if ((tag == 2 || tag == 0x11) && u16(fmt + 16) >= 2)
        sound.frames = blocks * u16(fmt + 18);
      else
        return false;
      return true;
    }
    at += 8 + length + (length & 1);
  }
  return false;
}

bool isPcm(const HeaderSound& sound) { return sound.tag == 1 || sound.tag == 0xFFFE; }

// The codings SDL's loader decodes itself: 8- and 16-bit PCM, the two
// ADPCMs, A-law and mu-law. It reads the data of any other (24- and 32-bit
// PCM, floating point) whole before it says that it does not take them.
bool sdlDecodes(const HeaderSound& sound) {
  return (isPcm(sound) && (sound.bits == 8 || sound.bits == 16)) || sound.tag == 2 ||
         sound.tag == 6 || sound.tag == 7 || sound.tag == 0x11;
}

// SDL's loader reads a file's data whole, and decodes it, before anything
// can be converted; the conversion then needs a working buffer a few times
// that size. A header whose data could never be converted (a few gigabytes
// of 8-bit sound at megahertz rates: short once converted, but far too much
// to read and convert) is refused from the header with the result the
// conversion would give, before any of the data is read. Only the codings
// SDL's loader decodes are judged here, as it decodes them: PCM stays as it
// is, the others become 16-bit. libsndfile judges its own from its header
// (loadWithSndfile).
int refusedFromHeader(const HeaderSound& sound, const SDL_AudioSpec& deviceSpec) {
  if (!sdlDecodes(sound) || sound.channels < 1 || sound.channels > 255) return 0;
  const bool eightBit = isPcm(sound) && sound.bits == 8;
  // PCM is read as it is stored, A-law and mu-law become twice their bytes,
  // ADPCM two bytes a value.
  const uint64_t bytes = isPcm(sound)                       ? sound.dataBytes
                         : sound.tag == 6 || sound.tag == 7 ? 2 * sound.dataBytes
                                                            : sound.frames * sound.channels * 2;
  SDL_AudioCVT cvt;
  const int refused =
      conversionRefusal(cvt, eightBit ? AUDIO_U8 : AUDIO_S16LSB, static_cast<Uint8>(sound.channels),
                        sound.rate, bytes, deviceSpec);
  // No conversion for the coding as guessed: SDL's own reading decides.
  return refused == -2 ? 0 : refused;
}

// A RIFF WAVE file of 8- or 16-bit PCM laid out plainly: one fmt chunk of
// the plain PCM form before the first data chunk, whole frames of one or two
// channels, and everything inside the RIFF chunk. SDL's loader would only
// copy such data out of the file; it is read straight into place instead.
// Anything else (the extensible form, a second fmt chunk, a cut frame, ...)
// takes SDL's loader, which has its own ways with those.
struct PlainPcm {
  uint64_t dataAt = 0;  // the first byte of the data chunk's bytes
  uint32_t dataBytes = 0;
  Uint16 format = 0;
  Uint8 channels = 0;
  int rate = 0;
};

bool plainPcm(WavInput& input, PlainPcm& pcm) {
  uint8_t head[12];
  if (!input.readAt(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  auto u16 = [](const uint8_t* b) { return static_cast<uint32_t>(b[0] | b[1] << 8); };
  auto u32 = [&](const uint8_t* b) { return u16(b) | u16(b + 2) << 16; };
  const uint64_t riffEnd = 8 + static_cast<uint64_t>(u32(head + 4));
  const uint64_t size = input.size();
  uint8_t fmt[16];
  bool haveFormat = false;
  uint64_t at = 12;
  while (at + 8 <= size) {
    uint8_t chunk[8];
    if (!input.readAt(at, chunk, sizeof chunk)) return false;
    const uint64_t length = u32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (haveFormat || length != 16 || !input.readAt(at + 8, fmt, sizeof fmt)) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      const uint32_t channels = u16(fmt + 2);
      const uint32_t bits = u16(fmt + 14);
      const uint32_t blockAlign = u16(fmt + 12);
      const uint32_t rate = u32(fmt + 4);
      if (u16(fmt) != 1 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) ||
          blockAlign != channels * bits / 8 || rate == 0 || rate > INT_MAX || length == 0 ||
          length % blockAlign != 0 || at + 8 + length > size || at + 8 + length > riffEnd)
        return false;
      pcm.dataAt = at + 8;
      pcm.dataBytes = static_cast<uint32_t>(length);
      pcm.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
      pcm.channels = static_cast<Uint8>(channels);
      pcm.rate = static_cast<int>(rate);
      return true;
    }
    at += 8 + length + (length & 1);
  }
  return false;
}

// Plain PCM into `sample` with one read: straight into the sample's bytes
// when they already are in the device format, else into the working buffer
// SDL converts in. NOT_DECODED when the bytes could not be read after all.
int loadPlainPcm(Sample& sample, WavInput& input, const PlainPcm& pcm,
                 const SDL_AudioSpec& deviceSpec, LoadScratch* scratch) {
  auto fill = [&](Uint8* out) { return input.readAt(pcm.dataAt, out, pcm.dataBytes); };
  if (pcm.format != deviceSpec.format || pcm.channels != deviceSpec.channels ||
      pcm.rate != deviceSpec.freq)
    return convertInto(sample, pcm.format, pcm.channels, pcm.rate, pcm.dataBytes, deviceSpec, fill,
                       scratch);
  // The refusals the conversion would give, though nothing is converted.
  if (!fitsTheLimit(pcm.dataBytes / (valueBytes(pcm.format) * pcm.channels), pcm.rate, deviceSpec))
    return tooLong();
  SDL_AudioCVT cvt;
  const int refused =
      conversionRefusal(cvt, pcm.format, pcm.channels, pcm.rate, pcm.dataBytes, deviceSpec);
  if (refused != 0) return refused;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[pcm.dataBytes]);
  if (!data) return outOfMemory();
  if (!fill(data.get())) return NOT_DECODED;
  sample.data = std::move(data);
  sample.length = pcm.dataBytes;
  return 0;
}

// The decoders in the order they are tried, each step a refusal of its own.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
int loadFrom(Sample& sample, WavInput& input, const SDL_AudioSpec& deviceSpec,
             LoadScratch* scratch) {
  sample.free();
  if (!chunksFitTheFile(input)) {
    const int result = loadWithSndfile(sample, input, deviceSpec);
    if (result == NOT_DECODED) {
      SDL_SetError("Damaged WAV: a chunk is longer than the file.");
      return -1;
    }
    if (result != 0) sample.free();
    return result;
  }
  HeaderSound header;
  const bool headerSays = soundFromHeader(input, header);
  if (headerSays) {
    if (!fitsTheLimit(header.frames, header.rate, deviceSpec)) return tooLong();
    const int refused = refusedFromHeader(header, deviceSpec);
    if (refused != 0) return refused;
  }
  // A coding SDL's loader would read whole only to refuse goes to libsndfile
  // first, which bounds what it reads by its header; SDL's loader is still
  // asked when libsndfile cannot read the file, for its reason.
  bool sndfileTried = false;
  if (headerSays && !sdlDecodes(header)) {
    const int result = loadWithSndfile(sample, input, deviceSpec);
    if (result != NOT_DECODED) {
      if (result != 0) sample.free();
      return result;
    }
    sndfileTried = true;
  }
  PlainPcm pcm;
  if (headerSays && !sndfileTried && plainPcm(input, pcm)) {
    const int result = loadPlainPcm(sample, input, pcm, deviceSpec, scratch);
    if (result != NOT_DECODED) {
      if (result != 0) sample.free();
      return result;
    }
    sample.free();
  }
  SDL_AudioSpec wavSpec;
  std::memset(&wavSpec, 0, sizeof wavSpec);
  Uint8* wavBytes = nullptr;
  Uint32 wavLength = 0;
  if (!SDL_LoadWAV_RW(input.stream(), 1, &wavSpec, &wavBytes, &wavLength)) {
    std::string sdlError = SDL_GetError();
    // A file SDL could not hold in memory is not tried a second way: the
    // other decoder would need as much.
    if (sdlError == OUT_OF_MEMORY_TEXT) return SAMPLE_OUT_OF_MEMORY;
    int result = sndfileTried ? NOT_DECODED : loadWithSndfile(sample, input, deviceSpec);
    if (result == NOT_DECODED) {
      // The caller shows SDL's reason, not whatever the second attempt left.
      SDL_SetError("%s", sdlError.c_str());
      return -1;
    }
    if (result != 0) sample.free();
    return result;
  }
  int result = convertInto(sample, wavSpec.format, wavSpec.channels, wavSpec.freq, wavBytes,
                           wavLength, deviceSpec);
  SDL_FreeWAV(wavBytes);
  if (result != 0) sample.free();
  return result;
}

}  // namespace

namespace {

// Opens a sample file as loadSample reads it: a descriptor, or -1 with the
// reason in SDL_GetError.
int openSampleFile(const std::string& path) {
  // A song may list an empty path; it names no file, and the working
  // directory is not opened in its place.
  if (path.empty()) {
    SDL_SetError("Couldn't open %s", path.c_str());
    return -1;
  }
  const int fd = openRegularFile(path);
  if (fd == NOT_A_REGULAR_FILE) {
    // A named pipe would block the program until someone writes to it.
    SDL_SetError("Not a regular file: %s", path.c_str());
    return -1;
  }
  if (fd < 0) SDL_SetError("Couldn't open %s", path.c_str());
  return fd < 0 ? -1 : fd;
}

}  // namespace

int loadSample(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec,
               LoadScratch* scratch) {
  sample.free();
  const int fd = openSampleFile(path);
  if (fd < 0) return -1;
  FileInput input(fd);
  return loadFrom(sample, input, deviceSpec, scratch);
}

std::string sampleLoadMessage(int code) {
  return code == -2 || code == -3 ? std::string("Internal audio conversion failed.")
                                  : std::string(SDL_GetError());
}

bool loadSampleList(SampleBank& bank, const SamplePathList& paths, const SDL_AudioSpec& deviceSpec,
                    const SampleListOptions& options) {
  std::unordered_map<std::string_view, int32_t> byText;
  std::map<std::pair<dev_t, ino_t>, int32_t> byFile;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string_view text = paths[i];
    if (options.wanted && !(*options.wanted)[i]) {
      bank.append(std::make_unique<Sample>(std::string(text)));
      continue;
    }
    const auto sameText = byText.find(text);
    if (sameText != byText.end()) {
      bank.appendShared(sameText->second);
      continue;
    }
    const std::string file = options.fileFor ? options.fileFor(text) : std::string(text);
    const int fd = openSampleFile(file);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
      const auto sameFile = byFile.find({st.st_dev, st.st_ino});
      if (sameFile != byFile.end()) {
        ::close(fd);
        byText.emplace(text, bank.appendShared(sameFile->second, std::string(text)));
        continue;
      }
    }
    auto sample = std::make_unique<Sample>(std::string(text));
    int code = -1;
    if (fd >= 0) {
      FileInput input(fd);
      code = loadFrom(*sample, input, deviceSpec, nullptr);
    }
    if (code != 0 && options.failed) options.failed(i, file, code);
    if (code == SAMPLE_OUT_OF_MEMORY) return false;
    const int32_t index = bank.append(std::move(sample));
    byText.emplace(text, index);
    if (fd >= 0) byFile.emplace(std::make_pair(st.st_dev, st.st_ino), index);
  }
  return true;
}

int loadSampleFromMemory(Sample& sample, const uint8_t* bytes, size_t size,
                         const SDL_AudioSpec& deviceSpec) {
  MemoryInput input(bytes, size);
  return loadFrom(sample, input, deviceSpec, nullptr);
}

std::unique_ptr<Sample> makeSample(const std::string& path, const SDL_AudioSpec& deviceSpec,
                                   int* result) {
  auto sample = std::make_unique<Sample>(path);
  const int code = loadSample(*sample, path, deviceSpec);
  if (result) *result = code;
  return sample;
}

}  // namespace quorvel
