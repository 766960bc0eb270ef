/*
 * Resolves the program's per-user folders from the XDG variables and makes folders and files
 * readable by their owner only (0700 and 0600), whatever the umask. It can also walk existing
 * trees to tighten their modes, skipping symbolic links. It compares paths component by component
 * after resolving links. It reads the home folder from the user database, and it picks free names
 * for files moved aside.
 */
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {
// A relative or empty variable is ignored, so XDG_CONFIG_HOME=relative/dir gives the home folder
// plus "/.config" and the program's subfolder.
QString xdg(const char *variable, const char *fallbackUnderHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
    return base + QStringLiteral("/TaviPaste");
}

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

// Sets the mode of a folder or regular file that is not a symbolic link.
void tighten(const QString &path)
{
    // lstat examines a link itself rather than its target, and a link is neither S_ISDIR nor
    // S_ISREG, so it is never changed.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return;
    // Only the permission bits are compared, and chmod runs only when they differ.
    if (S_ISDIR(info.st_mode) && (info.st_mode & 07777) != kPrivateFolder)
        ::chmod(name.constData(), kPrivateFolder);
    else if (S_ISREG(info.st_mode) && (info.st_mode & 07777) != kPrivateFile)
        ::chmod(name.constData(), kPrivateFile);
}
} // namespace

namespace Paths {
QString configDirectory() { return xdg("XDG_CONFIG_HOME", ".config"); }
QString dataDirectory() { return xdg("XDG_DATA_HOME", ".local/share"); }
QString stateDirectory() { return xdg("XDG_STATE_HOME", ".local/state"); }
QString cacheDirectory() { return xdg("XDG_CACHE_HOME", ".cache"); }

bool isInside(const QString &path, const QString &folder)
{
    // canonicalFilePath() is empty for a path that does not exist; such a path is made absolute
    // against the working folder and cleaned instead.
    const auto canonical = [](const QString &value) {
        const QString resolved = QFileInfo(value).canonicalFilePath();
        return resolved.isEmpty()
                   ? QDir::cleanPath(QDir::isAbsolutePath(value) ? value : QDir::current().absoluteFilePath(value))
                   : resolved;
    };
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // SkipEmptyParts turns "/" into an empty list, so every path is inside "/". "/homeX" gives
    // ["homeX"], which does not start with ["home"].
    const QStringList inner = canonical(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList outer = canonical(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

QString homeDirectoryPath(unsigned int userId)
{
    // getpwuid_r: other threads may use the user database meanwhile.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed limit, and 16384 bytes are used then. A buffer
    // that is still too small makes getpwuid_r fail, which also gives "/".
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid_t(userId), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || !*found->pw_dir)
        return QStringLiteral("/");
    return QFile::decodeName(found->pw_dir);
}

QString homeDirectoryPath()
{
    // The function-local static is initialised once, thread-safely, on the first call.
    static const QString path = homeDirectoryPath(unsigned(::getuid()));
    return path;
}

bool makePrivateDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    QStringList missing;
    // Walks up to the nearest existing ancestor, prepending as it goes so that the outermost
    // folder is made first. With /a existing, /a/b/c gives [/a/b, /a/b/c]. The parent == current
    // test stops at the root.
    for (QString current = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(current);) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        // EEXIST is tolerated because another process may have made the folder since the existence
        // check.
        if (::mkdir(name.constData(), kPrivateFolder) != 0 && errno != EEXIST)
            return false;
        ::chmod(name.constData(), kPrivateFolder); // the umask may have taken bits the owner needs
    }
    // The final check also covers a path that existed already but is not a folder.
    return QFileInfo(path).isDir();
}

bool makePrivateFile(const QString &path)
{
    if (!makePrivateDirectory(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    // Only a file made here is opened: closing a descriptor drops every POSIX lock this process
    // holds on the file, through any descriptor (a database connection's among them).
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kPrivateFile);
    if (fd >= 0) {
        // The mode passed to open is reduced by the umask, so fchmod sets 0600 exactly.
        const bool done = ::fchmod(fd, kPrivateFile) == 0;
        ::close(fd);
        return done;
    }
    struct stat info {};
    // Reached only when the path already exists: anything that is not a regular file, including a
    // link, is refused.
    if (errno != EEXIST || ::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return (info.st_mode & 07777) == kPrivateFile || ::chmod(name.constData(), kPrivateFile) == 0;
}

void tightenPrivateFolders()
{
    for (const QString &root : {configDirectory(), dataDirectory(), stateDirectory(), cacheDirectory()}) {
        if (QFileInfo(root).isSymLink() || !QFileInfo(root).isDir())
            continue;
        tighten(root);
        // The iterator is not told to follow links, so it does not descend into linked folders.
        QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            tighten(entries.next());
    }
}

QString asidePath(const QString &path, const QString &reason)
{
    // The stamp has one-second resolution. A second file set aside in the same second gets "-1",
    // then "-2", and so on.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp;
    for (int n = 1; QFile::exists(target); ++n)
        target = path + QLatin1Char('.') + reason + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n);
    return target;
}

QString moveAside(const QString &path, const QString &reason)
{
    const QString target = asidePath(path, reason);
    // QFile::rename does not overwrite an existing target, and asidePath has just checked that the
    // name is free.
    return QFile::rename(path, target) ? target : QString();
}
} // namespace Paths
