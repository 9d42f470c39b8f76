// What a file, a folder or a user can do to the running program: special
// files, huge or hostile samples and songs, levels changed while the audio
// thread mixes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/atomic_file.h"
#include "song/song_file.h"
#include "testing/files.h"
#include "testing/limits.h"

namespace quorvel::test {

namespace {

class Reliability : public AppFixture {
 protected:
  // Points channel c's voice at a long sample with data, so the audio thread
  // keeps reading its gains.
  void playLongSample(int32_t c) {
    app->audio.lock();
    Sample& sample = app->song.sampleBank[app->song.channels[static_cast<size_t>(c)].sampleIndex];
    constexpr uint32_t bytes = 44100 * 4 * 20;  // 20 s
    sample.data.reset(new uint8_t[bytes]());
    sample.length = bytes;
    app->audio.voices[static_cast<size_t>(c)].sample = &sample;
    app->audio.voices[static_cast<size_t>(c)].position = 0;
    app->audio.unlock();
  }
};

}  // namespace

// Mute and the level keys change the gains without the audio lock while the
// callback reads them; under ThreadSanitizer a plain store here is a report.
TEST_F(Reliability, LevelsChangeWhileTheCallbackMixes) {
  const int32_t c = addTestChannel();
  playLongSample(c);
  Channel& channel = app->song.channels[static_cast<size_t>(c)];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int changes = 0;
  while (std::chrono::steady_clock::now() < until) {
    app->editor.toggleChannelMute(c);
    app->editor.toggleMuteAll();
    app->editor.toggleMuteAll();
    if (channel.muted == 0) {
      channel.changeVolume(changes % 2 ? 1 : -1);
      channel.changeLeft(-1);
      channel.changeRight(-1);
    }
    ++changes;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The voice was read by the callback all along.
  app->audio.lock();
  const int32_t position = app->audio.voices[static_cast<size_t>(c)].position;
  app->audio.unlock();
  EXPECT_GT(position, 0);
  EXPECT_GT(changes, 10);
}

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a song file: header, the given path lines, no channels.
std::string songWithPaths(const std::vector<std::string>& paths, int32_t channels = 0) {
  std::string out;
  auto put = [&](int32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  put(SONG_FILE_VERSION);
  put(0);
  put(120);
  put(4);
  put(channels);
  put(static_cast<int32_t>(paths.size()));
  for (const std::string& p : paths) out += p + "\n";
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t v : {0, 127, 127, 0, 254, 127, 127}) put(v);
    out.append(128, '\0');
  }
  return out;
}

}  // namespace

// A named pipe in saves/ or samples/ would hold the program in open() until
// some process writes to it; both are refused at once.
TEST_F(Reliability, NamedPipesAreRefusedWithoutWaiting) {
  testing::NamedPipe song("saves/pipe.plix");
  testing::NamedPipe sample("samples/pipe.wav");
  ASSERT_TRUE(song.made() && sample.made());

  app->lines.songBrowser = true;
  EXPECT_LT(testing::millisecondsOf([&] { loadSong(*app, "pipe.plix"); }), 1500);
  EXPECT_EQ(app->status.text, "Error occured while loading song \"saves/pipe.plix\"");

  app->lines.sampleBrowser = true;
  EXPECT_LT(testing::millisecondsOf([&] { addChannelFromFile(*app, "pipe.wav"); }), 1500);
  EXPECT_EQ(app->status.text, "Not a regular file: ./samples/pipe.wav");
  EXPECT_TRUE(app->song.channels.empty());
  EXPECT_EQ(app->song.sampleBank.size(), 0);
  EXPECT_FALSE(app->lines.sampleBrowser);
}

// A song listing one path thousands of times decodes it once; every index
// shares that sample, and an empty path gives the empty sample.
TEST_F(Reliability, ARepeatedPathIsDecodedOnce) {
  test::writeWav("samples/kick.wav", 4410);
  std::vector<std::string> paths(3000, "./samples/kick.wav");
  paths.insert(paths.begin() + 10, 500, "");
  paths.push_back("./samples/kick.wav");
  folder->writeFile("saves/many.plix", songWithPaths(paths, 2));

  loadSong(*app, "many.plix");
  EXPECT_EQ(app->status.text, "Song loaded!");
  const SampleBank& bank = app->song.sampleBank;
  ASSERT_EQ(bank.size(), static_cast<int32_t>(paths.size()));
  ASSERT_FALSE(bank[0].empty());
  for (int32_t i = 0; i < bank.size(); ++i) {
    EXPECT_EQ(bank[i].path, paths[static_cast<size_t>(i)]);
    if (paths[static_cast<size_t>(i)].empty())
      EXPECT_TRUE(bank[i].empty()) << i;
    else
      ASSERT_EQ(bank[i].data.get(), bank[0].data.get()) << i;
  }
  EXPECT_EQ(app->song.channels.size(), 2u);

  // Nothing visible changes: the song saves back byte for byte.
  app->song.songName = "again";
  saveSong(*app);
  EXPECT_EQ(readFile("saves/again.plix"), readFile("saves/many.plix"));
}

