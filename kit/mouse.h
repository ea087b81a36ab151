// The event loop's mouse side: the left- and right-button steps, and the pressed looks of push
// buttons and check boxes.
#pragma once

namespace kit {

struct EventLoop;

// Called in every pass of the event loop while MousePresent, the left-button step first, then
// the right-button step, before a key is read. Each returns true to end the call, with
// loop.event set to the event; false lets the pass go on. They work from loop.window and call
// LoadCurrentWindow(loop) after changing the current window (NewFocusWindow, a resize).
bool LeftButtonStep(EventLoop& loop);
bool RightButtonStep(EventLoop& loop);

// A push button drawn pressed (pushed one cell right and down onto its shadow when it has one).
void PressButtonLook(int item);
// Flips a check box between checked and unchecked and redraws it.
void ToggleCheckBox(int item);
// After item was toggled: every other checked member of its radio ring is unchecked.
void ApplyRadioRule(int item);

}  // namespace kit
