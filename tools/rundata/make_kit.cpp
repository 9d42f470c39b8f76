// make_kit OUTDIR
//
// Synthesizes the starter drum kit that ships in the ready run folder, so a
// fresh install has something to sequence right away and exercises every WAV
// flavour the sample loader accepts:
//
//   OUTDIR/            16-bit 44.1 kHz stereo: kick snare hatcl hatop clap bass
//   OUTDIR/lofi/       8-bit unsigned mono 22.05 kHz: kick8 snar8 hat8
//   OUTDIR/hd/         16-bit 48 kHz stereo: kick48 snr48 bas48
//
// The sequencer shows only the first five characters of a file's base name,
// so those five are kept distinct within each folder. Subfolder names carry
// no dot because the browser skips dotted directory names.
//
// Every sound is rendered at its target rate from a fixed-seed xorshift
// generator and normalized to about -1 dBFS, so the output is identical on
// every run and never clips.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.8912509381337456;  // -1 dBFS

// xorshift32: tiny, portable and defined bit for bit, unlike std's distributions
// whose output may differ between standard libraries.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x1234567u) {}
  double next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// First-order high-pass: keeps the fizz of noise and removes its body, which
// is what makes it read as a cymbal rather than a hiss.
class HighPass {
 public:
  HighPass(double cutoffHz, double rate) {
    double rc = 1.0 / (2.0 * kPi * cutoffHz);
    double dt = 1.0 / rate;
    a_ = rc / (rc + dt);
  }
  double process(double x) {
    y_ = a_ * (y_ + x - x_);
    x_ = x;
    return y_;
  }

 private:
  double a_ = 0.0, x_ = 0.0, y_ = 0.0;
};

class LowPass {
 public:
  LowPass(double cutoffHz, double rate) {
    double rc = 1.0 / (2.0 * kPi * cutoffHz);
    double dt = 1.0 / rate;
    a_ = dt / (rc + dt);
  }
  double process(double x) {
    y_ += a_ * (x - y_);
    return y_;
  }

 private:
  double a_ = 0.0, y_ = 0.0;
};

struct Sound {
  std::vector<double> left, right;
};

// A few milliseconds of fade at the end so truncation never leaves a click.
void fadeTail(std::vector<double>& s, double rate) {
  std::size_t n = std::min(s.size(), static_cast<std::size_t>(rate * 0.005));
  for (std::size_t i = 0; i < n; ++i)
    s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(n);
}

void normalize(Sound& s) {
  double peak = 0.0;
  for (double v : s.left) peak = std::max(peak, std::fabs(v));
  for (double v : s.right) peak = std::max(peak, std::fabs(v));
  if (peak <= 0.0) return;
  double g = kPeak / peak;
  for (double& v : s.left) v *= g;
  for (double& v : s.right) v *= g;
}

std::size_t frames(double seconds, double rate) {
  return static_cast<std::size_t>(seconds * rate + 0.5);
}

// Centre-panned sound: both channels carry the same signal.
Sound mono(std::vector<double> samples, double rate) {
  fadeTail(samples, rate);
  Sound s{samples, samples};
  normalize(s);
  return s;
}

Sound kick(double rate) {
  // Sine whose pitch drops fast from ~150 Hz to 45 Hz: the drop is the
  // beater, the low tail is the body.
  std::vector<double> out(frames(0.4, rate));
  double phase = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double freq = 45.0 + 105.0 * std::exp(-t / 0.035);
    double amp = std::exp(-t / 0.11);
    out[i] = std::sin(phase) * amp;
    phase += 2.0 * kPi * freq / rate;
  }
  return mono(std::move(out), rate);
}

Sound snare(double rate) {
  // Short 180 Hz shell tone under a slightly longer burst of brightened
  // noise for the wires.
  std::vector<double> out(frames(0.25, rate));
  Noise noise(0x5A4E3141u);
  HighPass hp(1200.0, rate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double tone = std::sin(2.0 * kPi * 180.0 * t) * std::exp(-t / 0.045);
    double wires = hp.process(noise.next()) * std::exp(-t / 0.06);
    out[i] = 0.55 * tone + 0.75 * wires;
  }
  return mono(std::move(out), rate);
}

// Hats get a little stereo width: each side mixes a shared noise source with
// its own, so the sound spreads without smearing the attack. A mono render
// keeps only the shared part.
Sound hat(double rate, double seconds, double decay, bool stereo) {
  std::size_t n = frames(seconds, rate);
  std::vector<double> left(n), right(n);
  Noise common(0x48415431u), sideL(0x4C656674u), sideR(0x52676874u);
  // Keep the cutoff well below Nyquist so the filter still shapes the
  // noise at the low-fi rate.
  double cutoff = std::min(7000.0, rate * 0.3);
  HighPass hpL(cutoff, rate), hpR(cutoff, rate);
  for (std::size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    double env = std::exp(-t / decay);
    double c = common.next();
    double l = stereo ? 0.8 * c + 0.2 * sideL.next() : c;
    double r = stereo ? 0.8 * c + 0.2 * sideR.next() : c;
    left[i] = hpL.process(l) * env;
    right[i] = hpR.process(r) * env;
  }
  fadeTail(left, rate);
  fadeTail(right, rate);
  Sound s{std::move(left), std::move(right)};
  normalize(s);
  return s;
}

Sound closedHat(double rate, bool stereo) { return hat(rate, 0.06, 0.015, stereo); }
Sound openHat(double rate, bool stereo) { return hat(rate, 0.35, 0.09, stereo); }

