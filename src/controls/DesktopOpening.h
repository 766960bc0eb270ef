#pragma once
// Handing what the user asked to open to the desktop's programs: a web page, a message to write,
// a file's folder. When the desktop has no program for it the user is told in words, once the
// desktop has said so. GUI thread.

#include <QString>
#include <QUrl>

namespace DesktopOpening {

enum class Kind { webPage, mail, folder };

// Opens the URL with the desktop's program for its kind.
void open(const QUrl &url, Kind kind);
// Shows the file in the desktop's file manager.
void showInFileManager(const QString &path);

} // namespace DesktopOpening
