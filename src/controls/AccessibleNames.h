#pragma once
// Names for screen readers where the toolkit's own way falls short. GUI thread.

class QComboBox;
class QString;

namespace AccessibleNames {

// Over AT-SPI a combo box is named by its current text, whatever its accessible name says, and is
// labelled by a label beside it that has it as buddy: this gives it one (hidden, for a combo box
// without a label of its own). Call once the combo box is in its final parent.
void labelComboBox(QComboBox *combo, const QString &name);

// Has every window of the program that is a plain widget (the panel, the bar, the lists,
// Preferences) read as a window rather than as an unnamed filler. Once, at start.
void installWindowRoles();

} // namespace AccessibleNames
