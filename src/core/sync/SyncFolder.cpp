/*
 * Reads and writes the shared sync folder. A marker file at its root holds the key-derivation
 * settings and a sealed check text. Under devices/ there is one directory per device id, holding
 * numbered segment, snapshot and snapshot-part files. status and join read the marker to decide
 * whether the folder can be used and to derive the key, or create the marker when none is present.
 * writeFile is the write path for device files: it checks a byte budget and free disk space,
 * writes a private temporary file, syncs it and renames it into place, and in CreateOnly mode
 * refuses to replace an existing name. The listing helpers accept only names of the fixed
 * zero-padded form, so stray and temporary files are ignored.
 */
#include "core/sync/SyncFolder.h"

#include "platform/Paths.h"
#include "platform/Strings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kDevicesFolder = QStringLiteral("devices");
// Sealed into the marker under the marker's associated data; keyMatches accepts a key only when it
// opens back to exactly these bytes.
const QByteArray kCheckText = QByteArrayLiteral("TaviPaste sync folder");
// Free space kept back on the disk beyond what a write needs.
constexpr qint64 kFreeSpaceReserve = 16 * 1024 * 1024;

// A device directory counts only if its name is a lowercase, hyphenated 8-4-4-4-12 hex id.
const QRegularExpression &deviceNamePattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    return pattern;
}

// Returns the numbers of files named <prefix>-<16 digits>.tps, sorted ascending. Temporary names
// start with a dot and end in .tmp, so they never match.
QList<quint64> numberedFiles(const QString &directory, const QString &prefix)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(seg|snap)-([0-9]{16})\\.tps")));
    QList<quint64> numbers;
    const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && match.captured(1) == prefix)
            numbers.append(match.captured(2).toULongLong());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Moves a written file into place over whatever the name held; an errno, or 0.
int placeOver(const QByteArray &temporary, const QByteArray &target)
{
    // rename replaces an existing target in one step.
    return ::rename(temporary.constData(), target.constData()) == 0 ? 0 : errno;
}

// Moves a written file into place only where the name is free (EEXIST otherwise), in one step
// that another writer cannot come between. Filesystems without that rename take a hard link;
// those without links (some network and FUSE mounts) a check before the rename.
int placeOnly(const QByteArray &temporary, const QByteArray &target)
{
    // The errors EINVAL, ENOSYS and ENOTSUP mean this rename is unsupported here. Any other error,
    // EEXIST included, is returned as it is.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // link fails with EEXIST when the target exists. On success the temporary name is removed and
    // the file remains under the target name.
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat info {};
    // Any lstat outcome other than ENOENT counts as taken, so a target whose state cannot be read
    // is never overwritten.
    if (::lstat(target.constData(), &info) == 0 || errno != ENOENT)
        return EEXIST;
    return placeOver(temporary, target);
}

// Loops over short writes and retries on EINTR; on false, errno is left from the failing write.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}
} // namespace

SyncFolder::SyncFolder(QString path) : m_path(std::move(path)) {}

QByteArray SyncFolder::associatedData(const QString &device, const QString &name)
{
    return QByteArrayLiteral("TaviPaste/") + device.toLatin1() + '/' + name.toLatin1();
}

std::optional<QJsonObject> SyncFolder::readMarker() const
{
    QFile file(m_path + QLatin1Char('/') + kMarkerName);
    // An open failure or a file over kMaxMarkerBytes gives no marker, as does JSON that is not an
    // object or a format below 1 (a missing format reads as 0).
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxMarkerBytes));
    if (!document.isObject() || document.object().value(QStringLiteral("format")).toInt() < 1)
        return std::nullopt;
    return document.object();
}

