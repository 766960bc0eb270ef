/*
 * Stops a connection's running statements once a step budget is spent or, when cancellable, once
 * the thread's read is cancelled. SQLite calls check every kStepsPerCheck steps while the object
 * is alive.
 */
#include "core/store/ConnectionProgress.h"

#include "core/store/ReadCancellation.h"

#include <sqlite3.h>

namespace {
// Steps between two checks: a cancelled read stops within a few microseconds.
constexpr int kStepsPerCheck = 100;
} // namespace

ConnectionProgress::ConnectionProgress(sqlite3 *connection, bool cancellable)
    : m_connection(connection),
      m_cancellable(cancellable)
{
    sqlite3_progress_handler(m_connection, kStepsPerCheck, &ConnectionProgress::check, this);
}

ConnectionProgress::~ConnectionProgress() { sqlite3_progress_handler(m_connection, 0, nullptr, nullptr); }

void ConnectionProgress::limitSteps(qint64 steps)
{
    m_limited = true;
    m_stepsLeft = steps;
}

int ConnectionProgress::check(void *progress)
{
    auto &self = *static_cast<ConnectionProgress *>(progress);
    // Each call takes a whole batch off the budget. With limitSteps(250) the budget goes 150, then
    // 50, then -50, and the third call returns 1, so the statement is stopped after about 300
    // steps.
    if (self.m_limited && (self.m_stepsLeft -= kStepsPerCheck) < 0)
        return 1;
    return self.m_cancellable && ReadCancellation::isCancelled() ? 1 : 0;
}
