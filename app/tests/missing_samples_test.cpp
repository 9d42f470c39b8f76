// Desktop: a song whose sample files are gone loads, says which are missing
// and shows those channels as such, and saves back as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/tests/test_support.h"
#include "song/song_file.h"
#include "testing/files.h"

namespace quorvel {
namespace {

class MissingSamples : public test::AppFixture {
 protected:
  void SetUp() override {
    if (!DESKTOP_BUILD) GTEST_SKIP() << "the notice is a desktop addition";
    test::AppFixture::SetUp();
  }
  // A song over these sample paths, one channel each, saved as saves/NAME.plix.
  std::vector<uint8_t> saveSongOver(const std::vector<std::string>& paths,
                                    const std::string& name) {
    Song song;
    for (const std::string& p : paths) {
      song.sampleBank.append(std::make_unique<Sample>(p));
      song.addChannel(song.sampleBank.size() - 1);
    }
    EXPECT_TRUE(writeSongFile("saves/" + name + ".plix", song).ok);
    return encodeSong(song);
  }
  // The status line's messages over the next seconds, each once.
  std::vector<std::string> messagesShown() {
    std::vector<std::string> seen;
    for (int i = 0; i < 60; ++i) {
      runPass(*app);
      if (app->status.shown && (seen.empty() || seen.back() != app->status.text))
        seen.push_back(app->status.text);
      advance(100);
    }
    return seen;
  }
};

struct MissingCase {
  std::vector<std::string> paths;
  std::vector<std::string> messages;
  std::vector<bool> missing;  // per channel
};

TEST_F(MissingSamples, TheLoadSaysWhatIsMissingAfterItsOwnMessage) {
  test::writeWav("samples/kick.wav", 100);
  const MissingCase cases[] = {
      {{"./samples/kick.wav"}, {"Song loaded!"}, {false}},
      {{"./samples/kick.wav", "./samples/kikk.wav"},
       {"Song loaded!", "1 sample missing: ./samples/kikk.wav"},
       {false, true}},
      {{"./samples/a.wav", "./samples/kick.wav", "./samples/b.wav", "./samples/c.wav"},
       {"Song loaded!", "3 samples missing"},
       {true, false, true, true}},
      // A line without a path names nothing to look for.
      {{"", "./samples/kick.wav"}, {"Song loaded!"}, {false, false}},
  };
  int n = 0;
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "song" + std::to_string(n++);
    const std::vector<uint8_t> bytes = saveSongOver(c.paths, name);
    loadSong(*app, name + ".plix");
    EXPECT_EQ(messagesShown(), c.messages);
    ASSERT_EQ(app->song.channelCount(), static_cast<int32_t>(c.missing.size()));
    for (size_t i = 0; i < c.missing.size(); ++i) {
      const Channel& channel = app->song.channels[i];
      EXPECT_EQ(app->song.sampleBank[channel.sampleIndex].missing, c.missing[i]) << "channel " << i;
    }
    // The paths stay, so the song saves back byte for byte.
    EXPECT_EQ(encodeSong(app->song), bytes);
  }
}

TEST_F(MissingSamples, AMissingSampleIsDrawnAsSuch) {
  test::writeWav("samples/kick.wav", 100);
  saveSongOver({"./samples/kick.wav", "./samples/gone.wav"}, "two");
  loadSong(*app, "two.plix");
  runPasses(2);
  // The name of the working channel is white, the missing one's is not.
  const Rect row0 = drawnRect(ControlId::StepCells, 0, 0);
  const Rect row1 = drawnRect(ControlId::StepCells, 0, 1);
  EXPECT_TRUE(videoShowsText("C0:kick", 4, row0.y + 2));
  EXPECT_FALSE(videoShowsText("C1:gone", 4, row1.y + 2));
  bool red = false;
  for (int x = 4; x < 80 && !red; ++x)
    for (int y = row1.y + 2; y < row1.y + 10 && !red; ++y) red = videoPixel(x, y) == rgb(255, 0, 0);
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace quorvel
