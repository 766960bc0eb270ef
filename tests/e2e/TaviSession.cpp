/*
 * Builds an isolated home for one TaviPaste run: a temporary folder for each of the four XDG
 * variables, a private runtime folder and a session bus of its own, all put into the environment
 * that TaviProcess is started with. TaviSession reads back what the program writes there, such as
 * files holding given bytes and matching lines in its logs. TaviProcess starts the executable with
 * that environment, and on terminate sends SIGTERM while timing the quit in wall clock and
 * processor time read from /proc. The bus lives as long as the session, so a session must outlive
 * the processes started on it.
 */
#include "TaviSession.h"

#include "EndToEndSupport.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

#include <unistd.h>

namespace {
// Each name becomes a folder under the session's home; filesContaining searches all four of them.
const char *const kFolders[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};

QStringList filesUnder(const QString &folder, const QStringList &patterns = {})
{
    QStringList files;
    // Hidden and System are included so dot files and special entries such as sockets are walked
    // too, in every subfolder.
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so callers count it as holding nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TaviSession::TaviSession()
{
    m_environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kFolders) {
        const QString path = m_home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        m_environment.insert(QString::fromLatin1(name), path);
    }
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.insert(QStringLiteral("TAVI_MUTE_SOUNDS"), QStringLiteral("1"));

    // A bus of this session's own: the well-known name is never shared with another test.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Output is accumulated because the address may arrive over several reads; --print-address=1
    // writes it to standard output ending in a newline, which marks it complete.
    QByteArray address;
    if (m_bus.waitForStarted(5000)) {
        waitUntil(
            [&] {
                address += m_bus.readAllStandardOutput();
                return address.contains('\n');
            },
            5000);
    }
    // Without a full address no bus variable is set, so the child keeps whatever
    // DBUS_SESSION_BUS_ADDRESS the system environment had.
    if (address.contains('\n'))
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
    else
        std::fprintf(stderr, "no private session bus: %s\n", m_bus.readAllStandardError().constData());
}

TaviSession::~TaviSession()
{
    m_bus.terminate();
    // SIGTERM first; after 2 s the bus is killed, and the last wait reaps it.
    if (!m_bus.waitForFinished(2000))
        m_bus.kill();
    m_bus.waitForFinished(1000);
}

QStringList TaviSession::filesContaining(const QByteArray &bytes) const
{
    QStringList found;
    for (const char *name : kFolders) {
        for (const QString &path : filesUnder(folder(name))) {
            if (contentsOf(path).contains(bytes))
                found.append(path);
        }
    }
    return found;
}

int TaviSession::logLinesContaining(const QByteArray &text) const
{
    int count = 0;
    for (const QString &path : filesUnder(folder("XDG_STATE_HOME"), {QStringLiteral("*.log")})) {
        // Lines are counted, not files: a text logged twice counts 2, across every *.log under the
        // state folder.
        for (const QByteArray &line : contentsOf(path).split('\n'))
            count += line.contains(text) ? 1 : 0;
    }
    return count;
}

bool TaviSession::waitForLog(const QByteArray &text, int timeoutMs) const
{
    return waitUntil([&] { return logLinesContaining(text) > 0; }, timeoutMs);
}

void TaviSession::printLogs() const { EndToEnd::printLogs(folder("XDG_STATE_HOME")); }

TaviProcess::TaviProcess(const QProcessEnvironment &environment, std::function<void()> childSetUp)
{
    m_process.setProcessEnvironment(environment);
    if (childSetUp)
        m_process.setChildProcessModifier(childSetUp);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(TAVI_EXECUTABLE), QStringList());
    // The start result is not checked here; callers notice a failed start by waiting for the
    // running line in the log.
    m_process.waitForStarted(5000);
}

TaviProcess::~TaviProcess()
{
    // Falls back to kill whenever terminate reports false, which includes a nonzero exit.
    if (isRunning() && !terminate()) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool TaviProcess::terminate(int timeoutMs)
{
    const qint64 pid = m_process.processId();
    // Processor time is sampled before the signal and on every poll, because the /proc entry
    // vanishes once the process is reaped; e.g. 1200 ms before and 1450 ms last gives 250 ms.
    const std::optional<double> before = processorMillisecondsOf(pid);
    double last = before.value_or(-1);
    QElapsedTimer quitting;
    quitting.start();
    m_process.terminate();
    const bool ended = waitUntil(
        [&] {
            if (const std::optional<double> used = processorMillisecondsOf(pid))
                last = *used;
            return !isRunning();
        },
        timeoutMs);
    // -1 marks a value not measured: wall time when the process did not end, processor time also
    // when the first reading failed.
    m_quitTime = {ended ? quitting.elapsed() : -1, ended && before ? last - *before : -1};
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

std::optional<double> processorMillisecondsOf(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The fields after the command's name (which may hold blanks): state is the first, the user
    // and system times in clock ticks the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // These are the user and system times, the 14th and 15th fields of the whole line; 250 ticks
    // at 100 ticks per second give 2500 ms.
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

QByteArray TaviProcess::standardOutput()
{
    // Each read drains the channel, so the bytes are kept and every call returns all output so
    // far.
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QByteArray TaviProcess::standardError()
{
    m_error += m_process.readAllStandardError();
    return m_error;
}

bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return false;
    // Closing standard input lets a program that reads it see end of file instead of waiting.
    process.closeWriteChannel();
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
