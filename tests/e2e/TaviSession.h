#pragma once
// The real TaviPaste as a user starts it, for end-to-end tests: a session of its own (XDG folders
// and a D-Bus session bus no other test shares) and the program's output kept for inspection.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class TaviSession {
public:
    TaviSession();
    ~TaviSession();

    // What TaviPaste and the peers it meets are started with.
    QProcessEnvironment environment() const { return m_environment; }
    QString folder(const char *variable) const { return m_environment.value(QString::fromLatin1(variable)); }

    // The program's data, state, config and cache folders: which files hold the bytes.
    QStringList filesContaining(const QByteArray &bytes) const;
    // How many lines of the log files hold the text.
    int logLinesContaining(const QByteArray &text) const;
    // Waits until a log line holds the text.
    bool waitForLog(const QByteArray &text, int timeoutMs = 15000) const;
    // For a failing test: the log files and crash reports on standard error.
    void printLogs() const;

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcessEnvironment m_environment;
};

// One TaviPaste process; terminated (as the session ending would) when it goes.
class TaviProcess {
public:
    // `childSetUp` runs in the child before the program starts (a umask, say).
    explicit TaviProcess(const QProcessEnvironment &environment, std::function<void()> childSetUp = {});
    ~TaviProcess();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Ends it with SIGTERM; true when it quit within the time limit with status 0. The limit only
    // catches a quit that hangs: a loaded machine makes a quit many times slower, so a test of how
    // quickly it quits judges quitTime()'s processor time.
    bool terminate(int timeoutMs = 30000);
    // How the last terminate() went: from the signal to the end, the wall clock and the processor
    // time the program used meanwhile (every thread's, sampled until it ended); -1 when unknown.
    struct QuitTime {
        qint64 wallMs = -1;
        double processorMs = -1;
    };
    QuitTime quitTime() const { return m_quitTime; }
    QProcess &process() { return m_process; }
    // All it wrote so far.
    QByteArray standardOutput();
    QByteArray standardError();

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_error;
    QuitTime m_quitTime;
};

// The processor time a process has used so far, every thread's, in milliseconds; none once it
// has gone.
std::optional<double> processorMillisecondsOf(qint64 pid);

// Runs a program to its end while the event loop keeps turning; true when it exited with 0.
bool runToEnd(const QString &program, const QStringList &arguments, int timeoutMs = 10000);
