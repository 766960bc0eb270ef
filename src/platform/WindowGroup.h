#pragma once
// A window that stays above the program's own windows and no others' (on X11 a window transient
// for the program's group, which window managers keep above that group only); elsewhere an
// ordinary window. GUI thread.

class QWidget;

namespace WindowGroup {
// Call before the window is first shown; holds for every later showing.
void keepAboveOwnWindows(QWidget *window);
} // namespace WindowGroup
