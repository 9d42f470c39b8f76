// make_icon SIZE OUT.png
//
// Writes the desktop icon, SIZE x SIZE pixels, as an RGBA PNG: a dark rounded
// tile in the colours of the background picture holding a 4x4 piece of the
// pattern grid with the program's own step colours (note red, note-off grey,
// reverse blue, offset purple) and the yellow playhead around one column.
//
// The picture is defined on the unit square and sampled 4x4 times per pixel,
// so every size is drawn from the same shapes with smooth edges. The output
// is deterministic: the same size gives the same bytes on every build. The
// image data is stored uncompressed (zlib "stored" blocks): an icon is small
// and this keeps the writer free of a compression library.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgba {
  double r, g, b, a;  // straight (not premultiplied) colour, alpha 0..1
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kEmptyCell{44, 51, 69, 1};
constexpr Rgba kNote{200, 0, 0, 1};
constexpr Rgba kNoteOff{128, 128, 128, 1};
constexpr Rgba kReverse{0, 0, 255, 1};
constexpr Rgba kOffset{128, 0, 128, 1};
constexpr Rgba kPlayhead{255, 255, 0, 1};
constexpr Rgba kRim{70, 80, 105, 1};

// The 4x4 steps shown: '.' empty, 'n' note, 's' note off, 'r' reverse, 'o' offset.
constexpr const char* kSteps[4] = {"n.n.", ".r.r", "o..n", "nn.s"};
constexpr int kPlayheadColumn = 1;

// Tile and grid geometry in unit coordinates.
constexpr double kMargin = 0.04;  // transparent edge around the tile
constexpr double kRadius = 0.20;  // tile corner radius
constexpr double kRimWidth = 0.025;
constexpr double kGridInset = 0.16;
constexpr double kGap = 0.04;
constexpr double kCell = (1.0 - 2 * kGridInset - 3 * kGap) / 4;
constexpr double kFrame = 0.02;  // playhead frame width, fits in the gaps

// Distance outside a rounded rectangle (negative inside).
double roundedBoxDistance(double x, double y, double lo, double hi, double radius) {
  const double cx = (lo + hi) / 2, half = (hi - lo) / 2 - radius;
  const double dx = std::fabs(x - cx) - half, dy = std::fabs(y - cx) - half;
  const double ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
  const double inside = dx > dy ? dx : dy;
  return std::sqrt(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - radius;
}

Rgba tileColour(double y) {
  // The background picture's gradient, muted blue-grey to near black.
  const double t = y < 0 ? 0 : (y > 1 ? 1 : y);
  return {34 + (11 - 34) * t, 40 + (13 - 40) * t, 56 + (20 - 56) * t, 1};
}

Rgba stepColour(char step) {
  switch (step) {
    case 'n': return kNote;
    case 's': return kNoteOff;
    case 'r': return kReverse;
    case 'o': return kOffset;
    default: return kEmptyCell;
  }
}

Rgba colourAt(double x, double y) {
  const double d = roundedBoxDistance(x, y, kMargin, 1 - kMargin, kRadius);
  if (d > 0) return kClear;
  if (d > -kRimWidth) return kRim;

  const double gx = x - kGridInset, gy = y - kGridInset;
  const double pitch = kCell + kGap;
  const double gridSpan = 4 * kCell + 3 * kGap;
  const double headLeft = kPlayheadColumn * pitch - kFrame,
               headRight = kPlayheadColumn * pitch + kCell + kFrame;
  const bool inHeadBand =
      gx >= headLeft && gx < headRight && gy >= -kFrame && gy < gridSpan + kFrame;
  if (gx >= 0 && gy >= 0 && gx < gridSpan && gy < gridSpan) {
    const int col = static_cast<int>(gx / pitch), row = static_cast<int>(gy / pitch);
    if (gx - col * pitch < kCell && gy - row * pitch < kCell) return stepColour(kSteps[row][col]);
  }
  if (inHeadBand) return kPlayhead;
  return tileColour(y);
}

std::vector<std::uint8_t> renderRgba(int size) {
  constexpr int kSub = 4;
  std::vector<std::uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Rgba c = colourAt((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      if (a > 0) {
        out[0] = static_cast<std::uint8_t>(r / a + 0.5);
        out[1] = static_cast<std::uint8_t>(g / a + 0.5);
        out[2] = static_cast<std::uint8_t>(b / a + 0.5);
      }
      out[3] = static_cast<std::uint8_t>(a / (kSub * kSub) * 255 + 0.5);
    }
  }
  return pixels;
}

std::uint32_t crc32(const std::uint8_t* data, size_t n, std::uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& body) {
  putBe32(out, static_cast<std::uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  putBe32(out, crc32(&out[start], out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n & 0xFF));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t s1 = 1, s2 = 0;  // Adler-32
  for (std::uint8_t byte : raw) {
    s1 = (s1 + byte) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  putBe32(z, (s2 << 16) | s1);
  return z;
}

std::vector<std::uint8_t> encodePng(int size, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBe32(header, static_cast<std::uint32_t>(size));
  putBe32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  putChunk(out, "IHDR", header);

  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<size_t>(size) * (size * 4 + 1));
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // filter: none
    const auto row = rgba.begin() + static_cast<long>(y) * size * 4;
    raw.insert(raw.end(), row, row + size * 4);
  }
  putChunk(out, "IDAT", zlibStored(raw));
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argc > 0 ? argv[0] : "make_icon");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || size < 8 || size > 1024) {
    std::fprintf(stderr, "make_icon: SIZE must be a number from 8 to 1024, not %s\n", argv[1]);
    return 2;
  }
  const std::string path = argv[2];
  const std::vector<std::uint8_t> bytes =
      encodePng(static_cast<int>(size), renderRgba(static_cast<int>(size)));

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "make_icon: cannot open %s for writing\n", path.c_str());
    return 1;
  }
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_icon: failed writing %s\n", path.c_str());
    return 1;
  }
  return 0;
}
