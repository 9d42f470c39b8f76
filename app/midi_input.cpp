#include "app/midi_input.h"

namespace quorvel {

int32_t padOfMidiMessage(const unsigned char* bytes, size_t size) {
  constexpr unsigned char NOTE_ON = 0x90;
  constexpr int32_t FIRST_PAD_NOTE = 36;
  constexpr int32_t PADS = 9;
  if (size < 3 || (bytes[0] & 0xF0) != NOTE_ON || bytes[2] == 0) return -1;
  const int32_t pad = static_cast<int32_t>(bytes[1]) - FIRST_PAD_NOTE;
  return pad >= 0 && pad < PADS ? pad : -1;
}

}  // namespace quorvel

#ifndef QUORVEL_MIDI

namespace quorvel {
std::unique_ptr<MidiInput> MidiInput::open(HitQueue&, Clock, const std::string&, bool* found) {
  if (found) *found = false;
  return nullptr;
}
}  // namespace quorvel

#else

#include <fcntl.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <vector>

namespace quorvel {

namespace {

void quietJack(const char*) {}
void quietMidi(RtMidiError::Type, const std::string&, void*) {}

// A JACK server answers (without starting one: a server the user did not
// start would take the sound card from under other programs).
bool jackRunning() {
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("quorvel-probe", JackNoStartServer, &status);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

bool alsaSequencerPresent() { return access("/dev/snd/seq", R_OK | W_OK) == 0; }

bool compiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  for (RtMidi::Api a : apis)
    if (a == api) return true;
  return false;
}

class RtMidiInput : public MidiInput {
 public:
  RtMidiInput(RtMidi::Api api, HitQueue& queue, Clock clock)
      : port_(api, "quorvel"), api_(api), queue_(queue), clock_(clock) {
    port_.setErrorCallback(quietMidi, nullptr);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Only notes matter: system exclusive, timing and active sensing are
    // dropped by the library before they reach us.
    port_.ignoreTypes(true, true, true);
    port_.setCallback(received, this);
  }
  ~RtMidiInput() override {
    port_.cancelCallback();
    port_.closePort();
    if (wake_ >= 0) ::close(wake_);
  }

  const char* system() const override { return api_ == RtMidi::UNIX_JACK ? "JACK" : "ALSA"; }
  int wakeDescriptor() const override { return wake_; }
  void drainWake() override {
    uint64_t count = 0;
    if (wake_ >= 0) (void)!::read(wake_, &count, sizeof count);
  }

  bool openPort(const std::string& source, bool* found) {
    if (found) *found = false;
    if (!source.empty()) {
      const unsigned count = port_.getPortCount();
      for (unsigned i = 0; i < count; ++i) {
        if (port_.getPortName(i).find(source) == std::string::npos) continue;
        port_.openPort(i, "quorvel");
        if (found) *found = port_.isPortOpen();
        if (port_.isPortOpen()) return true;
        break;
      }
    }
    port_.openVirtualPort("quorvel");
    return true;
  }

 private:
  // On the MIDI system's thread: a stamp, a push, a wake-up; nothing that
  // could wait or allocate.
  static void received(double, std::vector<unsigned char>* message, void* self) {
    auto* input = static_cast<RtMidiInput*>(self);
    if (!message) return;
    const int32_t pad = padOfMidiMessage(message->data(), message->size());
    if (pad < 0) return;
    if (!input->queue_.push(PadHit{pad, input->clock_()})) return;
    const uint64_t one = 1;
    if (input->wake_ >= 0) (void)!::write(input->wake_, &one, sizeof one);
  }

  RtMidiIn port_;
  RtMidi::Api api_;
  HitQueue& queue_;
  Clock clock_;
  int wake_ = -1;
};

// The library reports a system it cannot open on standard error before any
// error callback can be set; a program without MIDI says nothing.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(std::cerr.rdbuf(sink_.rdbuf())) {}
  ~QuietStandardError() { std::cerr.rdbuf(saved_); }

 private:
  std::ostringstream sink_;
  std::streambuf* saved_;
};

}  // namespace

std::unique_ptr<MidiInput> MidiInput::open(HitQueue& queue, Clock clock, const std::string& source,
                                           bool* found) {
  if (found) *found = false;
  RtMidi::Api api = RtMidi::UNSPECIFIED;
  if (compiled(RtMidi::LINUX_ALSA) && alsaSequencerPresent())
    api = RtMidi::LINUX_ALSA;
  else if (compiled(RtMidi::UNIX_JACK) && jackRunning())
    api = RtMidi::UNIX_JACK;
  else
    return nullptr;
  QuietStandardError quiet;
  try {
    auto input = std::make_unique<RtMidiInput>(api, queue, clock);
    if (input->wakeDescriptor() < 0 || !input->openPort(source, found)) return nullptr;
    return input;
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

}  // namespace quorvel

#endif
