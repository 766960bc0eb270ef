#pragma once
// A copy of a history as one of its connections holds it, in a new file of the user's alone: the
// history kept beside a store file that another program replaced. On the thread that may use the
// connection.

#include "core/store/FetchRequest.h"

#include <SQLiteCpp/Database.h>

#include <QString>

namespace StoreFileCopy {

// Copies the connection's database, read through its own descriptors (the file it opened and its
// log, whatever stands at their paths now), into a new file beside `path` named for the reason.
// Waits at most `busyTimeoutMs` for a lock. The new file's path; empty, with `error` set, when it
// could not be written (nothing of it is left).
QString beside(SQLite::Database &from, const QString &path, const QString &reason, int busyTimeoutMs,
               StoreError *error);

} // namespace StoreFileCopy
