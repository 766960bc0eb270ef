/*
 * Helpers for the sync end-to-end tests: they check for the tools, start a second virtual X
 * display, write the settings and cloud flag that turn sync on, own the clipboard with xclip, and
 * read items, device and pending changes from the store through a read-only connection of the
 * test's own. The profile helpers move the TaviPaste folders under the config and data homes
 * between environments, or to and from a saved folder, each replacing the target's tree.
 */
#include "SyncEndToEndSupport.h"

#include "EndToEndSupport.h"
#include "TaviSession.h"

#include "platform/CloudKeyValueStore.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <cstdio>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace SyncEndToEnd {

namespace {
// Opens the store read-only with a 2000 ms busy timeout. It is empty both when the file is absent
// and when opening throws, so callers cannot tell a missing store from an unreadable one.
std::optional<SQLite::Database> openStore(const QProcessEnvironment &environment)
{
    const QString path =
        environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/TaviPaste/PBHistory.sqlite");
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        return SQLite::Database(path.toStdString(), SQLite::OPEN_READONLY, 2000);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Copies a folder's tree into another, replacing what it held.
void replaceTree(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing file, so the old tree is removed first. Files
    // found only in the old target are then gone as well.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    // Hidden is included so that dot files are copied too.
    QDirIterator entries(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (entries.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

// These two homes each hold a TaviPaste folder, and together they make up a profile.
const QStringList kProfileFolders{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_DATA_HOME")};
} // namespace

bool hasTools()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && EndToEnd::hasProgram("xclip") && EndToEnd::hasProgram("Xvfb")
           && EndToEnd::hasProgram("dbus-daemon");
}

SecondDisplay::SecondDisplay()
{
    // With -displayfd 1, Xvfb picks a free display number and writes it on its standard output
    // followed by a newline. Output is read until that newline arrives.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24")});
    QByteArray output;
    if (m_server.waitForStarted(5000))
        waitUntil(
            [&] {
                output += m_server.readAllStandardOutput();
                return output.contains('\n');
            },
            10000);
    // For example, output "99\n" gives the name ":99". An empty name means no usable display.
    if (output.contains('\n'))
        name = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
    // Given only once a client has reached it: a program started on a display a client could not
    // reach yet fails to start (seen under load).
    if (!name.isEmpty()
        && !waitUntil(
            [&] {
                // A successful xdpyinfo run counts as a client reaching the display. It is retried
                // for up to 20 s.
                return runToEnd(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), name}, 5000);
            },
            20000)) {
        std::fprintf(stderr, "Xvfb at %s reached by no client: %s\n", qPrintable(name),
                     m_server.readAllStandardError().constData());
        name.clear();
    }
}

SecondDisplay::~SecondDisplay()
{
    m_server.terminate();
    m_server.waitForFinished(3000);
}

void setUpSync(const QProcessEnvironment &environment, const QString &folder, const SyncKey &key)
{
    EndToEnd::writeDefaults(environment, {{QStringLiteral("alreadyShowTutorial"), true},
                                          {QStringLiteral("noAutoLaunchHint"), true},
                                          {QStringLiteral("noTrayMenuPlacesTold"), true},
                                          {QStringLiteral("syncFolderPath"), folder},
                                          {QStringLiteral("syncFolderKey"), key.bytes()}});
    const QString dataDir = environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/TaviPaste");
    QDir().mkpath(dataDir);
    // Sync needs the folder and key in the settings and also enableCloudSync in cloud-kvs.json
    // beside the store.
    CloudKeyValueStore(dataDir + QStringLiteral("/cloud-kvs.json")).setValue(QStringLiteral("enableCloudSync"), true);
}

std::unique_ptr<QProcess> copyOn(const QProcessEnvironment &environment, const QByteArray &text)
{
    auto xclip = std::make_unique<QProcess>();
    xclip->setProcessEnvironment(environment);
    // No -t is given, so xclip offers its default target.
    xclip->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                           QStringLiteral("clipboard"), QStringLiteral("-i")});
    xclip->waitForStarted(5000);
    xclip->write(text);
    xclip->closeWriteChannel();
    return xclip;
}

int storedCopies(const QProcessEnvironment &environment, const QByteArray &text)
{
    std::optional<SQLite::Database> database = openStore(environment);
    if (!database)
        return 0;
    try {
        // The text is bound as a blob, and the column is cast to a blob so the comparison is byte
        // for byte. A missing store or an error gives 0.
        SQLite::Statement query(*database, "SELECT count(*) FROM PBItemRecord WHERE CAST(text AS BLOB) = ?");
        query.bind(1, text.constData(), int(text.size()));
        return query.executeStep() ? query.getColumn(0).getInt() : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

// Returns an empty string when the store is missing or the query throws.
QString deviceOf(const QProcessEnvironment &environment)
{
    std::optional<SQLite::Database> database = openStore(environment);
    try {
        return database ? QString::fromStdString(
                   database->execAndGet("SELECT value FROM SyncMeta WHERE key = 'device'").getString())
                        : QString();
    } catch (const std::exception &) {
        return {};
    }
}

int changesToExport(const QProcessEnvironment &environment)
{
    std::optional<SQLite::Database> database = openStore(environment);
    try {
        // -1 keeps a missing or unreadable store apart from a store with no pending changes.
        return database ? database->execAndGet("SELECT count(*) FROM SyncChange").getInt() : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

void copyProfile(const QProcessEnvironment &from, const QProcessEnvironment &to)
{
    for (const QString &folder : kProfileFolders)
        replaceTree(from.value(folder) + QStringLiteral("/TaviPaste"), to.value(folder) + QStringLiteral("/TaviPaste"));
}

void saveProfile(const QProcessEnvironment &from, const QString &folder)
{
    // The saved layout is folder/XDG_CONFIG_HOME and folder/XDG_DATA_HOME, named after the
    // variables. restoreProfile reads that same layout back.
    for (const QString &name : kProfileFolders)
        replaceTree(from.value(name) + QStringLiteral("/TaviPaste"), folder + QLatin1Char('/') + name);
}

void restoreProfile(const QString &folder, const QProcessEnvironment &to)
{
    for (const QString &name : kProfileFolders)
        replaceTree(folder + QLatin1Char('/') + name, to.value(name) + QStringLiteral("/TaviPaste"));
}

} // namespace SyncEndToEnd
