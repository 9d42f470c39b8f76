// Bytes in memory and a file read through a buffer smaller than a line give
// the same lines, cells and skips.
#include "song/byte_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/files.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The same bytes four ways: in memory, and from a file through buffers of 1
// byte, 3 bytes (lines straddle refills) and 64 KiB (the file in one read).
class Sources {
 public:
  explicit Sources(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    testing::writeBytes(dir_ / "in", bytes_);
    fd_ = ::open((dir_ / "in").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~Sources() {
    if (fd_ >= 0) ::close(fd_);
  }
  static constexpr size_t COUNT = 4;
  static const char* name(size_t i) {
    static const char* const NAMES[COUNT] = {"memory", "file, 1-byte buffer", "file, 3-byte buffer",
                                             "file, 64 KiB buffer"};
    return NAMES[i];
  }
  std::unique_ptr<ByteReader> make(size_t i) const {
    static const size_t CHUNKS[COUNT] = {0, 1, 3, size_t{64} << 10};
    if (i == 0) return std::make_unique<ByteReader>(bytes_.data(), bytes_.size());
    return std::make_unique<ByteReader>(fd_, bytes_.size(), CHUNKS[i]);
  }
  bool opened() const { return fd_ >= 0; }

 private:
  ScratchDir dir_;
  std::vector<uint8_t> bytes_;
  int fd_ = -1;
};

struct Lines {
  const char* what;
  std::string text;
  std::vector<std::string> lines;  // every line taken before the first refusal
  size_t left;                     // bytes remaining after it
};
void PrintTo(const Lines& c, std::ostream* os) { *os << c.what; }

const Lines LINES[] = {
    {"nothing", "", {}, 0},
    {"one empty line", "\n", {""}, 0},
    {"lines of every length", "a\nbcd\n\nefghijk\n", {"a", "bcd", "", "efghijk"}, 0},
    {"last line cut short", "a\nbcd", {"a"}, 3},
    {"only a cut line", "abcdefg", {}, 7},
    {"bytes kept in a line", std::string("a\rb\0c\n", 6), {std::string("a\rb\0c", 5)}, 0},
};

class ByteReaderLines : public ::testing::TestWithParam<Lines> {};

TEST_P(ByteReaderLines, AreTakenWholeOrNotAtAll) {
  const Lines& c = GetParam();
  const Sources sources(bytesOf(c.text));
  ASSERT_TRUE(sources.opened());
  for (size_t s = 0; s < Sources::COUNT; ++s) {
    SCOPED_TRACE(Sources::name(s));
    const std::unique_ptr<ByteReader> in = sources.make(s);
    std::vector<std::string> lines;
    std::string_view line;
    while (in->takeLine(line)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(in->remaining(), c.left);
    EXPECT_FALSE(in->failed());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ByteReaderLines, ::testing::ValuesIn(LINES),
                         [](const ::testing::TestParamInfo<Lines>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A line, fixed-size pieces, a skip past the buffer and cells that stop
// short of a whole one.
TEST(ByteReader, TakesSkipsAndCellsAlikeFromEverySource) {
  const Sources sources(bytesOf("hdr\n0123456789abcdefXYZWVUTS+-"));
  ASSERT_TRUE(sources.opened());
  for (size_t s = 0; s < Sources::COUNT; ++s) {
    SCOPED_TRACE(Sources::name(s));
    const std::unique_ptr<ByteReader> in = sources.make(s);
    std::string_view line;
    ASSERT_TRUE(in->takeLine(line));
    EXPECT_EQ(line, "hdr");
    const uint8_t* two = in->take(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(std::string(two, two + 2), "01");
    ASSERT_TRUE(in->skip(8));  // "23456789"
    std::string cells;
    size_t got = 0;
    while (const uint8_t* b = in->takeCells(4, 3, got)) {
      ASSERT_GE(got, 1u);
      ASSERT_LE(got, 3u);
      cells.append(b, b + 4 * got);
    }
    EXPECT_EQ(cells, "abcdefXYZWVUTS+-");
    EXPECT_EQ(in->remaining(), 0u);
    EXPECT_EQ(in->take(1), nullptr);
    EXPECT_FALSE(in->skip(1));
  }
}

TEST(ByteReader, CellsAndPiecesCutShortAreRefused) {
  const Sources sources(bytesOf("abcdefg"));
  ASSERT_TRUE(sources.opened());
  for (size_t s = 0; s < Sources::COUNT; ++s) {
    SCOPED_TRACE(Sources::name(s));
    const std::unique_ptr<ByteReader> in = sources.make(s);
    size_t got = 0;
    ASSERT_NE(in->takeCells(4, 5, got), nullptr);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(in->takeCells(4, 5, got), nullptr);  // "efg" is not a cell
    EXPECT_EQ(in->take(4), nullptr);
    EXPECT_FALSE(in->skip(4));
  }
}

// Pieces filled in order from what is buffered and what is still in the
// file, with empty pieces among them, more pieces than one read call takes,
// and input that ends inside a piece; what follows is taken as usual.
struct Scatter {
  const char* what;
  std::string text;  // its first line is taken first, so some of it is buffered
  std::vector<size_t> pieces;
  size_t filled;
};
void PrintTo(const Scatter& c, std::ostream* os) { *os << c.what; }

const Scatter SCATTERS[] = {
    {"pieces across the buffer", "hdr\n0123456789abcdefghijklmn", {3, 0, 10, 5}, 18},
    {"input ends inside a piece", "hdr\nabcdefg", {4, 10, 2}, 7},
    {"nothing left", "hdr\n", {4}, 0},
    {"no pieces", "hdr\nabc", {}, 0},
    {"more pieces than a read takes", "hdr\n" + std::string(3000, 'x') + "tail",
     std::vector<size_t>(3000, 1), 3000},
};

class ByteReaderPieces : public ::testing::TestWithParam<Scatter> {};

TEST_P(ByteReaderPieces, AreFilledInOrder) {
  const Scatter& c = GetParam();
  const Sources sources(bytesOf(c.text));
  ASSERT_TRUE(sources.opened());
  const size_t start = c.text.find('\n') + 1;
  for (size_t s = 0; s < Sources::COUNT; ++s) {
    SCOPED_TRACE(Sources::name(s));
    const std::unique_ptr<ByteReader> in = sources.make(s);
    std::string_view line;
    ASSERT_TRUE(in->takeLine(line));
    std::vector<std::string> into;
    for (size_t bytes : c.pieces) into.emplace_back(bytes, '.');
    std::vector<iovec> pieces;
    for (std::string& piece : into) pieces.push_back({piece.data(), piece.size()});
    EXPECT_EQ(in->takeInto(pieces.data(), pieces.size()), c.filled);
    std::string got;
    for (const std::string& piece : into) got += piece;
    std::string expected = c.text.substr(start, c.filled);
    expected.resize(got.size(), '.');  // the rest of the pieces untouched
    EXPECT_EQ(got, expected);
    const size_t left = c.text.size() - start - c.filled;
    EXPECT_EQ(in->remaining(), left);
    const uint8_t* rest = in->take(left);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::string(rest, rest + left), c.text.substr(start + c.filled));
    EXPECT_FALSE(in->failed());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ByteReaderPieces, ::testing::ValuesIn(SCATTERS),
                         [](const ::testing::TestParamInfo<Scatter>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace quorvel
