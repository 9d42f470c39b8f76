/*
 * Builds songs in memory for tests and lists where two songs disagree. Three builders give fixed
 * songs, made from literals and simple arithmetic so that each run gets the same values; two more
 * rebuild a song from a file's parsed data or from another song. songDifferences takes two songs,
 * compares settings, names and sample paths itself and leaves the channels to a helper. Both add
 * their lines to one Differences object, whose list becomes the result.
 */
#include "testing/songs.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>

#include "song/song_layout.h"

namespace quorvel::testing {

Song songWithHiddenPattern() {
  Song song;
  song.bpm = 97;
  song.linesPerBeat = 3;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/drums/snare01.WAV"));
  song.addChannel(0);
  song.addChannel(1);
  song.addChannel(0);
  for (int i = 0; i < 4; ++i) song.growLastPattern();
  song.shrinkLastPattern();  // pattern 4 stays in memory only
  song.channels[0].patterns[0][0] = {1, 0};
  // Pattern 3 is the last one in the song, so index 15 is the song's very last step, while the
  // step set in pattern 4 lies beyond its end.
  song.channels[0].patterns[3][15] = {8, 123456};
  song.channels[0].patterns[4][1] = {2, 0};
  song.channels[1].patterns[1][7] = {13, -42};  // a code that does nothing survives
  song.channels[1].changeLeft(-27);
  song.channels[2].left = 200;
  song.channels[2].right = 54;
  song.channels[2].volume = 254;
  song.channels[2].mute();
  return song;
}

Song songWithUnnamedSample() {
  Song song;
  song.bpm = 97;
  song.linesPerBeat = 3;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/drums/snare01.WAV"));
  song.sampleBank.append(std::make_unique<Sample>(""));
  for (int i = 0; i < 3; ++i) song.addChannel(i % 2);
  song.growLastPattern();
  song.growLastPattern();
  song.channels[1].changeLeft(-40);
  song.channels[2].mute();
  for (int32_t k = 0; k < 16; ++k) {
    song.channels[0].patterns[0][k] = Step{k, k * 1000};
    // Multiplying by 5 modulo 9 gives the kinds 0, 5, 1, 6, 2, 7, 3, 8, 4 and then starts over, so
    // all of 0..8 appear, out of order.
    song.channels[1].patterns[2][k] = Step{(k * 5) % 9, 4 * k};
  }
  song.channels[2].patterns[1][7] = Step{Offset, 123456};
  return song;
}

Song songAtTheLimits() {
  Song song;
  song.lastPattern = 2;
  song.bpm = INT_MAX;
  song.linesPerBeat = 16;
  song.sampleBank.append(std::make_unique<Sample>("./samples/kick.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/caf\xc3\xa9/\xff\x80.wav"));
  song.sampleBank.append(std::make_unique<Sample>("./samples/808/snare.WAV"));
  const int32_t params[] = {0, 1, -1, INT_MIN, INT_MAX, 50, 99, 12345678};
  for (int32_t c = 0; c < 17; ++c) {
    // The channel is built with lastPattern, which therefore has to be set first: the loop below
    // indexes patterns 0..lastPattern without adding any.
    song.channels.emplace_back(c % 3, song.lastPattern);
    // The reference is good for this pass only, as the next emplace_back may move the channels.
    Channel& channel = song.channels.back();
    channel.id = c;
    // The remainder by 255 keeps levels within 0..254: channel 7 gets volume 259 % 255 = 4.
    channel.volume = (c * 37) % 255;
    channel.left = (c * 53) % 255;
    channel.right = (c * 71) % 255;
    channel.savedLeft = 254 - c;
    channel.savedRight = c;
    channel.muted = c % 4 == 3 ? 1 : 0;
    for (int32_t p = 0; p <= song.lastPattern; ++p) {
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        // Over the three loops n takes every value from 0 to 16 * 7 + 2 * 16 + 15 = 159. As 17 and
        // 8 have no common factor, the pair of n % 17 and n % 8 repeats only after 136 values, so
        // every kind meets every param.
        const int32_t n = c * 7 + p * 16 + s;
        Step& step = channel.patterns[static_cast<size_t>(p)][s];
        step.kind = n % 17;
        step.param = params[static_cast<size_t>(n % 8)];
      }
    }
  }
  return song;
}

