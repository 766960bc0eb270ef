/*
 * Tests that opening a store path with CoreDataStack gives the current schema on a new or empty
 * file. A store of a newer version must be left byte-for-byte alone while the session works on a
 * store of its own. Damaged or foreign files must be moved aside under a new name before a fresh
 * store starts. The helpers hash files to prove kept files are unchanged, list files moved aside,
 * and write one record to prove a stack saves and reads back. Each test uses its own
 * QTemporaryDir, except the shared-stack test, which resets the shared stack before and after.
 */
#include "core/store/CoreDataStack.h"
#include "core/store/PBItemRecord.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {
// Hashes the whole file with SHA-256; a file that cannot be opened yields an empty array rather
// than a hash.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Returns bare file names, not paths, of files moved aside as damaged; an empty list means nothing
// was moved.
QStringList asideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("PBHistory.sqlite.damaged-*")}, QDir::Files);
}

// The check for exactly one record assumes the store was empty before, so this is only called on
// freshly started stores.
void writeItemAndSave(CoreDataStack &stack)
{
    auto record = stack.managedContext()->insertNewObject<PBItemRecord>();
    record->setText(QStringLiteral("works"));
    EXPECT_TRUE(stack.managedContext()->save());
    EXPECT_EQ(stack.managedContext()->fetch(PBItemRecord::fetchRequest())->size(), 1);
}

// Opens the store file as found: it must be kept aside unchanged under a name matching `pattern`,
// the user told where, and a new store started that works and stays. Returns the kept file.
QString expectKeptAsideAndReplaced(const QString &path, StoreProblem::Kind kind, const QString &pattern)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Hashed before the stack opens the file, so the kept copy can later be shown to hold the same
    // bytes.
    const QByteArray before = digest(path);
    QString told;
    {
        // The scope closes this stack before the folder is listed and the store reopened.
        CoreDataStack stack(path);
        EXPECT_TRUE(stack.storeProblem() && stack.storeProblem()->kind == kind);
        if (stack.storeProblem())
            told = stack.storeProblem()->message();
        writeItemAndSave(stack);
    }

    // Exactly one match is required: more would mean repeated moves, none would mean the file was
    // not kept.
    const QStringList aside = QDir(folder).entryList({pattern}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
    if (aside.size() != 1)
        return {};
    const QString kept = folder + QLatin1Char('/') + aside.first();
    EXPECT_EQ(digest(kept), before);
    // The user's message must name the kept file so it can be found.
    EXPECT_TRUE(told.contains(aside.first())) << told.toStdString();
    // A second open with no problem and one record shows the new store was written to disk, not
    // held only in memory.
    CoreDataStack again(path);
    EXPECT_FALSE(again.storeProblem());
    EXPECT_EQ(again.managedContext()->fetch(PBItemRecord::fetchRequest())->size(), 1);
    return kept;
}
} // namespace

TEST(StoreOpening, ANewStoreGetsTheCurrentSchema)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
    {
        CoreDataStack stack(path);
        EXPECT_FALSE(stack.storeProblem());
        writeItemAndSave(stack);
    }
    SQLite::Database database(path.toStdString());
    // user_version carries the schema version the store was built with.
    EXPECT_EQ(database.execAndGet("PRAGMA user_version").getInt(), PersistentStore::kSchemaVersion);
    // WAL mode is stored in the file itself, so a fresh connection still reports "wal".
    EXPECT_EQ(database.execAndGet("PRAGMA journal_mode").getString(), "wal");
    // Each named index must appear in sqlite_master exactly once.
    for (const char *index : {"PBItemRecord_uuid", "PBItemRecord_dataHash", "PBItemRecord_sticky_modifiedAt",
                              "PBItemRecord_categories_category"}) {
        EXPECT_EQ(database.execAndGet(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + index + "'")
                      .getInt(),
                  1)
            << index;
    }
}

TEST(StoreOpening, ANewStoreReadsTheColumnsAfterALargeTextWithoutReadingTheText)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
    {
        CoreDataStack stack(path);
        auto record = stack.managedContext()->insertNewObject<PBItemRecord>();
        // 8 MiB spills far past one page; at a 4096-byte page the text alone spans about 2048
        // overflow pages.
        record->setText(QString(8 * 1024 * 1024, QLatin1Char('x')));
        record->setAppName(QStringLiteral("Editor"));
        ASSERT_TRUE(stack.managedContext()->save());
    }
    // A fresh connection has nothing cached: every page it needs is a miss.
    SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
    // Value 2 is SQLite's incremental auto-vacuum mode.
    EXPECT_EQ(database.execAndGet("PRAGMA auto_vacuum").getInt(), 2);
    EXPECT_EQ(
        database.execAndGet("SELECT \"appName\" FROM \"" + PBItemRecord::entityDescription().name.toStdString() + "\"")
            .getString(),
        "Editor");
    int misses = 0, highest = 0;
    // Counts pages this connection had to fetch; staying under 100 shows reading appName did not
    // walk the text's overflow chain.
    sqlite3_db_status(database.getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
    EXPECT_LT(misses, 100) << "pages read for one row's application name";
}

