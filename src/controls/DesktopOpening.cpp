/*
 * Hands URLs and file paths to Workspace and FileManager and waits for their callbacks. When the
 * desktop reports failure, a warning is logged and an alert is shown, with its message key chosen
 * by kind.
 */
#include "controls/DesktopOpening.h"

#include "core/Alert.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"

namespace DesktopOpening {

namespace {

// Returns translation keys for L(). The return after the switch covers values outside the enum.
const char *missingProgramMessage(Kind kind)
{
    switch (kind) {
    case Kind::webPage: return "Open.NoBrowser";
    case Kind::mail: return "Open.NoMailProgram";
    case Kind::folder: return "Open.NoFileManager";
    }
    return "Open.NoBrowser";
}

void tellIfNotOpened(bool opened, Kind kind)
{
    // Success is silent: no log and no alert.
    if (opened)
        return;
    LOG_WARNING("DesktopOpening", QStringLiteral("The desktop has no program to open it; the user is told"));
    showAlert(L("Open.NoProgram.title"), L(missingProgramMessage(kind)), L("Open.NoProgram.OK"));
}

} // namespace

void open(const QUrl &url, Kind kind)
{
    Workspace::shared().openUrlAndTell(url, [kind](bool opened) { tellIfNotOpened(opened, kind); });
}

void showInFileManager(const QString &path)
{
    FileManager::showItem(path, [](bool shown) { tellIfNotOpened(shown, Kind::folder); });
}

} // namespace DesktopOpening
