#pragma once

#include <functional>

#include "ports/view.h"
#include "state/text.h"

namespace kr29 {

// A box with a single OK button and no owner window. It returns once the box is closed (or
// the application quits); meanwhile the event loop keeps running, so timers, device
// notifications and clicks on the other windows are handled nested inside this call.
void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon);

// The same kind of box with Yes and No, No the default. True only for Yes; closing the box
// any other way answers No. While the box is open, `withdraw` closes it.
bool AskOwnerlessQuestion(const Text& text, const Text& title, std::function<void()>& withdraw);

}  // namespace kr29