SyncFolder::Status SyncFolder::status(const SyncKey *key) const
{
    Status result;
    const QFileInfo info(m_path);
    // The checks run in a fixed order. No folder gives NoAccount. A marker that exists but cannot
    // be read gives TemporarilyUnavailable. No marker gives NoAccount. A newer format gives
    // Restricted, as does a key that does not match, checked only when a key is given. A folder
    // that is not writable gives TemporarilyUnavailable.
    if (m_path.isEmpty() || !info.isDir()) {
        result.status = CloudAccountStatus::NoAccount;
        result.message = Strings::text("Sync.Status.NoFolder");
        return result;
    }
    const std::optional<QJsonObject> marker = readMarker();
    if (!marker && QFileInfo::exists(m_path + QLatin1Char('/') + kMarkerName)) {
        result.status = CloudAccountStatus::TemporarilyUnavailable;
        result.message = Strings::text("Sync.Status.MarkerUnreadable");
        return result;
    }
    if (!marker) {
        result.status = CloudAccountStatus::NoAccount;
        result.message = Strings::text("Sync.Status.NoMarker");
        return result;
    }
    // The fingerprint is SHA-256 over the re-serialized compact JSON, so whitespace in the file
    // does not change it. It is set before the format, key and access checks, so it is present in
    // those results too.
    result.markerFingerprint =
        QCryptographicHash::hash(QJsonDocument(*marker).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
    if (marker->value(QStringLiteral("format")).toInt() > kFormat) {
        result.status = CloudAccountStatus::Restricted;
        result.message = Strings::text("Sync.Status.NewerFormat");
        return result;
    }
    if (key && !keyMatches(*key)) {
        result.status = CloudAccountStatus::Restricted;
        result.message = Strings::text("Sync.Status.WrongPassphrase");
        return result;
    }
    if (::access(QFile::encodeName(m_path).constData(), W_OK) != 0) {
        result.status = CloudAccountStatus::TemporarilyUnavailable;
        result.message = Strings::text("Sync.Status.ReadOnly");
        return result;
    }
    result.status = CloudAccountStatus::Available;
    return result;
}

bool SyncFolder::keyMatches(const SyncKey &key) const
{
    const std::optional<QJsonObject> marker = readMarker();
    if (!marker)
        return false;
    // The check is base64 in the marker. A missing or damaged check, or one that the key cannot
    // open, makes the result false.
    const QByteArray check = QByteArray::fromBase64(marker->value(QStringLiteral("check")).toString().toLatin1());
    const std::optional<QByteArray> opened = key.open(check, QByteArrayLiteral("TaviPaste/marker"));
    return opened && *opened == kCheckText;
}

SyncFolder::Joined SyncFolder::join(const QString &passphrase, SyncKey::Cost costForNewFolder) const
{
    Joined joined;
    // An empty passphrase is refused before the folder is touched.
    if (passphrase.isEmpty()) {
        joined.failure = SyncFailure{CloudErrorCode::NotAuthenticated, Strings::text("Sync.Error.NoPassphrase")};
        return joined;
    }
    if (!QFileInfo(m_path).isDir()) {
        joined.failure = missingFolder();
        return joined;
    }
    if (const std::optional<QJsonObject> marker = readMarker()) {
        if (marker->value(QStringLiteral("format")).toInt() > kFormat) {
            joined.failure = SyncFailure{CloudErrorCode::NotAuthenticated, Strings::text("Sync.Status.NewerFormat")};
            return joined;
        }
        const QByteArray salt = QByteArray::fromBase64(marker->value(QStringLiteral("salt")).toString().toLatin1());
        // The cost is stored as JSON numbers, read as doubles and converted. A missing field gives
        // 0; if derivation then fails, it is reported as a wrong passphrase.
        const SyncKey::Cost cost{quint64(marker->value(QStringLiteral("operations")).toDouble()),
                                 quint64(marker->value(QStringLiteral("memory")).toDouble())};
        std::optional<SyncKey> key = SyncKey::derive(passphrase, salt, cost);
        if (!key || !keyMatches(*key)) {
            joined.failure =
                SyncFailure{CloudErrorCode::NotAuthenticated, Strings::text("Sync.Status.WrongPassphrase")};
            return joined;
        }
        joined.key = std::move(key);
        return joined;
    }
    // A marker that cannot be read may be one still being copied in: never replaced by a new one.
    if (QFileInfo::exists(m_path + QLatin1Char('/') + kMarkerName)) {
        joined.failure = SyncFailure{CloudErrorCode::NetworkFailure, Strings::text("Sync.Status.MarkerUnreadable")};
        return joined;
    }
    // Only reached with no marker present: a new random salt and the given cost make the key, and
    // the new marker records both.
    const QByteArray salt = SyncKey::randomSalt();
    std::optional<SyncKey> key = SyncKey::derive(passphrase, salt, costForNewFolder);
    if (!key) {
        joined.failure = SyncFailure{CloudErrorCode::InternalError, Strings::text("Sync.Error.KeyDerivation")};
        return joined;
    }
    QJsonObject marker{{QStringLiteral("format"), kFormat},
                       {QStringLiteral("kdf"), QStringLiteral("argon2id13")},
                       {QStringLiteral("operations"), double(costForNewFolder.operations)},
                       {QStringLiteral("memory"), double(costForNewFolder.memoryBytes)},
                       {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                       {QStringLiteral("check"),
                        QString::fromLatin1(key->seal(kCheckText, QByteArrayLiteral("TaviPaste/marker")).toBase64())}};
    // The marker is the one file no device owns: written under a temporary name, renamed in place.
    const QString target = m_path + QLatin1Char('/') + kMarkerName;
    const QString temporary = m_path + QStringLiteral("/.") + kMarkerName + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // O_TRUNC reuses a leftover temporary file of the same name, and O_NOFOLLOW refuses a symlink
    // there.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        joined.failure = ioFailure(errno);
        return joined;
    }
    int error = 0;
    // fchmod also sets 0600 on a leftover file, whose mode O_CREAT would not change. EIO is used
    // when errno is 0.
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, QJsonDocument(marker).toJson()) || ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    // A close error is reported only if nothing failed before it.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    // On any error the temporary file is removed and no key is returned.
    if (error) {
        joined.failure = ioFailure(error);
        ::unlink(temporaryName.constData());
        return joined;
    }
    joined.key = std::move(key);
    return joined;
}

