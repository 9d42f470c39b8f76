// The memory a process can still take, from what the system tells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "song/memory.h"

namespace quorvel {
namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;

// MemAvailable is 40960 kB, which is 40 MiB. Free, buffers and cache add up to 33 MiB here, so an
// answer taken from the wrong lines shows.
const char* const MODERN =
    "MemTotal:       65536 kB\nMemFree:         2048 kB\nMemAvailable:   40960 kB\n"
    "Buffers:         1024 kB\nCached:         30720 kB\n";
// Kernels before 3.14 say nothing of MemAvailable.
const char* const OLD_KERNEL =
    "MemTotal:       65536 kB\nMemFree:         2048 kB\nBuffers:         1024 kB\n"
    "SwapCached:       999 kB\nCached:          5120 kB\n";

struct MemoryCase {
  const char* what;
  MemoryFacts facts;
  uint64_t expected;
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

// The facts are the meminfo text, then limit and use of the address space, then limit and use of
// data. The answer is the smallest room: 100 - 90 = 10 MiB beats the 40 available, while 900 - 90
// = 810 does not. A use above its limit gives 0, not a wrapped number. The old kernel's text gives
// 2048 + 1024 + 5120 kB = 8 MiB, and its SwapCached line must not be taken for Cached. A
// MemAvailable line with no number counts as absent.
const MemoryCase CASES[] = {
    {"MemAvailable", {MODERN}, 40 * MiB},
    {"free, buffers and cache without MemAvailable", {OLD_KERNEL}, 8 * MiB},
    {"address-space limit closer", {MODERN, 100 * MiB, 90 * MiB}, 10 * MiB},
    {"address-space limit further", {MODERN, 900 * MiB, 90 * MiB}, 40 * MiB},
    {"data limit closer", {MODERN, NO_MEMORY_LIMIT, 0, 50 * MiB, 45 * MiB}, 5 * MiB},
    {"limit already passed", {MODERN, 100 * MiB, 120 * MiB}, 0},
    {"limits alone", {"", 100 * MiB, 64 * MiB, NO_MEMORY_LIMIT, 0}, 36 * MiB},
    {"nothing known", {""}, NO_MEMORY_LIMIT},
    {"no value on the line", {"MemAvailable:\nMemFree: 10 kB\n"}, 10 * 1024},
};

class AvailableMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(AvailableMemory, IsTheLeastRoomLeft) {
  EXPECT_EQ(availableMemory(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AvailableMemory, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           std::string name = info.param.what;
                           // GoogleTest allows letters, digits and underscores in test names, so
                           // other characters become underscores; two cases must not end up with
                           // the same name.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The running process has an address space and, on Linux, /proc/meminfo.
TEST(AvailableMemory, OfThisProcessIsSomethingAndNotEverything) {
  const MemoryFacts facts = readMemoryFacts();
  EXPECT_NE(facts.meminfo.find("MemFree:"), std::string::npos);
  EXPECT_GT(facts.addressUsed, 0u);
  const uint64_t room = availableMemory();
  EXPECT_GT(room, 0u);
  EXPECT_LT(room, NO_MEMORY_LIMIT);
}

}  // namespace
}  // namespace quorvel
