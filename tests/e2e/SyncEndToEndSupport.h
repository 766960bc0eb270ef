#pragma once
// What the end-to-end tests of sync share: a second X server (each program gets a clipboard of
// its own), homes set up to sync through one folder, copies made on a display, and the history,
// the sync journal and the folder of a home as another program sees them.

#include "TaviSession.h"

#include "core/sync/SyncCrypto.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace SyncEndToEnd {

// An X display, Xvfb for a second one, xclip and dbus-daemon.
bool hasTools();

// A second X server, so each program has a clipboard of its own.
class SecondDisplay {
public:
    SecondDisplay();
    ~SecondDisplay();
    QString name;

private:
    QProcess m_server;
};

// Settings of a home that syncs through the folder with the key, sync on.
void setUpSync(const QProcessEnvironment &environment, const QString &folder, const SyncKey &key);
// Another program owns the clipboard of the environment's display with the bytes until stopped.
std::unique_ptr<QProcess> copyOn(const QProcessEnvironment &environment, const QByteArray &text);
// How many items of the home's history hold exactly the text.
int storedCopies(const QProcessEnvironment &environment, const QByteArray &text);
// The home's device id in its sync journal, and how many store changes wait to be exported.
QString deviceOf(const QProcessEnvironment &environment);
int changesToExport(const QProcessEnvironment &environment);
// The profile (settings and data) of one home put in place of another's, as a copy to another
// machine or a restore from a backup would; also into a plain folder and back.
void copyProfile(const QProcessEnvironment &from, const QProcessEnvironment &to);
void saveProfile(const QProcessEnvironment &from, const QString &folder);
void restoreProfile(const QString &folder, const QProcessEnvironment &to);

} // namespace SyncEndToEnd
