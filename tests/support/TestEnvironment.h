#pragma once
// Every test process runs with its own temporary XDG folders; a test that needs fresh ones
// within the process uses ScopedXdgHome, which also forgets the settings, the cloud store and the
// analytics start that belonged to the folders before and after it.

#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// Points and rectangles in screen terms: "x,y" and "x,y wxh".
inline void PrintTo(const QPoint &point, std::ostream *out) { *out << point.x() << ',' << point.y(); }
inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

class ScopedXdgHome {
public:
    ScopedXdgHome();
    ~ScopedXdgHome();
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
};

// The image encoded as PNG, as a program would put it on the clipboard.
QByteArray pngOf(const QImage &image);

// The folders and files under the roots (the roots included) that are not private: a folder not
// 0700, a file not 0600; each with its mode. Symbolic links are not followed.
QStringList entriesWiderThanPrivate(const QStringList &roots);

// Pumps the Qt event loop until condition holds or timeoutMs passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// Returns once a timer of this thread started now for the interval has fired, and with it every
// timer due before it; false when it has not fired within the timeout. For showing that something
// timed did not happen (a stopped animation, a cancelled delay) without guessing how long a loaded
// machine needs.
bool waitPastTimersDueWithin(int intervalMs, int timeoutMs = 30000);

// Removes the folder when the process's tests have ended: for the home of a harness kept for the
// whole process, never destroyed (so its QTemporaryDir would stay behind).
void removeWhenTheTestsEnd(const QString &folder);
// Removes those folders; the shared main calls it once the application object is gone, so that
// nothing written while the application ends makes them again.
void removeFoldersLeftForTheEnd();

// Returns once the wall clock reads a later millisecond than at the call, so that the next time
// stamp differs from every earlier one.
void waitForTheClockToMove();

// Processor time this process has used, every thread's, in milliseconds: what a test of how work
// grows with its input compares, since time spent waiting (for the disk, or for a processor other
// programs hold) is not work.
double processorMilliseconds();

// Times the calling thread as QElapsedTimer does, less the time the thread was ready to run but
// waited for a processor (the kernel's schedstat of the thread): what a deadline the program keeps
// on that thread is judged by, since on a loaded machine the scheduler alone can hold a thread back
// for hundreds of milliseconds. The plain wall clock where the kernel keeps no schedstat. Used on
// the thread that made it.
class UnloadedTimer {
public:
    UnloadedTimer();
    ~UnloadedTimer();
    UnloadedTimer(const UnloadedTimer &) = delete;
    UnloadedTimer &operator=(const UnloadedTimer &) = delete;
    void restart();
    // Milliseconds since the start, less the waits for a processor.
    qint64 elapsed() const;
    // elapsed(), and starts again.
    qint64 lap();

private:
    qint64 nanoseconds() const;

    int m_schedstat = -1;
    qint64 m_startNs = 0;
};

// Makes the running program report another version while it lives.
class ScopedAppVersion {
public:
    explicit ScopedAppVersion(const QString &version);
    ~ScopedAppVersion();

private:
    QString m_saved;
};

// Records the analytics events tracked while it lives.
class RecordedEvents {
public:
    struct Event {
        QString name;
        QMap<QString, QString> properties;
    };
    RecordedEvents();
    ~RecordedEvents();
    QList<Event> events() const;
    QList<Event> named(const QString &name) const;

private:
    std::shared_ptr<struct RecordedEventsState> m_state;
};
