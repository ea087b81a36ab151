// Where the user's input goes once it is due: straight into the machine, or through the
// recorder (host/scripts/record.h), which writes it down as it hands it over.
#pragma once

#include "pc/pc.h"

namespace host::pacing {

class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void Key(pc::Pc& machine, pc::Keystroke key) = 0;
  // In the mouse driver's units (640 x 200).
  virtual void Move(pc::Pc& machine, int x, int y) = 0;
  virtual void Press(pc::Pc& machine, int button) = 0;
  virtual void Release(pc::Pc& machine, int button) = 0;
  // Whether the sink holds the input and hands it over by rules of its own (the recorder
  // does, keeping quick clicks whole): then it gets all of it at once.
  virtual bool HoldsInput() const { return false; }
};

class DirectSink final : public InputSink {
 public:
  void Key(pc::Pc& machine, pc::Keystroke key) override { machine.PushKey(key); }
  void Move(pc::Pc& machine, int x, int y) override { machine.Mouse().MoveTo(x, y); }
  void Press(pc::Pc& machine, int button) override { machine.Mouse().Press(button); }
  void Release(pc::Pc& machine, int button) override { machine.Mouse().Release(button); }
};

}  // namespace host::pacing