Sound clap(double rate) {
  // Three quick noise slaps (hands landing slightly apart) followed by the
  // room decay, band-limited to the mid range where a clap lives.
  std::vector<double> out(frames(0.3, rate));
  Noise noise(0x434C4150u);
  HighPass hp(900.0, rate);
  LowPass lp(5000.0, rate);
  const double starts[3] = {0.0, 0.011, 0.022};
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double env = 0.0;
    for (double s : starts) {
      if (t >= s) env = std::max(env, std::exp(-(t - s) / 0.005));
    }
    if (t >= 0.033) env = std::max(env, 0.7 * std::exp(-(t - 0.033) / 0.065));
    out[i] = lp.process(hp.process(noise.next())) * env;
  }
  return mono(std::move(out), rate);
}

Sound bass(double rate) {
  // C2 (65.41 Hz): a sine for the weight plus a little saw for harmonics so
  // the note is audible on small speakers. The saw is softened with a
  // low-pass so its top end does not buzz; a short attack avoids a click.
  constexpr double freq = 65.40639;
  std::vector<double> out(frames(0.8, rate));
  LowPass lp(1500.0, rate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double cycle = t * freq;
    double sine = std::sin(2.0 * kPi * cycle);
    double saw = 2.0 * (cycle - std::floor(cycle + 0.5));
    double attack = std::min(1.0, t / 0.012);
    double env = attack * std::exp(-t / 0.28);
    out[i] = (0.8 * sine + 0.25 * lp.process(saw)) * env;
  }
  return mono(std::move(out), rate);
}

// ---------------------------------------------------------------- WAV output

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

std::int32_t toPcm16(double v) {
  long s = std::lround(v * 32767.0);
  return static_cast<std::int32_t>(std::max(-32768L, std::min(32767L, s)));
}

// 8-bit WAV data is unsigned with 128 as silence.
std::uint8_t toPcm8(double v) {
  long s = std::lround(v * 127.0) + 128;
  return static_cast<std::uint8_t>(std::max(0L, std::min(255L, s)));
}

struct Format {
  std::uint32_t rate;
  std::uint16_t channels;
  std::uint16_t bits;
};

std::vector<std::uint8_t> encodeWav(const Sound& s, Format f) {
  const std::uint32_t frameCount = static_cast<std::uint32_t>(s.left.size());
  const std::uint32_t blockAlign = f.channels * (f.bits / 8u);
  const std::uint32_t dataBytes = frameCount * blockAlign;
  const std::uint32_t padded = dataBytes + (dataBytes & 1u);  // RIFF chunks are word aligned

  std::vector<std::uint8_t> out;
  out.reserve(44 + padded);
  putTag(out, "RIFF");
  put32(out, 4 + (8 + 16) + (8 + padded));
  putTag(out, "WAVE");

  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, f.channels);
  put32(out, f.rate);
  put32(out, f.rate * blockAlign);
  put16(out, blockAlign);
  put16(out, f.bits);

  putTag(out, "data");
  put32(out, dataBytes);
  for (std::uint32_t i = 0; i < frameCount; ++i) {
    for (std::uint16_t ch = 0; ch < f.channels; ++ch) {
      // A mono file takes the average, which for centred sounds is the
      // sound itself.
      double v =
          f.channels == 1 ? 0.5 * (s.left[i] + s.right[i]) : (ch == 0 ? s.left[i] : s.right[i]);
      if (f.bits == 8) {
        out.push_back(toPcm8(v));
      } else {
        put16(out, static_cast<std::uint32_t>(toPcm16(v)) & 0xFFFFu);
      }
    }
  }
  if (padded != dataBytes) out.push_back(f.bits == 8 ? 128 : 0);
  return out;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "make_kit: cannot open %s for writing\n", path.string().c_str());
    return false;
  }
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_kit: failed writing %s\n", path.string().c_str());
    return false;
  }
  return true;
}

bool makeDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_kit: cannot create %s: %s\n", dir.string().c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

struct Entry {
  const char* subdir;  // "" for the kit's top folder
  const char* name;
  Format format;
  std::function<Sound(double)> render;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "make_kit");
    return 2;
  }
  const std::filesystem::path root = argv[1];

  const Format cd{44100, 2, 16};
  const Format lofi{22050, 1, 8};
  const Format hd{48000, 2, 16};

  const std::vector<Entry> kit = {
      {"", "kick.wav", cd, kick},
      {"", "snare.wav", cd, snare},
      {"", "hatcl.wav", cd, [](double r) { return closedHat(r, true); }},
      {"", "hatop.wav", cd, [](double r) { return openHat(r, true); }},
      {"", "clap.wav", cd, clap},
      {"", "bass.wav", cd, bass},
      {"lofi", "kick8.wav", lofi, kick},
      {"lofi", "snar8.wav", lofi, snare},
      {"lofi", "hat8.wav", lofi, [](double r) { return closedHat(r, false); }},
      {"hd", "kick48.wav", hd, kick},
      {"hd", "snr48.wav", hd, snare},
      {"hd", "bas48.wav", hd, bass},
  };

  for (const Entry& e : kit) {
    std::filesystem::path dir = root / e.subdir;
    if (!makeDir(dir)) return 1;
    Sound s = e.render(static_cast<double>(e.format.rate));
    if (!writeFile(dir / e.name, encodeWav(s, e.format))) return 1;
  }
  return 0;
}
