#pragma once
// The keys a dialog answers, for the program's windows that are not dialogs. GUI thread.

#include <functional>

class QWidget;

namespace WindowKeys {

// Return or Enter that the focused control has no use for (a text field, a check box) presses
// the focused push button, else the window's default button, as in a dialog.
void pressDefaultButtonOnReturn(QWidget *window);

// Escape and Ctrl+W close the window, or run `close` instead (a window that asks first).
void closeOnEscape(QWidget *window, std::function<void()> close = {});

} // namespace WindowKeys