QString SyncFolder::deviceDirectory(const QString &device) const
{
    return m_path + QLatin1Char('/') + kDevicesFolder + QLatin1Char('/') + device;
}

QStringList SyncFolder::devices() const
{
    QStringList result;
    const QStringList names =
        QDir(m_path + QLatin1Char('/') + kDevicesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (deviceNamePattern().match(name).hasMatch())
            result.append(name);
    return result;
}

QList<quint64> SyncFolder::segments(const QString &device) const
{
    return numberedFiles(deviceDirectory(device), QStringLiteral("seg"));
}

QList<quint64> SyncFolder::snapshots(const QString &device) const
{
    return numberedFiles(deviceDirectory(device), QStringLiteral("snap"));
}

// Counts seg, snap and part names, part names having a 6-digit suffix, so a new number can be
// chosen above every number in use; returns 0 for an empty or missing directory.
quint64 SyncFolder::highestNumber(const QString &device) const
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:seg|snap|part)-([0-9]{16})(?:-[0-9]{6})?\\.tps")));
    quint64 highest = 0;
    for (const QString &name : QDir(deviceDirectory(device)).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toULongLong());
    }
    return highest;
}

QString SyncFolder::segmentName(quint64 number)
{
    // The 16-digit zero padding matches the listing patterns; for example, 42 gives
    // seg-0000000000000042.tps.
    return QStringLiteral("seg-%1.tps").arg(number, 16, 10, QLatin1Char('0'));
}

QString SyncFolder::snapshotName(quint64 number)
{
    return QStringLiteral("snap-%1.tps").arg(number, 16, 10, QLatin1Char('0'));
}

QString SyncFolder::snapshotPartName(quint64 number, int part)
{
    // For example, snapshot 7, part 3 gives part-0000000000000007-000003.tps.
    return QStringLiteral("part-%1-%2.tps").arg(number, 16, 10, QLatin1Char('0')).arg(part, 6, 10, QLatin1Char('0'));
}

SyncFailure SyncFolder::missingFolder() const
{
    return {CloudErrorCode::NetworkUnavailable, Strings::text("Sync.Error.FolderMissing")};
}

SyncFailure SyncFolder::ioFailure(int error)
{
    // A full disk or quota becomes QuotaExceeded. A read-only or denied write becomes
    // NetworkFailure with its own message. Any other error is NetworkFailure with the system's
    // text.
    if (error == ENOSPC || error == EDQUOT)
        return {CloudErrorCode::QuotaExceeded, Strings::text("Sync.Error.DiskFull")};
    if (error == EROFS || error == EACCES || error == EPERM)
        return {CloudErrorCode::NetworkFailure, Strings::text("Sync.Error.ReadOnly")};
    return {CloudErrorCode::NetworkFailure,
            Strings::text("Sync.Error.InputOutput").arg(QString::fromLocal8Bit(strerror(error)))};
}