TEST(StoreOpening, ANewStoreHasTheSchemaTextOfTheStoresEarlierBuildsWrote)
{
    QTemporaryDir dir;
    const QString made = dir.path() + QStringLiteral("/PBHistory.sqlite");
    const QString earlier = dir.path() + QStringLiteral("/earlier.sqlite");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TAVI_TESTS_DIR "/core/fixtures/PBHistory-v3-simple-folding.sqlite"), earlier));
    ASSERT_TRUE(QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        CoreDataStack stack(made);
        EXPECT_FALSE(stack.storeProblem());
    }
    // The search index's tables and triggers are the program's own, built anew when their layout
    // changes: only the history's own schema must stay as it was.
    const auto schema = [](const QString &path) {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        // The ESCAPE makes the underscore literal, and ordering by name makes the comparison
        // independent of creation order; coalesce covers entries with no SQL text.
        SQLite::Statement query(database, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master "
                                          "WHERE name NOT LIKE 'PBItemRecord\\_search%' ESCAPE '\\' ORDER BY name");
        QStringList rows;
        while (query.executeStep())
            rows << QString::fromStdString(query.getColumn(0).getString() + " " + query.getColumn(1).getString() + " "
                                           + query.getColumn(2).getString() + "\n" + query.getColumn(3).getString());
        return rows;
    };
    const QStringList expected = schema(earlier);
    // An empty fixture schema would let the comparison pass trivially.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(schema(made), expected);
}

TEST(StoreOpening, AStoreOfANewerVersionIsLeftUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
    {
        SQLite::Database newer(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // user_version 99 is above the current schema version, so the store counts as newer.
        newer.exec("CREATE TABLE future (x); INSERT INTO future VALUES (1); PRAGMA user_version = 99");
    }
    const QByteArray before = digest(path);
    {
        CoreDataStack stack(path);
        ASSERT_TRUE(stack.storeProblem());
        EXPECT_EQ(stack.storeProblem()->kind, StoreProblem::Kind::NewerVersion);
        EXPECT_TRUE(stack.storeProblem()->message().contains(path));
        writeItemAndSave(stack); // the session still works, on a store of its own
        // Rebuilding the container must keep the session's own store rather than return to the
        // file at path.
        stack.setupContainer();  // and keeps that store across a rebuild
        EXPECT_EQ(stack.managedContext()->fetch(PBItemRecord::fetchRequest())->size(), 1);
    }
    // The newer file keeps its exact bytes and nothing is moved aside.
    EXPECT_EQ(digest(path), before);
    EXPECT_TRUE(asideFiles(dir.path()).isEmpty());
}

TEST(StoreOpening, ADamagedStoreIsKeptAsideAndANewOneStarted)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' carry no SQLite header, so the file reads as damaged.
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    expectKeptAsideAndReplaced(path, StoreProblem::Kind::Damaged, QStringLiteral("PBHistory.sqlite.damaged-*"));
}

TEST(StoreOpening, AnotherProgramsDatabaseIsKeptAsideUntouchedAndNeverGetsOurTables)
{
    // One without a schema version, and one whose version matches ours but whose tables are not ours.
    for (const char *schema :
         {"CREATE TABLE bookmarks (url TEXT); INSERT INTO bookmarks VALUES ('x')",
          "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('y'); PRAGMA user_version = 1"}) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
        {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec(schema);
        }
        const QString kept =
            expectKeptAsideAndReplaced(path, StoreProblem::Kind::Foreign, QStringLiteral("PBHistory.sqlite.foreign-*"));
        ASSERT_FALSE(kept.isEmpty()) << schema;
        SQLite::Database database(kept.toStdString(), SQLite::OPEN_READONLY);
        // No table starting with PB in the kept file shows our schema was never written into it
        // before it was moved.
        EXPECT_EQ(database.execAndGet("SELECT count(*) FROM sqlite_master WHERE name LIKE 'PB%'").getInt(), 0);
    }
}

TEST(StoreOpening, AnEmptyFileAtTheStoresPathBecomesTheStore)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/PBHistory.sqlite");
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An empty file is taken as a new store: no problem is reported and it saves.
    CoreDataStack stack(path);
    EXPECT_FALSE(stack.storeProblem());
    writeItemAndSave(stack);
}

TEST(StoreOpening, TheSharedStoreOnADamagedFileOpensAFreshOneAndKeepsTheProblemForTheShell)
{
    ScopedXdgHome home;
    // Resetting here and at the end keeps a shared stack from another test out of this one and
    // this one out of later tests.
    CoreDataStack::resetShared();
    QDir().mkpath(Paths::dataDirectory());
    QFile garbage(Paths::dataDirectory() + QLatin1Char('/') + PersistentStore::kFileName);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();

    // Opening runs on another thread so a hang can be detected instead of stalling the test run.
    auto opened = std::async(std::launch::async, [] { return CoreDataStack::shared().storeProblem().has_value(); });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the shared store hung on a damaged file";
        // _Exit is used because the future's destructor would block on the stuck thread forever.
        std::_Exit(1);
    }
    EXPECT_TRUE(opened.get());
    CoreDataStack::resetShared();
}
