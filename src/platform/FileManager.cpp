/*
 * Asks a file manager over the session bus to show the file selected, and opens the file's folder
 * through the workspace instead when no FileManager1 service is registered or activatable, or when
 * the call fails. Both ways report the result to `outcome`.
 */
#include "platform/FileManager.h"

#include "platform/Log.h"
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>

namespace FileManager {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

void openFolder(const QString &path, const std::function<void(bool)> &outcome)
{
    // The folder is the directory that contains the file, not the file itself: "/home/u/a.txt"
    // gives "/home/u".
    const QString folder = QFileInfo(path).absolutePath();
    Workspace::shared().openUrlAndTell(QUrl::fromLocalFile(folder), [outcome](bool opened) {
        if (!opened)
            LOG_WARNING("showItem(path:)", QStringLiteral("No program opened the folder of a file"));
        if (outcome)
            outcome(opened);
    });
}

} // namespace

void showItem(const QString &path, std::function<void(bool shown)> outcome)
{
    // An empty path returns without ever calling `outcome`.
    if (path.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface *names = bus.isConnected() ? bus.interface() : nullptr;
    // An activatable name counts as available because the bus starts that service on the first
    // call. Both queries block until the bus answers.
    const bool available = names
                           && (names->isServiceRegistered(kService).value()
                               || names->activatableServiceNames().value().contains(kService));
    if (!available) {
        openFolder(path, outcome);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, and the startup id sent here is empty.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The 5000 ms timeout limits how long the folder fallback waits when the service never
    // answers. The watcher deletes itself in its own handler.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path, outcome](QDBusPendingCallWatcher *done) {
        if (done->isError()) {
            LOG_WARNING("showItem(path:)", QStringLiteral("The file manager did not answer: ") + done->error().name());
            // A failed or timed-out call still ends in the folder being opened, so `outcome` is
            // told either way.
            openFolder(path, outcome);
        } else if (outcome) {
            outcome(true);
        }
        done->deleteLater();
    });
}

} // namespace FileManager
