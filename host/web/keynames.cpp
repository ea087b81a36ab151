// Keys by the names the scripts use, for the page's scripted runs (the studio's "Write
// portrait" answers the program with them, as `korvan put` does).
#include <emscripten.h>

#include <string>

#include "host/core/keys.h"

extern "C" {

// The keystroke of a key name (host::KeyFromName) as character | scan code << 8; 0 for a
// name that is none.
EMSCRIPTEN_KEEPALIVE int korvan_key_code(const char* name) {
  const auto key = host::KeyFromName(name);
  return key ? key->ch | key->scan << 8 : 0;
}

}  // extern "C"