// songName, lastLoadedName and loadedOnce are not set here and stay as a new Song has them.
Song songFrom(const SongFileData& data) {
  Song song;
  song.lastPattern = data.lastPattern;
  song.bpm = data.bpm;
  song.linesPerBeat = data.linesPerBeat;
  for (size_t i = 0; i < data.samplePaths.size(); ++i)
    song.sampleBank.append(std::make_unique<Sample>(std::string(data.samplePaths[i])));
  song.channels = data.channels;
  return song;
}

// A field added to Channel must be copied and compared below.
static_assert(sizeof(Channel) ==
                  sizeof(ChannelHead) + sizeof(int32_t) + sizeof(std::vector<Pattern>),
              "Channel is its head, its id and its patterns");

Song copyOf(const Song& song) {
  Song copy;
  copy.lastPattern = song.lastPattern;
  copy.bpm = song.bpm;
  copy.linesPerBeat = song.linesPerBeat;
  copy.songName = song.songName;
  copy.lastLoadedName = song.lastLoadedName;
  copy.loadedOnce = song.loadedOnce;
  for (int32_t i = 0; i < song.sampleBank.size(); ++i)
    copy.sampleBank.append(std::make_unique<Sample>(song.sampleBank.path(i)));
  // Copied whole, patterns past lastPattern included, though songDifferences does not look at
  // those.
  copy.channels = song.channels;
  return copy;
}

namespace {

class Differences {
 public:
  // Expected comes first in the call but last in the text: 1 and 0 give "0, not 1". Both must have
  // the same type, or T cannot be deduced.
  template <class T>
  void compare(const std::string& what, const T& expected, const T& actual) {
    if (expected == actual) return;
    std::ostringstream line;
    line << what << ": " << actual << ", not " << expected;
    found.push_back(line.str());
  }
  std::vector<std::string> found;
};

void compareChannels(Differences& d, const Song& expected, const Song& actual) {
  const size_t patterns = static_cast<size_t>(expected.lastPattern) + 1;
  for (int32_t c = 0; c < std::min(expected.channelCount(), actual.channelCount()); ++c) {
    const Channel& e = expected.channels[static_cast<size_t>(c)];
    const Channel& a = actual.channels[static_cast<size_t>(c)];
    const std::string channel = "channel " + std::to_string(c);
    d.compare(channel + " id", e.id, a.id);
    for (const FileField<ChannelHead>& field : RECORD_FIELDS)
      d.compare(channel + " " + field.name, e.*field.member, a.*field.member);
    // Indexing the steps would run past the end of a channel with too few patterns, so the stored
    // counts are compared instead and the next channel follows.
    if (a.patterns.size() < patterns || e.patterns.size() < patterns) {
      d.compare(channel + " patterns", e.patterns.size(), a.patterns.size());
      continue;
    }
    for (size_t p = 0; p < patterns; ++p) {
      for (int32_t s = 0; s < STEPS_PER_PATTERN; ++s) {
        const std::string step =
            channel + " pattern " + std::to_string(p) + " step " + std::to_string(s);
        d.compare(step + " kind", e.patterns[p][s].kind, a.patterns[p][s].kind);
        d.compare(step + " param", e.patterns[p][s].param, a.patterns[p][s].param);
      }
    }
  }
}

}  // namespace

std::vector<std::string> songDifferences(const Song& expected, const Song& actual) {
  Differences d;
  d.compare("lastPattern", expected.lastPattern, actual.lastPattern);
  d.compare("bpm", expected.bpm, actual.bpm);
  d.compare("linesPerBeat", expected.linesPerBeat, actual.linesPerBeat);
  d.compare("songName", expected.songName, actual.songName);
  d.compare("lastLoadedName", expected.lastLoadedName, actual.lastLoadedName);
  d.compare("loadedOnce", expected.loadedOnce, actual.loadedOnce);
  d.compare("samples", expected.sampleBank.size(), actual.sampleBank.size());
  // Only indices that both banks have are read; a difference in size is already noted above.
  for (int32_t i = 0; i < std::min(expected.sampleBank.size(), actual.sampleBank.size()); ++i)
    d.compare("sample " + std::to_string(i) + " path", expected.sampleBank.path(i),
              actual.sampleBank.path(i));
  d.compare("channels", expected.channelCount(), actual.channelCount());
  compareChannels(d, expected, actual);
  return d.found;
}

}  // namespace quorvel::testing
