// The keyboard as the kit reads it: key codes, the keyboard drain, hot keys.
#include "kit/keyboard.h"

#include "kit/kit.h"
#include "platform/console.h"
#include "platform/interrupt.h"

namespace kit {

int KeyCode(const std::string& key) {
  if (key.size() >= 2) return -static_cast<unsigned char>(key[1]);
  return static_cast<unsigned char>(key[0]);
}

void DrainKeyboard() {
  int inARow = 0;
  while (!platform::Console::ReadKey().empty()) {
    if (++inARow == kDrainBurst) {
      platform::DelayTicks(kDrainPauseTicks);
      inARow = 0;
    }
  }
}

void WaitForAnyKey() {
  while (platform::Console::ReadKey().empty()) {
  }
}

bool FindHotKey(int code, int& value) {
  for (int row = 1; row < HotKeyTable.First() + HotKeyTable.Size1(); ++row) {
    if (HotKeyTable(row, 1) == code) {
      value = HotKeyTable(row, 2);
      return true;
    }
  }
  return false;
}

}  // namespace kit
