#pragma once
// A sqlite3 shell, another program, that takes a lock on a store and keeps it until released.

#include <QByteArray>
#include <QProcess>
#include <QString>

class LockingShell {
public:
    LockingShell(const QString &path, const QByteArray &statements)
    {
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.start(QStringLiteral("sqlite3"), {path});
        m_shell.waitForStarted(5000);
        m_shell.write(statements + "\n.print LOCKED\n");
        QByteArray output;
        while (!output.contains("LOCKED") && m_shell.waitForReadyRead(10000))
            output += m_shell.readAll();
        m_locked = output.contains("LOCKED") && !output.contains("Error");
    }
    ~LockingShell() { release(); }
    bool isLocked() const { return m_locked; }
    // Keeps the lock `seconds` longer, as a program busy writing does, then lets it go, and waits
    // for the shell to end.
    void release(double seconds = 0)
    {
        releaseLater(seconds);
        if (!m_shell.waitForFinished(10000))
            m_shell.kill();
        m_shell.waitForFinished(2000);
    }
    // The same without waiting: the shell lets the lock go by itself `seconds` from now.
    void releaseLater(double seconds)
    {
        if (m_shell.state() == QProcess::NotRunning || m_releasing)
            return;
        m_releasing = true;
        if (seconds > 0)
            m_shell.write(".shell sleep " + QByteArray::number(seconds) + "\n");
        m_shell.write("COMMIT;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForBytesWritten(5000);
    }

private:
    QProcess m_shell;
    bool m_locked = false;
    bool m_releasing = false;
};
