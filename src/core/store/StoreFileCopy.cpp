/*
 * Copies the database behind an open connection into a new private file beside the store, using
 * SQLite's online backup. A locked source is retried until the busy timeout runs out. A failure
 * removes whatever was written, sets the error and returns an empty path.
 */
#include "core/store/StoreFileCopy.h"

#include "core/store/StoreFailure.h"
#include "core/store/StoreStatements.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>

namespace StoreFileCopy {

QString beside(SQLite::Database &from, const QString &path, const QString &reason, int busyTimeoutMs, StoreError *error)
{
    const QString copied = Paths::asidePath(path, reason);
    try {
        // A folder where the file cannot be made is thrown as an SQLite error, so it takes the
        // same cleanup and report path as a failed backup.
        if (!Paths::makePrivateFile(copied))
            throw SQLite::Exception("the folder of the store cannot be written", SQLITE_CANTOPEN);
        SQLite::Database copy(QFile::encodeName(copied).toStdString(), SQLite::OPEN_READWRITE, busyTimeoutMs);
        SQLite::Backup backup(copy, from);
        // A moment's lock is waited for as a connection waits for its busy timeout.
        for (int waited = 0; backup.executeStep() != SQLITE_DONE; waited += 20) {
            if (waited >= busyTimeoutMs)
                throw SQLite::Exception("the store stayed locked", SQLITE_BUSY);
            sqlite3_sleep(20);
        }
        return copied;
    } catch (const std::exception &failure) {
        LOG_ERROR("StoreFileCopy::beside()",
                  QStringLiteral("The history could not be copied to %1: %2").arg(copied, storeFailureKind(failure)));
        // The copy's rollback journal is removed with it, so a failed copy leaves neither file
        // behind.
        for (const QString &written : QStringList{copied, copied + QStringLiteral("-journal")})
            QFile::remove(written);
        StoreStatements::report(error, StoreStatements::storeError(failure));
        return {};
    }
}

} // namespace StoreFileCopy
