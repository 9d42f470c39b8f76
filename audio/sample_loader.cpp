#include "audio/sample_loader.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace quorvel {

namespace {

// Converts `byteCount` bytes of PCM in the given format into `sample`, in the
// device format. Returns 0, -2 or -3 like loadSample.
int convertInto(Sample& sample, Uint16 format, Uint8 channels, int freq, const Uint8* bytes,
                Uint32 byteCount, const SDL_AudioSpec& deviceSpec) {
  SDL_AudioCVT cvt;
  std::memset(&cvt, 0, sizeof cvt);
  if (SDL_BuildAudioCVT(&cvt, format, channels, freq, deviceSpec.format, deviceSpec.channels,
                        deviceSpec.freq) < 0) {
    return -2;
  }
  // SDL counts the bytes in an int; a file too large for that cannot be converted.
  if (cvt.len_mult <= 0 || byteCount > static_cast<Uint32>(INT_MAX / cvt.len_mult)) return -3;
  size_t workSize = static_cast<size_t>(byteCount) * static_cast<size_t>(cvt.len_mult);
  std::unique_ptr<Uint8[]> work(new (std::nothrow) Uint8[workSize > 0 ? workSize : 1]);
  if (!work) return -3;
  if (byteCount > 0) std::memcpy(work.get(), bytes, byteCount);
  cvt.buf = work.get();
  cvt.len = static_cast<int>(byteCount);
  if (SDL_ConvertAudio(&cvt) != 0) return -3;
  if (cvt.len_cvt < 0 || static_cast<size_t>(cvt.len_cvt) > workSize) return -3;
  size_t stored = static_cast<size_t>(cvt.len_cvt);
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[stored > 0 ? stored : 1]);
  if (!data) return -3;
  if (stored > 0) std::memcpy(data.get(), work.get(), stored);
  sample.data = std::move(data);
  sample.length = static_cast<uint32_t>(stored);
  return 0;
}

constexpr int NOT_DECODED = 1;

// The WAV encodings SDL's loader refuses (24- and 32-bit integer, floating
// point, ...), decoded by libsndfile to 16-bit and then converted by SDL as
// usual. NOT_DECODED when libsndfile cannot read the file as WAV either.
int loadWithSndfile(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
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
  std::vector<short> pcm;
  try {
    pcm.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  } catch (const std::bad_alloc&) {
    sf_close(file);
    return -3;
  }
  // Read as floats (+-1.0 full scale for every encoding) and round to 16 bits
  // ourselves: libsndfile's own float-to-short path either truncates to zero
  // or normalises to the file's peak, and neither keeps the level.
  constexpr sf_count_t CHUNK_FRAMES = 4096;
  std::vector<float> chunk(static_cast<size_t>(CHUNK_FRAMES * info.channels));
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

}  // namespace

int loadSample(Sample& sample, const std::string& path, const SDL_AudioSpec& deviceSpec) {
  sample.free();
  SDL_AudioSpec wavSpec;
  std::memset(&wavSpec, 0, sizeof wavSpec);
  Uint8* wavBytes = nullptr;
  Uint32 wavLength = 0;
  SDL_RWops* stream = SDL_RWFromFile(path.c_str(), "rb");
  if (!SDL_LoadWAV_RW(stream, 1, &wavSpec, &wavBytes, &wavLength)) {
    std::string sdlError = SDL_GetError();
    int result = loadWithSndfile(sample, path, deviceSpec);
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

std::unique_ptr<Sample> makeSample(const std::string& path, const SDL_AudioSpec& deviceSpec) {
  auto sample = std::make_unique<Sample>(path);
  loadSample(*sample, path, deviceSpec);
  return sample;
}

}  // namespace quorvel
