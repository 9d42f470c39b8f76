// Writes the seed corpora of the fuzz harnesses from our own writers:
// make_seeds DIR makes DIR/song_reader, DIR/plixtomid, DIR/config,
// DIR/sample, DIR/listing, DIR/plixtowav and DIR/recovery.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/config.h"
#include "song/recovery.h"
#include "song/song_file.h"
#include "testing/songs.h"
#include "testing/wav.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

// Binary mode keeps newline bytes as they are, and truncation replaces the seed of an earlier run.
// The temporary stream closes at the end of the statement.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A WAV file of `frames` frames of a ramp: format tag 1 (PCM), 3 (float),
// 6 (A-law) or 7 (mu-law).
std::string wav(int tag, int channels, int rate, int bits, int frames) {
  std::string pcm;
  const int bytesPerValue = bits / 8;
  // Values are interleaved: all channels of a frame, then the next frame. Each byte wraps at 256,
  // so frame 7, channel 1, byte 1 gives 259 + 11 + 5 = 275, stored as 19.
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      for (int b = 0; b < bytesPerValue; ++b)
        pcm.push_back(static_cast<char>((f * 37 + c * 11 + b * 5) & 0xFF));
  return testing::wavBytes(channels, rate, bits, pcm, tag);
}

// A RIFF file of the given kind ("RIFF", or "RF64" with its ds64 chunk)
// around a fmt chunk and a data chunk, for the codings wav() cannot write.
std::string riff(const std::string& fmt, const std::string& data, bool rf64 = false) {
  std::string chunks = "WAVE";
  if (rf64) {
    chunks += "ds64";
    testing::put32(chunks, 28);
    for (uint32_t v : {uint32_t(36 + 36 + fmt.size() + data.size()), 0u,
                       static_cast<uint32_t>(data.size()), 0u, 0u, 0u, 0u})
      testing::put32(chunks, v);
  }
  chunks += "fmt ";
  testing::put32(chunks, static_cast<uint32_t>(fmt.size()));
  chunks += fmt;
  // A chunk of odd length before the data: its pad byte must be skipped
  // (libsndfile's RF64 reader does not take one).
  if (!rf64) {
    chunks += "LIST";
    testing::put32(chunks, 5);
    chunks += std::string("INFOx") + '\0';
  }
  chunks += "data";
  testing::put32(chunks, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size()));
  chunks += data;
  std::string out = rf64 ? "RF64" : "RIFF";
  testing::put32(out, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(chunks.size()));
  return out + chunks;
}

// The common fields of a fmt chunk.
std::string fmtFields(int tag, int channels, int rate, int blockAlign, int bits) {
  std::string f;
  testing::put16(f, static_cast<uint32_t>(tag));
  testing::put16(f, static_cast<uint32_t>(channels));
  testing::put32(f, static_cast<uint32_t>(rate));
  testing::put32(f, static_cast<uint32_t>(rate * blockAlign));
  testing::put16(f, static_cast<uint32_t>(blockAlign));
  testing::put16(f, static_cast<uint32_t>(bits));
  return f;
}

std::string pattern(size_t n, int seed) {
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>((i * 29 + seed) & 0xFF));
  return bytes;
}

// Two blocks of IMA ADPCM, mono: a block is a 4-byte header (first value,
// step index) and 505 values in nibbles.
std::string imaAdpcm() {
  std::string fmt = fmtFields(0x11, 1, 22050, 256, 4);
  testing::put16(fmt, 2);
  testing::put16(fmt, 505);
  std::string data;
  for (int b = 0; b < 2; ++b) data += std::string("\x10\x00\x05\x00", 4) + pattern(252, b);
  return riff(fmt, data);
}

// Two blocks of Microsoft ADPCM, mono, with the seven standard predictors.
std::string msAdpcm() {
  std::string fmt = fmtFields(2, 1, 22050, 256, 4);
  testing::put16(fmt, 32);
  testing::put16(fmt, 500);
  testing::put16(fmt, 7);
  for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
    testing::put16(fmt, static_cast<uint32_t>(c) & 0xFFFF);
  std::string data;
  for (int b = 0; b < 2; ++b)
    data += std::string("\x01\x10\x00\x00\x01\x00\x02", 7) + pattern(249, b);
  return riff(fmt, data);
}

