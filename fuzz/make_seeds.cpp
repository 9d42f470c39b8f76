// Writes the seed corpora of the fuzz harnesses from our own writers:
// make_seeds DIR makes DIR/song_reader, DIR/plixtomid, DIR/config,
// DIR/sample and DIR/listing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "song/config.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  // The folders must exist before the writes below, since an ofstream creates no directories.
  // Folders that are already there are accepted, so a second run over the same DIR works.
  for (const char* name : {"song_reader", "plixtomid", "config", "sample", "listing", "plixtowav"})
    fs::create_directories(dir / name);

  Song empty;
  Song one;
  one.sampleBank.append(std::make_unique<Sample>("./samples/a.wav"));
  one.addChannel(0);
  one.channels[0].patterns[0][0] = Step{Note, 0};
  one.channels[0].patterns[0][8] = Step{NoteOff, 0};
  const std::string varied = text(encodeSong(testing::songWithUnnamedSample()));
  // A copy, so that the seeds built from varied below keep their own first byte.
  std::string old = varied;
  old[0] = 19;  // an older version number
  // short.plix is a song cut off 100 bytes before its end. This needs varied to be at least 100
  // bytes long: a smaller size would wrap around and substr would keep the whole string.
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
    // The count is a single byte, so a seed can hold at most 255 arguments. For "tail" it is 4,
    // followed by 7 + 4 + 10 + 8 = 29 bytes of ended arguments, so the song starts at byte 30.
    std::string bytes(1, static_cast<char>(args.size()));
    for (const std::string& a : args) bytes += a + std::string(1, '\0');
    write(dir / "plixtowav" / (name + ".in"), bytes + varied);
  }

  // The first two come from our own writer. The others are typed by hand for shapes such as
  // letters on the last two lines, a newline after the fourth value, or CR LF line ends.
  const std::vector<std::pair<std::string, std::string>> configs = {
      {"defaults.conf", formatConfig(Settings{})},
      {"loud_clipping.conf", formatConfig(Settings{255, 1})},
      {"letters.conf", "255\n1\nab\ncd"},
      {"five_lines.conf", "200\n1\n0\n0\n"},
      {"huge.conf", "268435456\n0\n0\n0"},
      {"crlf.conf", "-5\r\n1\r\n0\r\n0"},
  };
  for (const auto& [name, bytes] : configs) write(dir / "config" / name, bytes);

  // The last argument counts frames, not bytes: the 24-bit stereo seed holds 32 * 2 * 3 = 192
  // bytes of values.
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"u8_mono_22k.wav", wav(1, 1, 22050, 8, 64)},
      {"s16_stereo_44k.wav", wav(1, 2, 44100, 16, 64)},
      {"s16_mono_48k.wav", wav(1, 1, 48000, 16, 64)},
      {"s24_stereo_44k.wav", wav(1, 2, 44100, 24, 32)},
      {"f32_mono_44k.wav", wav(3, 1, 44100, 32, 32)},
      {"alaw_mono_8k.wav", wav(6, 1, 8000, 8, 64)},
      {"ulaw_mono_8k.wav", wav(7, 1, 8000, 8, 64)},
      {"s16_stereo_1hz.wav", wav(1, 2, 1, 16, 16)},
  };
  for (const auto& [name, bytes] : samples) write(dir / "sample" / name, bytes);

  // A string of one zero byte. Appending the literal "\0" instead would add nothing, as it reads
  // as an empty C string.
  const std::string nul(1, '\0');
  // Names are split at the zero bytes, and a slash makes a folder: "drums/808.wav" is a folder
  // drums with one file in it. In the leftovers, ".d.plix.a1B2c3/x" gives a folder the same form
  // of name as the file ".mysong.plix.a1B2c3", because the cleanup may remove only regular files.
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
