// The kit's about box and its version.
#include "kit/about.h"

#include <string>

#include "kit/kit.h"

namespace kit {

std::string KitVersion() {
  return "2.4";
}

void ShowAboutBox() {
  if (AboutBoxOpen == -1) return;
  AboutBoxOpen = -1;
  int left = 2, background = -9, foreground = 15, frameStyle = -2, closeBoxColour = 15,
      kind = kModalWindow;
  // Bright blue and not movable, double frame, no close box, with a shadow.
  if (Blankwin(2, left, 10, 35, background, foreground, frameStyle, closeBoxColour, 0, kind) > 0) {
    WindowPrint(1, 2, 15, "The GUI used by this program");
    WindowPrint(2, 2, 15, "was created with Tarnwick " + KitVersion());
    WindowPrint(4, 2, 15, "Tarnwick is by the KORVAN team");
    CreateButton(6, 15, 4, "OK", 15, 4, 1);
    int event = 0;
    WaitForEvent(event);
    CloseWindow();
  }
  AboutBoxOpen = 0;
}

}  // namespace kit