// 16-bit stereo in the extensible form (its sub-format names PCM).
std::string extensible() {
  std::string fmt = fmtFields(0xFFFE, 2, 48000, 4, 16);
  testing::put16(fmt, 22);
  testing::put16(fmt, 16);
  testing::put32(fmt, 3);
  fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  return riff(fmt, pattern(256, 3));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  for (const char* name :
       {"song_reader", "plixtomid", "config", "sample", "listing", "plixtowav", "recovery"})
    fs::create_directories(dir / name);

  Song empty;
  Song one;
  one.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  one.addChannel(0);
  one.channels[0].patterns[0][0] = Step{Note, 0};
  one.channels[0].patterns[0][8] = Step{NoteOff, 0};
  const std::string varied = text(encodeSong(testing::songWithUnnamedSample()));
  std::string old = varied;
  old[0] = 19;  // an older version number
  const std::vector<std::pair<std::string, std::string>> songs = {
      {"empty.plix", text(encodeSong(empty))},
      {"one_channel.plix", text(encodeSong(one))},
      {"varied.plix", varied},
      {"version19.plix", old},
      {"short.plix", varied.substr(0, varied.size() - 100)},
  };
  for (const auto& [name, bytes] : songs) {
    write(dir / "song_reader" / name, bytes);
    write(dir / "plixtomid" / name, bytes);
  }
  // plixtowav: a count of arguments, each ended by a zero byte, then a song.
  const std::vector<std::pair<std::string, std::vector<std::string>>> wavOptions = {
      {"plain", {"song.plix"}},
      {"tail", {"--tail", "0.5", "song.plix", "out.wav"}},
      {"loops_clipping", {"--loops=3", "--soft-clipping", "2", "song.plix"}},
      {"stdout", {"--root", "run", "song.plix", "-"}},
      {"help_late", {"--loops", "--help"}},
  };
  for (const auto& [name, args] : wavOptions) {
    std::string bytes(1, static_cast<char>(args.size()));
    for (const std::string& a : args) bytes += a + std::string(1, '\0');
    write(dir / "plixtowav" / (name + ".in"), bytes + varied);
  }

  const std::vector<std::pair<std::string, std::string>> configs = {
      {"defaults.conf", formatConfig(Settings{})},
      {"loud_clipping.conf", formatConfig(Settings{255, 1})},
      {"letters.conf", "255\n1\nab\ncd"},
      {"five_lines.conf", "200\n1\n0\n0\n"},
      {"huge.conf", "268435456\n0\n0\n0"},
      {"crlf.conf", "-5\r\n1\r\n0\r\n0"},
  };
  for (const auto& [name, bytes] : configs) write(dir / "config" / name, bytes);

  const std::vector<std::pair<std::string, std::string>> samples = {
      {"u8_mono_22k.wav", wav(1, 1, 22050, 8, 64)},
      {"s16_stereo_44k.wav", wav(1, 2, 44100, 16, 64)},
      {"s16_mono_48k.wav", wav(1, 1, 48000, 16, 64)},
      {"s24_stereo_44k.wav", wav(1, 2, 44100, 24, 32)},
      {"f32_mono_44k.wav", wav(3, 1, 44100, 32, 32)},
      {"alaw_mono_8k.wav", wav(6, 1, 8000, 8, 64)},
      {"ulaw_mono_8k.wav", wav(7, 1, 8000, 8, 64)},
      {"s16_stereo_1hz.wav", wav(1, 2, 1, 16, 16)},
      {"s32_mono_48k.wav", wav(1, 1, 48000, 32, 32)},
      {"f64_stereo_44k.wav", wav(3, 2, 44100, 64, 16)},
      // Short, but at a rate whose conversion the header is judged by.
      {"u8_mono_4mhz.wav", wav(1, 1, 4000000, 8, 64)},
      {"ima_adpcm_mono_22k.wav", imaAdpcm()},
      {"ms_adpcm_mono_22k.wav", msAdpcm()},
      {"extensible_s16_stereo_48k.wav", extensible()},
      {"rf64_s16_mono_44k.wav", riff(fmtFields(1, 1, 44100, 2, 16), pattern(128, 5), true)},
  };
  for (const auto& [name, bytes] : samples) write(dir / "sample" / name, bytes);

  // Recovery files as the autosave writes them, and two it must refuse.
  Song named = testing::songWithUnnamedSample();
  named.songName = "groove1";
  named.lastLoadedName = "groove1";
  named.lastLoadedLabel = "Last loaded file: groove1";
  const std::vector<std::pair<std::string, std::pair<const Song*, std::string>>> recoveries = {
      {"empty.plix", {&empty, ""}},
      {"one_channel.plix", {&one, "a title"}},
      {"named.plix", {&named, "groove1"}},
  };
  for (const auto& [name, what] : recoveries)
    writeRecoveryFile((dir / "recovery" / name).string(), *what.first,
                      SongNames::of(*what.first, what.second));
  write(dir / "recovery" / "no_names.plix", varied);
  {
    std::ifstream in(dir / "recovery" / "named.plix", std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    write(dir / "recovery" / "names_cut.plix", whole.substr(0, whole.size() - 20));
  }

  const std::string nul(1, '\0');
  const std::vector<std::pair<std::string, std::string>> listings = {
      {"browser.names", "kick.WAV" + nul + "Snare.Wav" + nul + "hat.wav" + nul + "loop.wave" + nul +
                            "notes.txt" + nul + "drums/808.wav" + nul + "README" + nul + "take1." +
                            nul + ".beep.wav" + nul + "old.kits/x.wav"},
      {"leftovers.names", ".mysong.plix.a1B2c3" + nul + ".mysong.plix.a1B2c" + nul + "mysong.plix" +
                              nul + ".d.plix.a1B2c3/x" + nul + ".notes.txt.ZZZZZZ"},
      {"odd_bytes.names", std::string("a\nb.wav") + nul + "\xff\xfe.WAV" + nul + " " + nul + "-" +
                              nul + "..." + nul + "tab\there"},
  };
  for (const auto& [name, bytes] : listings) write(dir / "listing" / name, bytes);
  return 0;
}
