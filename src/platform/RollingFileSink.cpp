/*
 * Implements an spdlog sink that writes into time-stamped files in one folder. The constructor
 * resumes the newest file when it is still within the roll period. Each line first checks the
 * file's age, then whether the open file is still at its path. Rolling opens a fresh file and
 * removes the oldest files beyond maxFiles.
 */
#include "platform/RollingFileSink.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
const QString kPrefix = QStringLiteral("TaviPaste-");
const QString kSuffix = QStringLiteral(".log");

// File names carry their start time, so the newest file is found again after a restart.
QDateTime startTimeOf(const QString &fileName)
{
    // Strips the prefix and suffix; a name not in the stamp format gives an invalid QDateTime.
    const QString stamp = fileName.mid(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    return QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}
} // namespace

RollingFileSink::RollingFileSink(QString directory, qint64 rollSeconds, int maxFiles, Clock clock)
    : m_directory(std::move(directory)),
      m_rollSeconds(rollSeconds),
      m_maxFiles(qMax(1, maxFiles)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    Paths::makePrivateDirectory(m_directory);
    // The stamp format sorts by name in time order, so the last entry is the newest file.
    const QStringList existing = QDir(m_directory).entryList({kPrefix + "*" + kSuffix}, QDir::Files, QDir::Name);
    const QDateTime now = m_clock();
    if (!existing.isEmpty()) {
        const QDateTime started = startTimeOf(existing.last());
        // A start time in the future (the clock went back) or older than the roll period gets a
        // new file instead.
        if (started.isValid() && started.secsTo(now) < m_rollSeconds && started <= now) {
            m_currentPath = QDir(m_directory).filePath(existing.last());
            m_openedAt = started;
            openCurrentFile();
            return;
        }
    }
    openNewFile(now);
}

void RollingFileSink::openNewFile(const QDateTime &now)
{
    m_file.close();
    m_openedAt = now;
    m_currentPath = QDir(m_directory).filePath(kPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + kSuffix);
    openCurrentFile();
    pruneOldFiles();
}

void RollingFileSink::openCurrentFile()
{
    // The file is created with mode 0600 when missing, and file_helper appends rather than
    // truncates because the flag is false.
    Paths::makePrivateFile(m_currentPath);
    m_file.open(m_currentPath.toStdString(), false);
    struct stat info {};
    if (::stat(QFile::encodeName(m_currentPath).constData(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
}

bool RollingFileSink::isCurrentFileAtItsPath() const
{
    struct stat info {};
    return ::stat(QFile::encodeName(m_currentPath).constData(), &info) == 0 && quint64(info.st_dev) == m_device
           && quint64(info.st_ino) == m_inode;
}

void RollingFileSink::pruneOldFiles()
{
    QStringList files = QDir(m_directory).entryList({kPrefix + "*" + kSuffix}, QDir::Files, QDir::Name);
    // The list includes the file just opened; with maxFiles 3 and four files, only the oldest by
    // name goes.
    while (files.size() > m_maxFiles)
        QFile::remove(QDir(m_directory).filePath(files.takeFirst()));
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    const QDateTime now = m_clock();
    // A clock set back before the file's start also rolls, so start times stay ordered by file
    // name.
    if (m_openedAt.secsTo(now) >= m_rollSeconds || now < m_openedAt)
        openNewFile(now);
    else if (!isCurrentFileAtItsPath())
        openCurrentFile(); // lines written into a file no longer at its path would be lost
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    m_file.write(formatted);
}

void RollingFileSink::flush_() { m_file.flush(); }
