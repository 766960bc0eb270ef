/*
 * Keeps a process-wide registry, keyed by database path, of how many connections hold each
 * database. It also records the device and inode that the path, its -wal and its -shm named when
 * the first connection came. hold and release count connections. isHeld compares a file with every
 * held database's files as the paths name them now. isReplaced, mayConnect and
 * leavePathToReplacement compare the recorded identities with what the paths name now. Every
 * access to the registry happens under its one mutex.
 */
#include "platform/LockedFiles.h"

#include <QFile>
#include <QHash>

#include <array>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The empty suffix is the database itself, so index 0 always stands for the database file.
constexpr std::array<const char *, 3> kNoted{"", "-wal", "-shm"};

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Two missing files are equal whatever their device and inode fields hold, and a missing file
    // never equals an existing one.
    bool operator==(const Identity &other) const
    {
        return exists == other.exists && (!exists || (device == other.device && inode == other.inode));
    }
};

struct Held {
    int connections = 0;
    std::array<Identity, kNoted.size()> files; // the database, its -wal and its -shm
};

// Never destroyed: stores that static objects own close during the process's exit.
struct Registry {
    std::mutex mutex;
    QHash<QString, Held> held; // database path -> open connections; guarded by mutex
};

Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}

// stat follows symbolic links, so a link to a held file counts as that file.
bool identity(const QString &path, struct stat *info) { return ::stat(QFile::encodeName(path).constData(), info) == 0; }

Identity identityOf(const QString &path)
{
    struct stat info {};
    if (!identity(path, &info))
        return {};
    return {true, info.st_dev, info.st_ino};
}
} // namespace

namespace LockedFiles {

void hold(const QString &databasePath)
{
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    Held &held = registry.held[databasePath];
    // Only the first connection records identities. Later holds keep that snapshot, so a
    // replacement made between holds is still detected.
    if (held.connections++ == 0) {
        for (size_t i = 0; i < kNoted.size(); ++i)
            held.files[i] = identityOf(databasePath + QLatin1String(kNoted[i]));
    }
}

void release(const QString &databasePath)
{
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.find(databasePath);
    // A release with no matching hold does nothing. When the count reaches zero the entry goes, so
    // the next hold records fresh identities.
    if (it != registry.held.end() && --it->connections <= 0)
        registry.held.erase(it);
}

bool isHeld(const QString &path)
{
    struct stat file {};
    // A path that cannot be stat'ed is never reported as held.
    if (!identity(path, &file))
        return false;
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.held.cbegin(); it != registry.held.cend(); ++it) {
        // -journal is checked here although hold never records it, because only the paths' current
        // files are compared.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            struct stat database {};
            if (identity(it.key() + QLatin1String(suffix), &database) && database.st_dev == file.st_dev
                && database.st_ino == file.st_ino)
                return true;
        }
    }
    return false;
}

bool isReplaced(const QString &databasePath)
{
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.constFind(databasePath);
    // A database gone from its path reads as replaced, unless none was there at the first hold
    // either.
    return it != registry.held.cend() && !(identityOf(databasePath) == it->files[0]);
}

bool mayConnect(const QString &databasePath)
{
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.constFind(databasePath);
    if (it == registry.held.cend())
        return true;
    for (size_t i = 0; i < kNoted.size(); ++i) {
        // A companion that was not there when the database was first held is made by SQLite.
        if (it->files[i].exists && !(identityOf(databasePath + QLatin1String(kNoted[i])) == it->files[i]))
            return false;
    }
    return true;
}

void leavePathToReplacement(const QString &databasePath)
{
    Registry &registry = ::registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.held.constFind(databasePath);
    if (it == registry.held.cend())
        return;
    // Starting at 1 leaves the database path itself alone: only -wal and -shm are unlinked.
    for (size_t i = 1; i < kNoted.size(); ++i) {
        const QString companion = databasePath + QLatin1String(kNoted[i]);
        // Removing a name opens nothing: the held connections' descriptors and locks stay.
        if (it->files[i].exists && identityOf(companion) == it->files[i])
            ::unlink(QFile::encodeName(companion).constData());
    }
}

} // namespace LockedFiles
