// The store when another program renames a file over it while it is open (a backup restored,
// rsync, a file-sync service): the session's history is kept in a file of its own beside it and
// the session goes on there, while the new file, and the log it may have brought, are left as
// they came and never read with the session's log.

#include "StoreTestSupport.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
bool hasSqliteShell() { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }

// The sqlite3 shell run on the file with the lines of the script; its output, or nothing when it
// failed.
std::optional<QByteArray> runShell(const QString &path, const QString &script)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path});
    shell.write(script.toUtf8() + '\n');
    shell.closeWriteChannel();
    if (!shell.waitForFinished(10000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return std::nullopt;
    return shell.readAllStandardOutput();
}

// The texts of the items another program reads in the file, with whatever stands beside it.
QStringList textsReadBy(const QString &path)
{
    const std::optional<QByteArray> output = runShell(path, QStringLiteral("SELECT text FROM PBItemRecord ORDER BY 1"));
    return output ? QString::fromUtf8(*output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                  : QStringList{QStringLiteral("(unreadable)")};
}

// Another program renames the file over the target, as a restore or a file-sync service does.
bool renameOver(const QString &from, const QString &to)
{
    QProcess move;
    move.start(QStringLiteral("mv"), {QStringLiteral("-f"), from, to});
    return move.waitForFinished(10000) && move.exitStatus() == QProcess::NormalExit && move.exitCode() == 0;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}
} // namespace

class StoreReplacement : public StoreTest {
protected:
    void SetUp() override
    {
        if (!hasSqliteShell())
            GTEST_SKIP() << "needs the sqlite3 shell";
        StoreTest::SetUp();
    }
    void save(const QString &text)
    {
        item(text);
        ASSERT_TRUE(context()->save());
    }
    // A backup of the running store, taken by another program.
    QString backUp()
    {
        const QString backup = QFileInfo(storePath()).absolutePath() + QStringLiteral("/backup/PBHistory.sqlite");
        QDir().mkpath(QFileInfo(backup).absolutePath());
        EXPECT_TRUE(runShell(storePath(), QStringLiteral(".backup '%1'").arg(backup)));
        return backup;
    }
    QStringList sessionTexts() { return texts(context()->fetch(FetchRequest<PBItemRecord>())); }
};

TEST_F(StoreReplacement, ABackupRestoredOverTheOpenStoreLeavesTheSessionsHistoryBesideItAndTheBackupAsItCame)
{
    save(QStringLiteral("before the backup"));
    const QString backup = backUp();
    save(QStringLiteral("after the backup"));
    ASSERT_TRUE(renameOver(backup, storePath()));
    const QByteArray restored = digest(storePath());

    save(QStringLiteral("after the restore"));
    const std::optional<StoreProblem> replacement = stack->storeReplacement();
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->path, storePath());
    const QString kept = replacement->movedAsidePath;
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(storePath()).absolutePath());
    EXPECT_EQ(QFileInfo(kept).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(stack->storePath(), kept);
    // Told once, in words that name both files.
    const QString told = stack->takeUntoldReplacement();
    EXPECT_TRUE(told.contains(storePath()) && told.contains(kept)) << told.toStdString();
    EXPECT_TRUE(stack->takeUntoldReplacement().isEmpty());

    // The session goes on in the kept file, which another program reads whole.
    save(QStringLiteral("later"));
    const QStringList all{QStringLiteral("after the backup"), QStringLiteral("after the restore"),
                          QStringLiteral("before the backup"), QStringLiteral("later")};
    EXPECT_EQ(textsReadBy(kept), all);
    EXPECT_EQ(sessionTexts().size(), 4);

    // The restored file stands alone at the path, as it came, through the quit and the next start.
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-shm")));
    stack.reset();
    EXPECT_EQ(digest(storePath()), restored);
    openStack();
    EXPECT_EQ(sessionTexts(), QStringList{QStringLiteral("before the backup")});
    EXPECT_EQ(textsReadBy(kept), all);
}

TEST_F(StoreReplacement, TheNewFileIsLeftAloneAtOnceAndTheSessionKeptWithoutASave)
{
    const QString backup = backUp();
    save(QStringLiteral("ours"));
    ASSERT_TRUE(renameOver(backup, storePath()));
    const QByteArray restored = digest(storePath());

    // Until the folder's change is looked into, lists read on the store's readers answer from the
    // session: none opens the new file.
    EXPECT_EQ(context()->countOnReader(FetchRequest<PBItemRecord>()), 1);
    EXPECT_EQ(sessionTexts(), QStringList{QStringLiteral("ours")});

    // Soon, with nothing to save: the session is kept beside it, and another program reads the
    // new file alone.
    ASSERT_TRUE(waitUntil([&] { return stack->storeReplacement().has_value(); }));
    EXPECT_EQ(textsReadBy(stack->storeReplacement()->movedAsidePath), QStringList{QStringLiteral("ours")});
    EXPECT_TRUE(textsReadBy(storePath()).isEmpty());
    stack.reset();
    EXPECT_EQ(digest(storePath()), restored);
}

TEST_F(StoreReplacement, AReplacementThatBroughtItsOwnLogKeepsIt)
{
    save(QStringLiteral("ours"));
    // Another machine's history copied in while its program had it open: its newest row is only
    // in its log.
    const QString other = QFileInfo(storePath()).absolutePath() + QStringLiteral("/other/PBHistory.sqlite");
    QDir().mkpath(QFileInfo(other).absolutePath());
    const QString copied = QFileInfo(storePath()).absolutePath() + QStringLiteral("/copied");
    ASSERT_TRUE(runShell(storePath(), QStringLiteral(".backup '%1'").arg(other)));
    ASSERT_TRUE(runShell(other, QStringLiteral("PRAGMA journal_mode=WAL;\nPRAGMA wal_autocheckpoint=0;\n"
                                               "CREATE TABLE note(text);\nINSERT INTO note VALUES('theirs');\n"
                                               ".shell cp %1 %2.sqlite\n.shell cp %1-wal %2.sqlite-wal")
                                    .arg(other, copied)));
    ASSERT_TRUE(renameOver(copied + QStringLiteral(".sqlite-wal"), storePath() + QStringLiteral("-wal")));
    ASSERT_TRUE(renameOver(copied + QStringLiteral(".sqlite"), storePath()));

    save(QStringLiteral("ours again"));
    ASSERT_TRUE(stack->storeReplacement());
    reopen();
    EXPECT_EQ(sessionTexts(), QStringList{QStringLiteral("ours")});
    EXPECT_EQ(rawDatabase().execAndGet("SELECT text FROM note").getString(), "theirs");
}
