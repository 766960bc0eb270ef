#pragma once
// The one progress handler of a store connection: it stops the connection's statements when a
// step limit runs out (a bounded try at a quick road to an answer) and, on a reader, when the
// reading thread's read is no longer wanted (ReadCancellation). Used by the thread that holds
// the connection.

#include <QtGlobal>

struct sqlite3;

class ConnectionProgress {
public:
    ConnectionProgress(sqlite3 *connection, bool cancellable);
    ~ConnectionProgress();
    ConnectionProgress(const ConnectionProgress &) = delete;
    ConnectionProgress &operator=(const ConnectionProgress &) = delete;

    // The statements run from now on fail as interrupted after about `steps` SQLite steps in
    // all, until the limit is lifted.
    void limitSteps(qint64 steps);
    void liftLimit() { m_limited = false; }
    // Whether the limit ran out (rather than the read being cancelled).
    bool ranOut() const { return m_limited && m_stepsLeft < 0; }

private:
    static int check(void *progress);
    sqlite3 *m_connection;
    const bool m_cancellable;
    bool m_limited = false;
    qint64 m_stepsLeft = 0;
};