std::optional<SyncFailure> SyncFolder::writeFile(const QString &device, const QString &name, const QByteArray &bytes,
                                                 qint64 budget, Write mode) const
{
    // The checks come before any file is opened, in this order: the folder exists, the private
    // device directory exists, the budget holds, and there is enough free space.
    if (!QFileInfo(m_path).isDir())
        return missingFolder();
    const QString directory = deviceDirectory(device);
    if (!Paths::makePrivateDirectory(directory))
        return ioFailure(errno ? errno : EIO);
    // Folders an earlier version made with the umask's modes.
    for (const QString &folder : QStringList{m_path + QLatin1Char('/') + kDevicesFolder, directory})
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    // A budget of 0 or less means no limit. Otherwise the device directory's current files plus
    // the new bytes must fit within it.
    if (budget > 0 && deviceBytes(device) + bytes.size() > budget)
        return SyncFailure{CloudErrorCode::QuotaExceeded, Strings::text("Sync.Error.Budget")};
    const QStorageInfo storage(directory);
    // The free-space check is skipped when the storage cannot be queried or reports a negative
    // figure; otherwise it keeps kFreeSpaceReserve (16 MiB) free beyond the write.
    if (storage.isValid() && storage.bytesAvailable() >= 0
        && storage.bytesAvailable() < bytes.size() + kFreeSpaceReserve)
        return SyncFailure{CloudErrorCode::QuotaExceeded, Strings::text("Sync.Error.DiskFull")};

    const QByteArray target = QFile::encodeName(directory + QLatin1Char('/') + name);
    // Eight characters of a fresh UUID make the temporary name unique to this write, and O_EXCL
    // fails rather than share an existing file.
    const QByteArray temporary =
        QFile::encodeName(directory + QStringLiteral("/.") + name + QLatin1Char('.')
                          + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return ioFailure(errno);
    int error = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error)
        error = mode == Write::CreateOnly ? placeOnly(temporary, target) : placeOver(temporary, target);
    if (error) {
        ::unlink(temporary.constData());
        // EEXIST under CreateOnly returns a failure whose third field, read by the exporter as
        // taken, marks the name as already used.
        if (error == EEXIST && mode == Write::CreateOnly)
            return SyncFailure{CloudErrorCode::InternalError, Strings::text("Sync.Error.Taken"), true};
        return ioFailure(error);
    }
    return std::nullopt;
}

std::optional<QByteArray> SyncFolder::readFile(const QString &device, const QString &name, qint64 cap) const
{
    // Returns nothing for a file that is missing, cannot be opened, or exceeds cap.
    QFile file(deviceDirectory(device) + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Over the cap: the caller tells it once (it is read again on every round).
    if (file.size() > cap)
        return std::nullopt;
    // A file that grows while read (replaced under us) is caught by the cap and the seal.
    QByteArray bytes = file.read(cap + 1);
    // Reading cap + 1 bytes shows whether the file grew past the cap after its size was checked.
    if (bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

void SyncFolder::removeFile(const QString &device, const QString &name) const
{
    QFile::remove(deviceDirectory(device) + QLatin1Char('/') + name);
}

QByteArray SyncFolder::readTail(const QString &device, const QString &name, qint64 count) const
{
    QFile file(deviceDirectory(device) + QLatin1Char('/') + name);
    // Returns empty when the file cannot be opened, is shorter than count, or gives fewer than
    // count bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() < count || !file.seek(file.size() - count))
        return {};
    const QByteArray tail = file.read(count);
    return tail.size() == count ? tail : QByteArray();
}

QByteArray SyncFolder::fileVersion(const QString &device, const QString &name) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(deviceDirectory(device) + QLatin1Char('/') + name).constData(), &info) != 0)
        return {};
    // Joins size, modification time, change time (both with nanoseconds) and inode, for example
    // 120:10.5:10.5:99. An edit, or a replacement by rename, changes the result; a failed stat
    // gives an empty result.
    return QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(info.st_ctim.tv_sec))
           + '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec)) + ':' + QByteArray::number(quint64(info.st_ino));
}

qint64 SyncFolder::deviceBytes(const QString &device) const
{
    qint64 total = 0;
    // Sums the sizes of all plain files, hidden temporaries included, but not subdirectories; a
    // missing directory gives 0.
    const QFileInfoList files = QDir(deviceDirectory(device)).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : files)
        total += info.size();
    return total;
}
