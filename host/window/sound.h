// The PC speaker: tones as square waves through SDL audio, or silence without a device.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host::window {

// Samples of a square wave (signed 16-bit, mono) of the given frequency and length; `phase`
// (0..1, the part of a period already played) carries on from one tone to the next so that
// tones in a row join without a click. Frequencies outside the audible range give silence of
// the same length, like the speaker of a PC that cannot follow them.
std::vector<int16_t> SquareWave(int frequencyHz, double seconds, int sampleRate, double& phase);

class Speaker {
 public:
  Speaker();  // opens the default output device, when there is one
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  bool Available() const { return device_ != 0; }
  // Plays after whatever is still sounding; never waits.
  void Tone(int frequencyHz, double seconds);

 private:
  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 0;
  double phase_ = 0;
  bool ownsSubsystem_ = false;
};

}  // namespace host::window
