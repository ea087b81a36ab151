// Square-wave tones queued to the audio device.
#include "host/window/sound.h"

#include "host/window/quiet.h"

#include <algorithm>
#include <cmath>

namespace host::window {
namespace {
constexpr int kMinAudibleHz = 20, kMaxAudibleHz = 20000;
constexpr int16_t kAmplitude = 6000;  // well below full scale: a speaker, not an alarm
constexpr double kMaxToneSeconds = 60.0;
}  // namespace

std::vector<int16_t> SquareWave(int frequencyHz, double seconds, int sampleRate, double& phase) {
  if (!(seconds > 0) || sampleRate <= 0) return {};
  const auto count =
      static_cast<size_t>(std::lround(std::min(seconds, kMaxToneSeconds) * sampleRate));
  std::vector<int16_t> samples(count, 0);
  if (frequencyHz < kMinAudibleHz || frequencyHz > kMaxAudibleHz) return samples;
  const double step = static_cast<double>(frequencyHz) / sampleRate;
  for (auto& s : samples) {
    s = phase < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase += step;
    if (phase >= 1.0) phase -= std::floor(phase);
  }
  return samples;
}

Speaker::Speaker() {
  const QuietStderr quiet;  // ALSA explains at length that there is no sound card
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    ownsSubsystem_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return;
  sampleRate_ = have.freq;
  SDL_PauseAudioDevice(device_, 0);
}

Speaker::~Speaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Speaker::Tone(int frequencyHz, double seconds) {
  if (device_ == 0) return;
  // A new sound after a pause starts its wave afresh.
  if (SDL_GetQueuedAudioSize(device_) == 0) phase_ = 0;
  const auto samples = SquareWave(frequencyHz, seconds, sampleRate_, phase_);
  if (samples.empty()) return;
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(int16_t)));
}

}  // namespace host::window
