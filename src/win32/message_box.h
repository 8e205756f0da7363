#pragma once

#include "ports/view.h"
#include "state/text.h"

namespace kr29 {

// MessageBoxW with a single OK button and no owner window: it disables no window, so the
// main window stays usable, and its modal loop goes on dispatching timer ticks, device
// notifications and clicks, which run nested inside this call.
void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon);
// The same kind of box with Yes and No, No the default. True only for Yes.
bool AskOwnerlessQuestion(const Text& text, const Text& title);
// How many of these boxes are open on this thread now.
int OpenMessageBoxes();

}  // namespace kr29
