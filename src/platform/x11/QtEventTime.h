#pragma once
// Qt asks the X server for the clipboard and the input focus at the time of the last event it
// saw. A request for what the user did where Qt did not see it (a hot key heard on a connection of
// our own) would carry an older time than another program's change since, and the server refuses
// or ignores an older request.

namespace QtEventTime {
// Brings Qt's event time up to the server's. Main thread, on the xcb platform.
void catchUp();
} // namespace QtEventTime
