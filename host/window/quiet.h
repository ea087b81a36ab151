// Keeps what libraries print on standard error while SDL starts a device (ALSA's complaints on
// a machine without sound, Xlib's about a display that refuses us) away from the user's
// terminal: SDL reports its failures through SDL_GetError, which we word ourselves.
#pragma once

namespace host::window {

class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace host::window
