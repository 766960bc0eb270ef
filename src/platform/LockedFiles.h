#pragma once
// The files this process holds POSIX locks on through descriptors it keeps: a database and its
// -wal, -shm and -journal files while a connection has them open. On Linux, closing any other
// descriptor of such a file drops every one of those locks, so code that reads a file the user
// named asks here first and leaves these unopened. Another program may rename a file over a held
// database (rsync, a backup restore, a file-sync service): its connections go on with the files
// they opened, and nothing may pair the new file at the path with the held -wal and -shm. Any
// thread.

#include <QString>

namespace LockedFiles {

// One more connection to the database file at the path; release() when it closes. The first one
// notes which files (device and inode) the path and its -wal and -shm name.
void hold(const QString &databasePath);
void release(const QString &databasePath);
// Whether the path (links followed) is a held database or one of its companion files.
bool isHeld(const QString &path);
// Whether another file (or none) now stands at a held database's path than the one held.
bool isReplaced(const QString &databasePath);
// Whether one more connection may open the database at the path: it is not held, or the path and
// its -wal and -shm still name the files held. A connection opened otherwise would read the held
// log as the other file's, or cut the shared memory file the held connections have mapped.
bool mayConnect(const QString &databasePath);
// For a held database that was replaced: removes its -wal and -shm from their paths, each only
// while it is still the one held (the held connections keep them open), so that nothing pairs
// them with the file that replaced it. SQLite leaves the paths alone when those connections close.
void leavePathToReplacement(const QString &databasePath);

} // namespace LockedFiles
