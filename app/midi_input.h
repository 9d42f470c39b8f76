// Desktop: a MIDI input port named "quorvel" for a pad controller. Note-on
// 36 + k is pad k + 1 (the General MIDI drum map from C1, where pad
// controllers start); velocity, note-offs and everything else are ignored.
// The MIDI system's thread only stamps each hit and pushes it into a fixed
// queue; the main loop takes the hits from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/hit_queue.h"

namespace quorvel {

// The pad a MIDI message plays, or -1 (a note-on of velocity 0 is a
// note-off, as MIDI has it).
int32_t padOfMidiMessage(const unsigned char* bytes, size_t size);

class MidiInput {
 public:
  using Clock = uint32_t (*)();
  virtual ~MidiInput() = default;
  // Which MIDI system the port is on ("ALSA", "JACK").
  virtual const char* system() const = 0;
  // Readable while hits wait in the queue (an eventfd); the loop's waits
  // watch it. Read it empty with drainWake().
  virtual int wakeDescriptor() const = 0;
  virtual void drainWake() = 0;

  // Opens the port on the MIDI system there is (the ALSA sequencer, else a
  // running JACK server), pushing hits stamped by `clock` into `queue`.
  // Null, without a word, when there is none or the build has no MIDI.
  // `source` not empty: the port is connected to the first source whose name
  // contains it; *found tells whether there was one.
  static std::unique_ptr<MidiInput> open(HitQueue& queue, Clock clock, const std::string& source,
                                         bool* found);
};

}  // namespace quorvel
