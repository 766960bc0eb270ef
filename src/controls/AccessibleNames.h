#pragma once
// Names for screen readers where the toolkit's own way falls short. GUI thread.

#include <QAccessible>

class QComboBox;
class QString;
class QWidget;

namespace AccessibleNames {

// Over AT-SPI a combo box is named by its current text, whatever its accessible name says, and is
// labelled by a label beside it that has it as buddy: this gives it one (hidden, for a combo box
// without a label of its own). Call once the combo box is in its final parent.
void labelComboBox(QComboBox *combo, const QString &name);

// Has every window of the program that is a plain widget (the panel, the bar, the lists,
// Preferences) read as a window rather than as an unnamed filler, and a plain widget given a role
// below read in that role. Once, at start.
void installWindowRoles();

// A plain widget that draws something of its own (a picture) read as that (QAccessible::Graphic)
// and named in words. Call before anything names the widget: its interface is made once.
void setRole(QWidget *widget, QAccessible::Role role, const QString &name);

} // namespace AccessibleNames
