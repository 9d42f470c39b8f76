// The file writer's rule for every kind of output, seen through its calls.
#include "song/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.h"
#include "testing/recording_file_calls.h"

namespace quorvel {
namespace {

using testing::readBytes;
using testing::RecordingCalls;
using testing::ScratchDir;
using testing::writeText;

// Built from the byte range rather than a C string, so a zero byte in the file would stay in the
// text and make a comparison fail.
std::string readText(const std::string& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Looks only at the direct entries of `folder`, so a case whose real file lies in a subfolder has
// to pass that subfolder. A folder that cannot be listed throws, which fails the test.
bool hasTemporaries(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (isTemporaryName(e.path().filename().string(), ".bin")) return true;
  return false;
}

// Compares the text stored in the link, one level deep and unresolved: a link to "real.bin"
// matches "real.bin", not its absolute path. A path that is missing or no link gives false through
// `ec` instead of throwing.
bool isLinkTo(const std::string& path, const std::string& text) {
  std::error_code ec;
  return std::filesystem::is_symlink(path, ec) && std::filesystem::read_symlink(path, ec) == text;
}

// One kind of output: how it is set up, what is written to it, and what is
// on disk and reported afterwards.
struct OutputCase {
  // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores only.
  const char* name;
  // Makes the output in `dir` and returns its path; an empty path skips the
  // case (what it needs cannot be made here).
  std::function<std::string(const ScratchDir& dir, RecordingCalls& calls)> setUp;
  // When true, the test also requires that a crash after the write would lose nothing.
  bool ok;
  // Compared for equality as a whole once <path> is filled in, so a success needs "" here.
  const char* reason;  // the start of the reason, with <path> for the output path
  // Runs after the write, while the scratch folder still exists, and even when the expectations on
  // the result have failed.
  std::function<void(const ScratchDir& dir, const std::string& path)> check;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<OutputCase>& outputCases() {
  static const std::vector<OutputCase> cases = {
      {"NewName", [](const ScratchDir& d, RecordingCalls&) { return d / "out.bin"; }, true, "",
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_EQ(readText(p), "new");
         EXPECT_FALSE(hasTemporaries(d.path()));
       }},
      {"RegularFile",
       [](const ScratchDir& d, RecordingCalls&) {
         writeText(d / "out.bin", "old");
         ::chmod((d / "out.bin").c_str(), 0640);
         return d / "out.bin";
       },
       true, "",
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_EQ(readText(p), "new");
         struct stat st;
         ASSERT_EQ(::stat(p.c_str(), &st), 0);
         // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
         // sticky bits. 0640 is not what a new file gets under the common umask of 022 (0644), so
         // a mode that was not carried over shows.
         EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps who may read it";
         EXPECT_FALSE(hasTemporaries(d.path()));
       }},
      {"LinkToAFile",
       [](const ScratchDir& d, RecordingCalls&) {
         writeText(d / "real.bin", "old");
         ::symlink("real.bin", (d / "out.bin").c_str());
         return d / "out.bin";
       },
       true, "",
       [](const ScratchDir& d, const std::string& p) {
         // A rename onto the link's own path would put a regular file where the link was.
         EXPECT_TRUE(isLinkTo(p, "real.bin")) << "the link stays";
         EXPECT_EQ(readText(d / "real.bin"), "new");
         EXPECT_FALSE(hasTemporaries(d.path()));
       }},
      {"DanglingLink",
       [](const ScratchDir& d, RecordingCalls&) {
         ::symlink("missing.bin", (d / "out.bin").c_str());
         return d / "out.bin";
       },
       true, "",
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_TRUE(isLinkTo(p, "missing.bin"));
         EXPECT_EQ(readText(d / "missing.bin"), "new") << "the link's target is made";
       }},
      {"LinkToALink",
       [](const ScratchDir& d, RecordingCalls&) {
         // The chain is out.bin, middle.bin, then top/synced/real.bin, where `top` is itself a
         // link back to the scratch folder. Reaching the real file takes following links to files
         // as well as a linked folder in the middle of a path.
         std::filesystem::create_directory(d / "synced");
         writeText(d / "synced/real.bin", "old");
         ::symlink(d.path().c_str(), (d / "top").c_str());
         ::symlink("top/synced/real.bin", (d / "middle.bin").c_str());
         ::symlink("middle.bin", (d / "out.bin").c_str());
         return d / "out.bin";
       },
       true, "",
       [](const ScratchDir& d, const std::string& p) {
         EXPECT_TRUE(isLinkTo(p, "middle.bin"));
         EXPECT_TRUE(isLinkTo(d / "middle.bin", "top/synced/real.bin"));
         EXPECT_EQ(readText(d / "synced/real.bin"), "new");
         // A rename works only within one file system, so the real file's folder is the one to
         // search for leftovers, not the folder of out.bin.
         EXPECT_FALSE(hasTemporaries(d / "synced"));
       }},
      {"CharacterDevice",
       [](const ScratchDir& d, RecordingCalls&) {
         // A private copy of /dev/null: the real one is never put at risk.
         const std::string p = d / "null";
         // Making a device node takes privileges; without them mknod fails and the empty path
         // skips the case. On Linux, 1 and 3 are the numbers of /dev/null.
         return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? p : std::string();
       },
       true, "",
       [](const ScratchDir& d, const std::string& p) {
         struct stat st;
         // lstat does not follow links, so a link put in the device's place would be noticed too.
         ASSERT_EQ(::lstat(p.c_str(), &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still the device";
         // The device is the only entry, which rules out a temporary of whatever name.
         EXPECT_EQ(d.names().size(), 1u);
       }},
      {"FullDevice",
       [](const ScratchDir& d, RecordingCalls&) {
         const std::string p = d / "full";
         // Numbers 1 and 7 are /dev/full on Linux, where a write fails with ENOSPC. The error here
         // comes from the kernel, while the FullDisk case has it played by the calls.
         return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? p : std::string();
       },
       false, "write: No space left on device",
       [](const ScratchDir&, const std::string& p) {
         struct stat st;
         ASSERT_EQ(::lstat(p.c_str(), &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
       }},
      {"FifoWithoutReader",
       [](const ScratchDir& d, RecordingCalls&) {
         const std::string p = d / "pipe";
         ::mkfifo(p.c_str(), 0644);
         // Nobody opens the reading end. A blocking open for writing would wait forever here,
         // while a non-blocking one fails at once with ENXIO.
         return p;
       },
       false, "Output is a named pipe that nobody reads: <path>",
       [](const ScratchDir& d, const std::string& p) {
         struct stat st;
         ASSERT_EQ(::lstat(p.c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
         EXPECT_EQ(d.names().size(), 1u);
       }},
      {"Folder",
       [](const ScratchDir& d, RecordingCalls&) {
         std::filesystem::create_directory(d / "adir");
         return d / "adir";
       },
       false, "Output is a folder: <path>",
       [](const ScratchDir& d, const std::string&) {
         EXPECT_TRUE(std::filesystem::is_empty(d / "adir"));
         EXPECT_EQ(d.names().size(), 1u);
       }},
      {"FolderWithASlash",
       [](const ScratchDir& d, RecordingCalls&) {
         std::filesystem::create_directory(d / "adir");
         // The reason repeats the path as it was given, so the expected text ends in the slash as
         // well.
         return d / "adir/";
       },
       false, "Output is a folder: <path>",
       [](const ScratchDir& d, const std::string&) {
         EXPECT_TRUE(std::filesystem::is_empty(d / "adir"));
       }},
      {"Socket",
       [](const ScratchDir& d, RecordingCalls&) {
         const std::string p = d / "sock";
         // Binding is what creates the socket's file; closing the descriptor afterwards leaves
         // that file in the folder.
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         // The length is tested first, so a scratch path too long for sun_path is never bound
         // under its cut-off name; the case is skipped instead.
         const bool bound =
             p.size() < sizeof address.sun_path &&
             ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         ::close(s);
         return bound ? p : std::string();
       },
       false, "Output is a socket: <path>",
       [](const ScratchDir& d, const std::string&) { EXPECT_EQ(d.names().size(), 1u); }},
      {"ReadOnlyFolder",
       [](const ScratchDir& d, RecordingCalls& calls) {
         std::filesystem::create_directory(d / "ro");
         ::chmod((d / "ro").c_str(), 0555);
         // Root writes into any folder; the refusal it would meet otherwise
         // is played by the calls.
         if (::geteuid() == 0) {
           calls.failCall = "create";
           calls.failErrno = EACCES;
         }
         return d / "ro/out.bin";
       },
       false, "Output cannot be created: <path>: Permission denied",
       [](const ScratchDir& d, const std::string&) {
         ::chmod((d / "ro").c_str(), 0755);
         EXPECT_TRUE(std::filesystem::is_empty(d / "ro"));
       }},
      {"FullDisk",
       [](const ScratchDir& d, RecordingCalls& calls) {
         writeText(d / "out.bin", "old");
         calls.failCall = "write";
         calls.failErrno = ENOSPC;
         return d / "out.bin";
       },
       false, "write: No space left on device",
       [](const ScratchDir& d, const std::string& p) {
         // The old content survives because the failing write goes to the temporary, not to
         // out.bin.
         EXPECT_EQ(readText(p), "old");
         EXPECT_FALSE(hasTemporaries(d.path()));
       }},
  };
  return cases;
}

// Holds no state; each test makes its own folder and calls. The table's cases register as
// Table/OutputKinds, apart from the plain tests that use the name OutputKinds below.
class OutputKinds : public ::testing::TestWithParam<OutputCase> {};

// Sets the output up, writes three bytes to it ("new" without its closing zero), then compares the
// result and lets the case inspect the disk.
TEST_P(OutputKinds, EndAsTheUserExpects) {
  const OutputCase& c = GetParam();
  ScratchDir dir;
  RecordingCalls calls;
  const std::string path = c.setUp(dir, calls);
  if (path.empty()) GTEST_SKIP() << "cannot be made here";
  const AtomicWriteResult result =
      writeFileAtomically(path, reinterpret_cast<const uint8_t*>("new"), 3, calls);
  EXPECT_EQ(result.ok, c.ok) << result.reason;
  std::string reason = c.reason;
  const size_t at = reason.find("<path>");
  // Only the first <path> is replaced; 6 is its length. Reasons without one, such as those of a
  // failed write, are compared as they stand.
  if (at != std::string::npos) reason.replace(at, 6, path);
  EXPECT_EQ(result.reason, reason);
  c.check(dir, path);
  // Only a reported success promises that the bytes outlast a crash, so a failed write is not
  // asked about losses.
  if (result.ok) {
    EXPECT_EQ(calls.crashLosses(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputKinds, ::testing::ValuesIn(outputCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputKinds, PipeWithAReaderGetsTheBytesDirectly) {
  ScratchDir dir;
  const std::string path = dir / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  // Opened before the write so that the pipe has a reader. O_NONBLOCK keeps this open from waiting
  // for a writer that would only come later in the same thread.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RecordingCalls calls;
  const AtomicWriteResult result =
      writeFileAtomically(path, reinterpret_cast<const uint8_t*>("new"), 3, calls);
  EXPECT_TRUE(result.ok) << result.reason;
  // Zero-filled, so the three bytes read are followed by a zero and can be compared as a C string.
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  ::close(reader);
  EXPECT_STREQ(got, "new");
  // A rename would replace the pipe with a regular file, and the reader would get nothing.
  EXPECT_EQ(calls.count("rename"), 0);
  EXPECT_EQ(calls.count("sync"), 0) << "a pipe has nothing to sync";
  struct stat st;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// /dev/stdout is a link into /proc whose text names no file ("pipe:[123]"):
// the pipe behind it is written through the link.
TEST(OutputKinds, LinkIntoProcReachesThePipe) {
  ScratchDir dir;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string path = dir / "stdout";
  // With a write end numbered 4 the link reads /proc/self/fd/4; opening it reaches the pipe
  // itself, although its resolved text names no file.
  ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), path.c_str()), 0);
  const AtomicWriteResult result =
      writeFileAtomically(path, reinterpret_cast<const uint8_t*>("new"), 3);
  ::close(ends[1]);
  EXPECT_TRUE(result.ok) << result.reason;
  char got[8] = {};
  // The three bytes wait in the pipe's buffer, so writing and then reading in one thread does not
  // block.
  EXPECT_EQ(::read(ends[0], got, sizeof got), 3);
  ::close(ends[0]);
  EXPECT_STREQ(got, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(path));
}

TEST(OutputKinds, LinkLoopIsRefused) {
  // The two links name each other, so following either never arrives at a file.
  ScratchDir dir;
  ::symlink("b", (dir / "a").c_str());
  ::symlink("a", (dir / "b").c_str());
  const AtomicWriteResult result =
      writeFileAtomically(dir / "a", reinterpret_cast<const uint8_t*>("new"), 3);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "Output is a link that loops: " + (dir / "a"));
}

// A call failing on the way to the output: the write is refused before any
// work, with the reason, and the file the link leads to is left as it was.
TEST(OutputKinds, AFailureOnTheWayIsRefusedBeforeAnyWork) {
  struct {
    const char* call;
    // Chosen so that the failing call is really made: an existing file for stat and realpath, a
    // missing one for readlink, a pipe for unblock.
    const char* linkTo;  // what out.bin links to
    const char* reason;
  } const table[] = {
      {"stat", "real.bin", "Output cannot be used: <path>: Input/output error"},
      {"realpath", "real.bin", "Output cannot be used: <path>: Input/output error"},
      {"readlink", "missing.bin", "Output cannot be used: <path>: Input/output error"},
      {"unblock", "pipe", "Output cannot be opened: <path>: Input/output error"},
  };
  for (const auto& c : table) {
    ScratchDir dir;
    writeText(dir / "real.bin", "old");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Needed by the pipe row: without a reader the open itself would fail and "unblock" would not
    // be reached. The other rows just carry it along.
    const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ::symlink(c.linkTo, (dir / "out.bin").c_str());
    RecordingCalls calls;
    calls.failCall = c.call;
    const std::string path = dir / "out.bin";
    const AtomicWriteResult result =
        writeFileAtomically(path, reinterpret_cast<const uint8_t*>("new"), 3, calls);
    ::close(reader);
    EXPECT_FALSE(result.ok) << c.call;
    std::string reason = c.reason;
    // Every row has to contain <path>; without it `find` gives npos and `replace` throws.
    reason.replace(reason.find("<path>"), 6, path);
    EXPECT_EQ(result.reason, reason) << c.call;
    EXPECT_EQ(calls.count("write"), 0) << c.call;
    EXPECT_EQ(readText(dir / "real.bin"), "old") << c.call;
    // The same three names in each row: no temporary is left, and missing.bin has not been made.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.bin", "pipe", "real.bin"})) << c.call;
  }
}

// Every call a replacement makes, in its order, and what a failure of each
// comes to: the message, and whether the new file is in place (the old one
// is left whole otherwise). No failure leaves a temporary file behind.
struct StepFailure {
  // Serves both as the call to fail and as the entry expected in the log, so it must match the
  // recorder's name for the call.
  const char* call;
  // Counted from 1. Closing happens twice in a save, first for the temporary and then for the
  // folder, so "close" has two rows.
  int use;             // which use of the call fails
  bool ok;             // the save still counts as done
  const char* reason;  // <path> for the output's path
  // Kept apart from `ok` because a save can be reported as failed with the new file already there,
  // as when syncing the folder fails after the rename.
  bool newFileInPlace;
};

// Read by two tests: the row order is the expected call order, and each row is also a failure to
// play. A call added to the writer needs a row at its place in the sequence.
const StepFailure SAVE_CALLS[] = {
    {"lstat", 1, false, "Output cannot be used: <path>: Input/output error", false},
    {"create", 1, false, "Output cannot be created: <path>: Input/output error", false},
    {"flock", 1, true, "", true},
    {"fstat", 1, true, "", true},
    {"write", 1, false, "write: Input/output error", false},
    {"chmod", 1, false, "chmod: Input/output error", false},
    {"sync", 1, false, "sync: Input/output error", false},
    {"close", 1, false, "close: Input/output error", false},
    {"rename", 1, false, "rename: Input/output error", false},
    // The new file is in place, but a crash could still bring the old one back.
    {"open folder", 1, false, "sync folder: Input/output error", true},
    {"sync folder", 1, false, "sync folder: Input/output error", true},
    {"close", 2, true, "", true},  // the folder's, once it is synced
};

TEST(FileWriter, ReplacesAFileInThisOrder) {
  ScratchDir dir;
  writeText(dir / "out.bin", "old");
  RecordingCalls calls;
  ASSERT_TRUE(
      writeFileAtomically(dir / "out.bin", reinterpret_cast<const uint8_t*>("new"), 3, calls).ok);
  std::vector<std::string> expected;
  for (const StepFailure& step : SAVE_CALLS) expected.push_back(step.call);
  // The whole log is compared, so an extra or missing call fails the test just as a changed order
  // does.
  EXPECT_EQ(calls.log, expected);
  EXPECT_EQ(calls.crashLosses(), std::vector<std::string>{});
}

// The test library finds this through the argument's type, so it has to stay in the namespace of
// StepFailure. The second close prints as "close #2".
void PrintTo(const StepFailure& step, std::ostream* os) { *os << step.call << " #" << step.use; }

class FailingStep : public ::testing::TestWithParam<StepFailure> {};

TEST_P(FailingStep, IsReportedAndLeavesNoTemporary) {
  const StepFailure& step = GetParam();
  ScratchDir dir;
  const std::string path = dir / "out.bin";
  writeText(path, "old");
  RecordingCalls calls;
  calls.failCall = step.call;
  calls.failAt = step.use;
  const AtomicWriteResult result =
      writeFileAtomically(path, reinterpret_cast<const uint8_t*>("new"), 3, calls);
  // Guards against a row that passes without testing anything: if the call were made fewer times
  // than `use`, the played failure would never happen.
  ASSERT_GE(calls.count(step.call), step.use) << "the failure was never reached";
  EXPECT_EQ(result.ok, step.ok);
  std::string reason = step.reason;
  const size_t at = reason.find("<path>");
  if (at != std::string::npos) reason.replace(at, 6, path);
  EXPECT_EQ(result.reason, reason);
  EXPECT_EQ(readText(path), step.newFileInPlace ? "new" : "old");
  EXPECT_FALSE(hasTemporaries(dir.path()));
  if (result.ok) {
    EXPECT_EQ(calls.crashLosses(), std::vector<std::string>{});
  }
}

// Spaces are not allowed in test names, so "sync folder" becomes sync_folder. The use is added
// above 1, giving close and close2; two equal names would be refused.
INSTANTIATE_TEST_SUITE_P(Table, FailingStep, ::testing::ValuesIn(SAVE_CALLS), [](const auto& info) {
  std::string name = info.param.call;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name + (info.param.use > 1 ? std::to_string(info.param.use) : "");
});

// The system may take fewer bytes than asked (a signal, a full pipe, a file
// system over the network): the writer goes on from the first byte not
// taken until every byte is written.
struct ShortWriteCase {
  const char* what;
  std::vector<size_t> takes;  // what each write takes at most, then all
  bool interruptedFirst;      // the first write fails with EINTR
  // Taking nothing counts as a failure rather than a reason to try again, since the loop might
  // otherwise never end.
  bool ok;                    // false: a write takes nothing, which ends it
};

void PrintTo(const ShortWriteCase& c, std::ostream* os) { *os << c.what; }

const size_t SHORT_WRITE_BYTES = 1000;

// The limits apply to successive writes, and a write after the last one takes all that is left:
// the uneven pieces add up to 968 bytes, leaving 32 for a final write. In the last row the zero
// comes after 10 bytes, with 990 still to go.
const ShortWriteCase SHORT_WRITES[] = {
    {"whole", {}, false, true},
    {"one byte short", {SHORT_WRITE_BYTES - 1}, false, true},
    {"a byte at a time at first", {1, 1, 1, 1}, false, true},
    {"uneven pieces", {3, 700, 1, 64, 200}, false, true},
    {"interrupted then short", {5}, true, true},
    {"short then nothing taken", {10, 0}, false, false},
};

class ShortWrites : public ::testing::TestWithParam<ShortWriteCase> {};

TEST_P(ShortWrites, WriteEveryByteOnce) {
  const ShortWriteCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir / "out.bin";
  writeText(path, "old");
  std::vector<uint8_t> bytes(SHORT_WRITE_BYTES);
  // The pattern repeats only every 251 bytes and neighbours differ, so a piece written twice, left
  // out or shifted shows in the comparison. Index 35 gives 245 and index 36 gives 252 % 251 = 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 % 251);
  RecordingCalls calls;
  calls.shortWrites = c.takes;
  // EINTR means that the write was interrupted before taking anything, so the writer has to repeat
  // it, not report it.
  if (c.interruptedFirst) {
    calls.failCall = "write";
    calls.failErrno = EINTR;
  }
  const AtomicWriteResult result = writeFileAtomically(path, bytes.data(), bytes.size(), calls);
  EXPECT_EQ(result.ok, c.ok) << result.reason;
  if (c.ok) {
    EXPECT_EQ(readBytes(path), bytes);
  } else {
    // A write that takes nothing sets no error of its own; the expected reason is the general
    // input/output error.
    EXPECT_EQ(result.reason, "write: Input/output error");
    EXPECT_EQ(readText(path), "old");
  }
  EXPECT_FALSE(hasTemporaries(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Table, ShortWrites, ::testing::ValuesIn(SHORT_WRITES),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST(FileWriter, LeftoversAreRemovedButNotATemporaryInUse) {
  ScratchDir dir;
  // Has to live to the end of the test: its destruction would remove the temporary that the
  // cleanup is meant to spare.
  OutputTarget running = prepareOutput(dir / "live.bin");
  ASSERT_EQ(running.kind(), OutputKind::Replace);
  // Has the name of a temporary for killed.bin, but no writer holds it, as after a process that
  // was killed midway.
  writeText(dir / ".killed.bin.Ab12Cd", "half a render");
  std::filesystem::create_directory(dir / ".folder.bin.Ab12Cd");
  // Of the three matching entries only the abandoned file counts: live.bin's temporary is in use,
  // and a folder is left alone whatever its name.
  EXPECT_EQ(removeLeftoverTemporaries(dir.path(), ".bin"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / ".killed.bin.Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(running.temporary())) << "its writer still holds it";
  EXPECT_TRUE(std::filesystem::exists(dir / ".folder.bin.Ab12Cd"));
}

TEST(FileWriter, UnusedTargetRemovesItsTemporary) {
  ScratchDir dir;
  std::string temporary;
  {
    OutputTarget target = prepareOutput(dir / "out.bin");
    // Copied out as a string because the target no longer exists when the path is checked again.
    temporary = target.temporary();
    EXPECT_TRUE(std::filesystem::exists(temporary));
  }
  // The target went out of scope without anything being written, and its destructor alone has to
  // clear the temporary away.
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

}  // namespace
}  // namespace quorvel
