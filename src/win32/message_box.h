#pragma once

#include <functional>

#include "ports/view.h"
#include "state/text.h"

namespace kr29 {

// MessageBoxW with a single OK button and no owner window: it disables no window, so the
// main window stays usable, and its modal loop goes on dispatching timer ticks, device
// notifications and clicks, which run nested inside this call.
void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon);
// The same kind of box with Yes and No, No the default. True only for Yes.
bool AskOwnerlessQuestion(const Text& text, const Text& title);
// The same, and while the box is open `withdraw` closes it as if No had been answered.
bool AskOwnerlessQuestion(const Text& text, const Text& title, std::function<void()>& withdraw);
// How many of these boxes are open on this thread now.
int OpenMessageBoxes();

}  // namespace kr29
