// A controller played into the real MIDI port: a JACK server with its dummy
// driver (or the ALSA sequencer where the machine has one), a sender of our
// own playing notes into "quorvel" while the song plays and records, the
// steps written, and the sound the audio device was handed (SDL's disk
// driver keeps it).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/midi_input.h"
#include "app/tests/test_support.h"

#ifdef QUORVEL_MIDI
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVEL_UNDER_TSAN 1
#endif
#endif

namespace quorvel::test {
namespace {

void quietJack(const char*) {}

bool jackAnswers() {
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_client_t* probe = jack_client_open("quorvel-test-probe", JackNoStartServer, nullptr);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

// Where `program` is found on the search path; empty when nowhere.
std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The machine an ELF file is built for (its e_machine field, in the file's
// own byte order); 0 when it cannot be read.
unsigned elfMachine(const std::string& path) {
  unsigned char header[20] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  const bool bigEndian = header[5] == 2;
  return bigEndian ? header[18] << 8 | header[19] : header[19] << 8 | header[18];
}

// A JACK server of the test's own (its own name, so that it meets no other
// server on the machine), with the dummy driver in place of a sound card.
class JackServer {
 public:
  // Empty when it started; otherwise why not.
  std::string start() {
    const std::string jackd = onPath("jackd");
    if (jackd.empty()) return "jackd is not installed (Debian package jackd2)";
    // A test built for another CPU runs under an emulator (/proc/self/exe
    // is still its own file), while jackd is the machine's. Client and
    // server share memory laid out by one build of libjack: such a client
    // crashes on the server's structures instead of failing to connect.
    if (elfMachine(jackd) != elfMachine("/proc/self/exe"))
      return "jackd is built for another CPU than this test, which runs under an emulator; a "
             "JACK client works only with a server of its own build";
    name_ = "quorvel-test-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_ = fork();
    if (pid_ == 0) {
      // Its chatter would bury the test's own output.
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("jackd", "jackd", "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return "fork failed";
    for (int i = 0; i < 100; ++i) {
      if (jackAnswers()) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return "jackd -d dummy ended at once";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "jackd -d dummy did not answer within 10 s";
  }
  ~JackServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("JACK_DEFAULT_SERVER");
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

constexpr int16_t FIRST_VALUE = 4000;   // channel 0's sample
constexpr int16_t SECOND_VALUE = 8000;  // channel 1's sample
// What one voice over `value` gives at the default gain of 127.
int16_t played(int16_t value) { return static_cast<int16_t>(((value * 127) >> 8) - 1); }

struct EndToEndCase {
  const char* name;
  bool midiIn;  // quorvel connects the sender (--midi-in) instead of the other way
};
void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

class MidiEndToEnd : public AppFixture, public ::testing::WithParamInterface<EndToEndCase> {
 protected:
  void SetUp() override {
#ifdef QUORVEL_UNDER_TSAN
    // libjack's threads and ring buffers are not instrumented: the sanitizer
    // reports their lock-free hand-overs as races and stops at the end of
    // their threads. The queue between the MIDI thread and the loop is
    // checked with a thread of our own (HitQueueThreads).
    GTEST_SKIP() << "not under ThreadSanitizer: libjack is not instrumented";
#endif
    const bool alsa = access("/dev/snd/seq", R_OK | W_OK) == 0;
    if (!alsa) {
      const std::string why = jack_.start();
      if (!why.empty()) GTEST_SKIP() << "no MIDI system: /dev/snd/seq is missing and " << why;
    }
    api_ = alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
    sender_.emplace(api_, "quorvel-test-sender");
    if (GetParam().midiIn) {
      sender_->openVirtualPort("pads");
      options.midiSource = "pads";
    }
    setenv("SDL_DISKAUDIOFILE", "captured.raw", 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    audioDriver = "disk";
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(app->midi, nullptr) << "the MIDI port did not open";
    EXPECT_STREQ(app->midi->system(), alsa ? "ALSA" : "JACK");
    if (!GetParam().midiIn) connectSender();
  }

  void connectSender() {
    const unsigned count = sender_->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      const std::string name = sender_->getPortName(i);
      if (name.find("quorvel:quorvel") == std::string::npos &&
          name.rfind("quorvel:", 0) == std::string::npos)
        continue;
      sender_->openPort(i, "out");
      return;
    }
    FAIL() << "no port named quorvel among " << count;
  }

  void send(std::vector<unsigned char> message) { sender_->sendMessage(&message); }

  // Passes on the real clock, as the main loop runs them.
  void pass() {
    seams.now = SDL_GetTicks();
    runPass(*app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  JackServer jack_;
  RtMidi::Api api_ = RtMidi::UNSPECIFIED;
  std::optional<RtMidiOut> sender_;
};

TEST_P(MidiEndToEnd, NotesFromAControllerAreRecordedAndHeard) {
  ASSERT_EQ(addSampleChannel(FIRST_VALUE, 1500), 0);
  ASSERT_EQ(addSampleChannel(SECOND_VALUE, 1500), 1);
  app->song.bpm = 60;  // 250 ms steps: room for a loaded machine's delays
  const uint32_t step = static_cast<uint32_t>(app->song.stepDuration());
  seams.pushKey(SDLK_r, KMOD_LCTRL);
  pass();
  pressButton(BTN_SELECT);

  // Pad 1 a fifth into step 2, pad 2 at seven tenths of step 5 (it belongs
  // to step 6); around them what a controller also sends and must not play.
  bool firstSent = false, secondSent = false;
  const uint32_t start = SDL_GetTicks();
  while (app->transport.playing && SDL_GetTicks() - start < 10000) {
    pass();
    const StepClock& clock = app->live.clock;
    const uint32_t into = SDL_GetTicks() - clock.lastStepAt;
    if (clock.lastStep == 2 && !firstSent && into >= step / 5) {
      send({0x90, 60, 100});  // no pad
      send({0x99, 36, 127});
      send({0x89, 36, 0});
      firstSent = true;
    }
    if (clock.lastStep == 5 && !secondSent && into >= step * 7 / 10) {
      send({0x90, 37, 1});
      send({0xB0, 123, 0});  // all notes off
      secondSent = true;
    }
    if (clock.lastStep == 8) pressButton(BTN_SELECT);
  }
  for (int i = 0; i < 20; ++i) pass();  // anything still on its way
  EXPECT_EQ(noteSteps(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  EXPECT_EQ(noteSteps(1), (std::vector<std::pair<int32_t, int32_t>>{{0, 6}}));

  shutDownNow();  // the device closes: the capture is complete
  std::ifstream file("captured.raw", std::ios::binary);
  ASSERT_TRUE(file) << "the disk audio driver wrote nothing";
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::optional<size_t> first, second;
  for (size_t f = 0; f + 4 <= bytes.size(); f += 4) {
    const int16_t left = static_cast<int16_t>(static_cast<uint8_t>(bytes[f]) |
                                              (static_cast<uint8_t>(bytes[f + 1]) << 8));
    if (left == played(FIRST_VALUE) && !first) first = f / 4;
    if (left == played(SECOND_VALUE) && !second) second = f / 4;
  }
  ASSERT_TRUE(first.has_value()) << "pad 1 never reached the output";
  ASSERT_TRUE(second.has_value()) << "pad 2 never reached the output";
  EXPECT_LT(*first, *second);
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiEndToEnd,
                         ::testing::Values(EndToEndCase{"senderConnects", false},
                                           EndToEndCase{"midiInConnects", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel::test

#else

TEST(MidiEndToEnd, NeedsRtMidi) { GTEST_SKIP() << "built without RtMidi and JACK: no MIDI port"; }

#endif
