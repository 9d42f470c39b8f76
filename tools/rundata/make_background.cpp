// make_background OUT.bmp
//
// Writes the grid screen's background picture: 320x240, 24-bit uncompressed
// BMP. The screen draws white 8x8 text and coloured step cells on top of it,
// so the picture stays dark and low in contrast everywhere: a calm blue-grey
// vertical gradient, a slightly lighter header band behind the information
// line, a faint band behind the message line and a barely visible grain so
// large flat areas do not band on the handheld's panel.
//
// The output is deterministic (no clock, no random seed from outside), so the
// ready run folder is reproducible byte for byte.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Screen layout the picture is drawn for (rows are top-down here).
constexpr int kHeaderEnd = 20;    // header strip y 0..20, information line at y 10
constexpr int kMessageTop = 226;  // message line sits at y 229

struct Rgb {
  int r, g, b;
};

Rgb lerp(Rgb a, Rgb b, double t) {
  auto mix = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Small integer hash: a stable per-pixel grain that does not depend on any
// library's random engine, so every build produces the same picture.
std::uint32_t hash2(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

Rgb pixelAt(int x, int y) {
  Rgb c;
  if (y < kHeaderEnd) {
    // Header band: a touch lighter than the body so the strip reads as a
    // bar, but still dark enough for white text.
    c = lerp({34, 40, 56}, {28, 33, 47}, y / double(kHeaderEnd - 1));
  } else if (y == kHeaderEnd) {
    c = {50, 58, 78};  // thin highlight closing the header
  } else if (y == kHeaderEnd + 1) {
    c = {8, 9, 14};  // and its shadow, so the edge looks bevelled
  } else if (y < kMessageTop) {
    // Body: gradient from a muted blue-grey to near black.
    double t = (y - (kHeaderEnd + 2)) / double(kMessageTop - 1 - (kHeaderEnd + 2));
    c = lerp({22, 26, 37}, {11, 13, 20}, t);
  } else if (y == kMessageTop) {
    c = {36, 42, 58};  // faint rule above the message band
  } else {
    c = {20, 23, 33};
  }

  // Gentle vignette toward the left and right edges (at most 4 levels).
  double dx = (x - (kWidth - 1) / 2.0) / ((kWidth - 1) / 2.0);
  int shade = static_cast<int>(dx * dx * 4.0 + 0.5);

  // Grain of -1..+1 level: enough to break gradient banding, too little to
  // be seen behind text.
  int grain =
      static_cast<int>(hash2(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 3u) -
      1;

  return {clampByte(c.r - shade + grain), clampByte(c.g - shade + grain),
          clampByte(c.b - shade + grain)};
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::vector<std::uint8_t> encodeBmp() {
  const std::uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;  // rows padded to 4 bytes
  const std::uint32_t imageBytes = rowBytes * kHeight;
  const std::uint32_t dataOffset = 14 + 40;

  std::vector<std::uint8_t> out;
  out.reserve(dataOffset + imageBytes);

  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  put32(out, dataOffset + imageBytes);
  put16(out, 0);
  put16(out, 0);
  put32(out, dataOffset);

  // BITMAPINFOHEADER; positive height means rows are stored bottom-up.
  put32(out, 40);
  put32(out, kWidth);
  put32(out, kHeight);
  put16(out, 1);   // planes
  put16(out, 24);  // bits per pixel
  put32(out, 0);   // BI_RGB, uncompressed
  put32(out, imageBytes);
  put32(out, 2835);  // 72 dpi, only informative
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);

  for (int y = kHeight - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (int x = 0; x < kWidth; ++x) {
      Rgb c = pixelAt(x, y);
      out.push_back(static_cast<std::uint8_t>(c.b));  // BMP stores BGR
      out.push_back(static_cast<std::uint8_t>(c.g));
      out.push_back(static_cast<std::uint8_t>(c.r));
      written += 3;
    }
    for (; written < rowBytes; ++written) out.push_back(0);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.bmp\n", argc > 0 ? argv[0] : "make_background");
    return 2;
  }
  const std::string path = argv[1];
  const std::vector<std::uint8_t> bytes = encodeBmp();

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "make_background: cannot open %s for writing\n", path.c_str());
    return 1;
  }
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_background: failed writing %s\n", path.c_str());
    return 1;
  }
  return 0;
}
