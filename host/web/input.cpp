// Keyboard and mouse events of the page.
#include "host/web/input.h"

#include <emscripten/html5.h>

#include "host/web/inputmap.h"
#include "host/web/page.h"

namespace host::web {
namespace {

bool IsModifier(std::string_view key) {
  return key == "Shift" || key == "Control" || key == "Alt" || key == "AltGraph" || key == "Meta" ||
         key == "CapsLock" || key == "NumLock" || key == "ScrollLock" || key == "OS" || key == "Fn";
}

EM_BOOL OnKeyDown(int /*type*/, const EmscriptenKeyboardEvent* e, void* data) {
  auto& host = *static_cast<WebHost*>(data);
  const std::string_view key = e->key;
  if (host.HelpShown()) {
    if (IsModifier(key)) return EM_FALSE;
    host.SetHelp(false);
    return EM_TRUE;
  }
  const KeyResult result =
      MapKey({key, e->code, e->ctrlKey != 0, e->shiftKey != 0, e->altKey != 0, e->metaKey != 0});
  switch (result.action) {
    case KeyAction::None:
      return EM_FALSE;
    case KeyAction::Keystroke: {
      PageInput in;
      in.kind = PageInput::Kind::Key;
      in.key = result.stroke;
      in.repeat = e->repeat != 0;
      host.Post(in);
      return EM_TRUE;
    }
    case KeyAction::Help:
      host.SetHelp(true);
      return EM_TRUE;
    case KeyAction::FullScreen:
      if (e->repeat == 0) page::ToggleFullScreen();
      return EM_TRUE;
  }
  return EM_FALSE;
}

// The driver numbers the buttons left, right, middle; the browser left, middle, right.
int DriverButton(unsigned short browserButton) {
  switch (browserButton) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return -1;
  }
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* data) {
  auto& host = *static_cast<WebHost*>(data);
  double width = 0, height = 0;
  emscripten_get_element_css_size(kScreenElement, &width, &height);
  const VirtualPoint at = ToVirtual(e->targetX, e->targetY, width, height);
  PageInput move;
  move.kind = PageInput::Kind::Move;
  move.x = at.x;
  move.y = at.y;
  host.Post(move);
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN || type == EMSCRIPTEN_EVENT_MOUSEUP) {
    const int button = DriverButton(e->button);
    if (button < 0) return EM_FALSE;
    PageInput press;
    press.kind =
        type == EMSCRIPTEN_EVENT_MOUSEDOWN ? PageInput::Kind::Press : PageInput::Kind::Release;
    press.button = button;
    host.Post(press);
  }
  return type != EMSCRIPTEN_EVENT_MOUSEMOVE;
}

EM_BOOL OnBlur(int /*type*/, const EmscriptenFocusEvent* /*e*/, void* data) {
  // A button let go outside the page would otherwise stay down for the program.
  auto& host = *static_cast<WebHost*>(data);
  for (int button = 0; button < 3; ++button) {
    PageInput release;
    release.kind = PageInput::Kind::Release;
    release.button = button;
    host.Post(release);
  }
  return EM_FALSE;
}

}  // namespace

void ListenForInput(WebHost& host) {
  emscripten_set_keydown_callback(kScreenElement, &host, EM_TRUE, OnKeyDown);
  emscripten_set_mousedown_callback(kScreenElement, &host, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(kScreenElement, &host, EM_TRUE, OnMouse);
  emscripten_set_mousemove_callback(kScreenElement, &host, EM_TRUE, OnMouse);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &host, EM_TRUE, OnBlur);
}

void StopListening() {
  emscripten_html5_remove_all_event_listeners();
}

}  // namespace host::web
