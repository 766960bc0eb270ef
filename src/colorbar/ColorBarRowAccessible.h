#pragma once
// The color bar for screen readers: each row a button named by its category and item count (the
// tab it draws is no object of its own), the "+" a button too. GUI thread.

class ColorBarRowAccessible {
public:
    // Has the toolkit make the interface for every row (once per process).
    static void installFactory();
};
