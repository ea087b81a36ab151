// The page's keyboard and mouse events, taken through emscripten's html5 calls and queued
// for the machine as the PC's keyboard and mouse would have given them.
#pragma once

#include "host/web/web_host.h"

namespace host::web {

// The element the screen is drawn in and whose events are the machine's input.
inline constexpr const char* kScreenElement = "#screen";

// Listens on the screen element (keys, mouse) and on the window (focus lost) for `host`.
void ListenForInput(WebHost& host);
void StopListening();

}  // namespace host::web
