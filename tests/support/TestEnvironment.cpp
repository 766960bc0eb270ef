/*
 * Process-wide helpers for tests. ScopedXdgHome points the four XDG variables at a temporary
 * folder and resets the shared settings, cloud store and analytics on entry and on exit. Wait
 * helpers pump the Qt event loop until a condition holds or a marker timer fires. Timing helpers
 * measure processor time, and wall time less the time spent waiting for a processor.
 * RecordedEvents and ScopedAppVersion install an observer or a version only while they live.
 */
#include "support/TestEnvironment.h"

#include "platform/Analytics.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/Defaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// The two arrays are read together by index: variable i is pointed at subfolder i.
const char *const kVariables[4] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};
const char *const kFolders[4] = {"config", "data", "state", "cache"};
} // namespace

ScopedXdgHome::ScopedXdgHome()
{
    for (int i = 0; i < 4; ++i) {
        m_saved[i] = qgetenv(kVariables[i]);
        // For example, XDG_DATA_HOME becomes <temporary dir>/data.
        qputenv(kVariables[i], (m_dir.path() + QLatin1Char('/') + QLatin1String(kFolders[i])).toLocal8Bit());
    }
    // The shared stores are reset after the variables change, so they are rebuilt under the new
    // folders.
    Defaults::resetStandard();
    CloudKeyValueStore::resetShared();
    Analytics::resetForTesting();
}

ScopedXdgHome::~ScopedXdgHome()
{
    for (int i = 0; i < 4; ++i)
        qputenv(kVariables[i], m_saved[i]);
    // The resets run again after the variables are restored, so no shared store keeps using the
    // temporary folders.
    Defaults::resetStandard();
    CloudKeyValueStore::resetShared();
    Analytics::resetForTesting();
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList entriesWiderThanPrivate(const QStringList &roots)
{
    QStringList wider;
    auto check = [&](const QString &path) {
        struct stat info {};
        // lstat does not follow links, so a link is neither followed nor reported; a path that
        // cannot be read is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
            return;
        const mode_t expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
        // The 07777 mask keeps the permission bits together with setuid, setgid and sticky; a
        // folder at 0755 is reported as "path 755".
        if ((info.st_mode & 07777) != expected)
            wider.append(path + QStringLiteral(" %1").arg(info.st_mode & 07777, 0, 8));
    };
    for (const QString &root : roots) {
        if (!QFileInfo::exists(root))
            continue;
        check(root);
        QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            check(entries.next());
    }
    return wider;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any wait, so a condition already true returns at once, even
    // with a timeout of 0.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Events are processed for up to 10 ms, then the thread sleeps 1 ms; the timeout is
        // compared only between these rounds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitPastTimersDueWithin(int intervalMs, int timeoutMs)
{
    bool fired = false;
    QTimer marker;
    marker.setSingleShot(true);
    // A precise timer is used so the marker does not fire early, as a coarse timer may.
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&marker, &QTimer::timeout, [&fired] { fired = true; });
    marker.start(intervalMs);
    // The total bound is the interval plus the timeout, for example 100 + 30000 ms.
    return waitUntil([&fired] { return fired; }, intervalMs + timeoutMs);
}

namespace {
QStringList &foldersLeftForTheEnd()
{
    // The list is never deleted, so it stays usable until the process ends.
    static auto *folders = new QStringList;
    return *folders;
}
} // namespace

void removeWhenTheTestsEnd(const QString &folder) { foldersLeftForTheEnd().append(folder); }

void removeFoldersLeftForTheEnd()
{
    // What the settings still hold is written now, so that no write makes a folder again later.
    Defaults::standard().flush();
    for (const QString &folder : std::as_const(foldersLeftForTheEnd()))
        QDir(folder).removeRecursively();
    // Cleared, so a second call has nothing left to remove.
    foldersLeftForTheEnd().clear();
}

void waitForTheClockToMove()
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // Yields instead of sleeping, so the call returns within the first new millisecond.
    while (QDateTime::currentMSecsSinceEpoch() <= start)
        QThread::yieldCurrentThread();
}

double processorMilliseconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    // For example, 2 s plus 500000000 ns gives 2500.0 ms.
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

// A failed open leaves -1, and nanoseconds then falls back to the plain monotonic clock.
UnloadedTimer::UnloadedTimer() : m_schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) { restart(); }

UnloadedTimer::~UnloadedTimer()
{
    if (m_schedstat >= 0)
        ::close(m_schedstat);
}

void UnloadedTimer::restart() { m_startNs = nanoseconds(); }

// Integer division truncates: 1999999 ns counts as 1 ms.
qint64 UnloadedTimer::elapsed() const { return (nanoseconds() - m_startNs) / 1000000; }

qint64 UnloadedTimer::lap()
{
    const qint64 now = nanoseconds();
    const qint64 since = (now - m_startNs) / 1000000;
    m_startNs = now;
    return since;
}

// The monotonic clock less the thread's waits for a processor so far. The schedstat's waiting time
// is brought up to date whenever the thread gets a processor, as it has one while reading it.
qint64 UnloadedTimer::nanoseconds() const
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    qint64 waited = 0;
    char line[96] = {};
    // pread at offset 0 rereads the file from the start each time without seeking, leaving one
    // byte for the terminating zero.
    if (m_schedstat >= 0 && ::pread(m_schedstat, line, sizeof line - 1, 0) > 0) {
        long long running = 0, waiting = 0;
        // The second field is the time spent waiting, in nanoseconds; if the line does not parse,
        // nothing is subtracted.
        if (std::sscanf(line, "%lld %lld", &running, &waiting) == 2)
            waited = waiting;
    }
    // For example, 10 s on the monotonic clock with 0.3 s waited gives 9700000000 ns.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec - waited;
}

// The recorder and the observer share this through a shared_ptr, so the observer's copy keeps the
// state alive even if it runs after the recorder is gone.
struct RecordedEventsState {
    mutable QMutex mutex;
    QList<RecordedEvents::Event> events;
};

RecordedEvents::RecordedEvents() : m_state(std::make_shared<RecordedEventsState>())
{
    // The mutex guards events that may be tracked from other threads.
    Analytics::setEventObserver([state = m_state](const QString &name, const EventProperties &properties) {
        QMutexLocker lock(&state->mutex);
        state->events.append({name, properties});
    });
}

// Clears whatever observer is installed at that point.
RecordedEvents::~RecordedEvents() { Analytics::setEventObserver({}); }

QList<RecordedEvents::Event> RecordedEvents::events() const
{
    QMutexLocker lock(&m_state->mutex);
    // Returns a copy taken under the lock, so callers read it without holding the mutex.
    return m_state->events;
}

QList<RecordedEvents::Event> RecordedEvents::named(const QString &name) const
{
    QList<Event> matching;
    // Filters a snapshot, keeping the order in which events were tracked.
    for (const Event &event : events())
        if (event.name == name)
            matching.append(event);
    return matching;
}

// The current version is saved at construction and restored by the destructor.
ScopedAppVersion::ScopedAppVersion(const QString &version) : m_saved(QCoreApplication::applicationVersion())
{
    QCoreApplication::setApplicationVersion(version);
}

ScopedAppVersion::~ScopedAppVersion() { QCoreApplication::setApplicationVersion(m_saved); }
