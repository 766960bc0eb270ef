#pragma once
// Qt asks the X server for the clipboard and the input focus at the time of the last event it
// saw. A request for what the user did where Qt did not see it (a hot key heard on a connection of
// our own) would carry an older time than another program's change since, and the server refuses
// or ignores an older request.

#include <QtGlobal>

namespace QtEventTime {
// Brings Qt's event time up to the server's. Main thread, on the xcb platform.
void catchUp();
// The user acted at this server time where Qt did not see it (a hot key's press): what Qt maps or
// activates next carries it, so that window managers that keep the focus from windows with no
// recent user action give it. Main thread, on the xcb platform.
void userActed(quint32 time);
} // namespace QtEventTime