// A sample file whose name holds a line feed could never be written to a
// song file; it is refused when chosen, so the song stays saveable.
TEST_F(Reliability, ASampleNameWithALineFeedIsRefused) {
  test::writeWav("samples/a\nb.wav", 100);
  app->lines.sampleBrowser = true;
  addChannelFromFile(*app, "a\nb.wav");
  EXPECT_EQ(app->status.text, "A sample name cannot hold a line feed.");
  EXPECT_TRUE(app->song.channels.empty());
  EXPECT_EQ(app->song.sampleBank.size(), 0);
  EXPECT_FALSE(app->lines.sampleBrowser);

  app->song.songName = "fine";
  saveSong(*app);
  EXPECT_EQ(app->status.text, "\"saves/fine.plix\" saved.");
}

// What a save, a render or a MIDI export killed half-way leaves is removed
// at start-up and before the song list is read again; anything else of a
// similar name stays.
TEST_F(Reliability, LeftoverTemporaryFilesAreRemovedBeforeListing) {
  // A long song name is cut to 200 bytes in the temporary name, extension and all.
  const std::vector<std::string> leftovers = {
      ".mysong.plix.a1B2c3", ".x.plix.ZZZZZZ",     "." + std::string(200, 'n') + ".q1W2e3",
      ".mysong.wav.a1B2c3",  ".mysong.mid.a1B2c3", ".mysong.flac.a1B2c3",
      ".mysong.mp3.a1B2c3"};
  const std::vector<std::string> kept = {".mysong.plix.a1B2c",
                                         "mysong.plix.a1B2c3",
                                         ".notes.txt.a1B2c3",
                                         ".mysong.plix.a1B2c!",
                                         ".mysong.plix",
                                         "keep.plix",
                                         "." + std::string(199, 'n') + ".q1W2e3"};
  auto plant = [&] {
    for (const std::string& name : leftovers) folder->writeFile("saves/" + name, "half");
    for (const std::string& name : kept) folder->writeFile("saves/" + name, "mine");
    fs::create_directory("saves/.dir.plix.a1B2c3");
  };
  auto expectCleaned = [&](const std::vector<std::string>& entries) {
    for (const std::string& name : leftovers) {
      EXPECT_FALSE(fs::exists("saves/" + name)) << name;
      EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 0) << name;
    }
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists("saves/" + name)) << name;
    EXPECT_TRUE(fs::is_directory("saves/.dir.plix.a1B2c3"));
  };

  plant();
  app->song.songName = "new";
  saveSong(*app);
  expectCleaned(app->browsers.songEntries);

  // A render still running holds its temporary file: it is not a leftover.
  {
    OutputTarget rendering = prepareOutput("saves/long.wav");
    app->song.songName = "again";
    saveSong(*app);
    EXPECT_TRUE(fs::exists(rendering.temporary()));
  }

  plant();
  shutDownNow();
  FakeSeams seams2;
  RecordingPlatform platform2;
  App second(seams2, platform2);
  int status = -1;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(startUp(second, &status));
  ::testing::internal::GetCapturedStderr();
  expectCleaned(second.browsers.songEntries);
  shutDown(second);
}

// A new channel in a long song takes megabytes; when memory runs out it is
// not added, the status line says so, and the program goes on.
TEST_F(Reliability, ANewChannelWithoutMemoryIsNotAdded) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  test::writeWav("samples/kick.wav", 100);
  while (app->song.lastPattern < MAX_LAST_PATTERN) app->song.growLastPattern();
  bool refused = false;
  {
    testing::AddressSpaceCap cap(96u << 20);
    ASSERT_TRUE(cap.ok());
    for (int i = 0; i < MAX_CHANNELS && !refused; ++i) {
      const size_t before = app->song.channels.size();
      app->lines.sampleBrowser = true;
      addChannelFromFile(*app, "kick.wav");
      refused = app->song.channels.size() == before;
    }
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(app->status.text, "Not enough memory for a new channel.");
  EXPECT_FALSE(app->lines.sampleBrowser);
  for (size_t c = 0; c < app->song.channels.size(); ++c) {
    EXPECT_EQ(app->song.channels[c].id, static_cast<int32_t>(c));
    EXPECT_EQ(app->song.channels[c].patterns.size(), static_cast<size_t>(MAX_LAST_PATTERN) + 1);
  }
  runPasses(2);  // the program goes on
}

// A sample too large for the memory left ends the load with the load error:
// the samples before it stay, no channel refers to what is missing, and the
// program goes on.
TEST_F(Reliability, ASampleTooLargeForMemoryEndsTheLoadWithTheError) {
  if (const char* why = testing::whyNoAddressSpaceCap()) GTEST_SKIP() << why;
  test::writeWav("samples/kick.wav", 100);
  // 9 minutes, 95 MB: read straight into place, it still needs more than
  // the room, and more than the allocator's thread heaps reserve (64 MiB).
  test::writeWav("samples/long.wav", 44100 * 540);
  folder->writeFile(
      "saves/big.plix",
      songWithPaths({"./samples/kick.wav", "./samples/long.wav", "./samples/kick.wav"}, 3));
  addTestChannel();
  app->transport.currentPattern = 0;
  app->transport.playing = true;
  {
    testing::AddressSpaceCap cap(24u << 20);
    ASSERT_TRUE(cap.ok());
    loadSong(*app, "big.plix");
  }
  EXPECT_EQ(app->status.text, "Error occured while loading song \"saves/big.plix\"");
  ASSERT_EQ(app->song.sampleBank.size(), 1);
  EXPECT_FALSE(app->song.sampleBank[0].empty());
  EXPECT_TRUE(app->song.channels.empty());
  EXPECT_FALSE(app->transport.playing);
  fs::remove("samples/long.wav");
  runPasses(2);
}

}  // namespace quorvel::test
