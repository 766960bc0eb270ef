// The saves the program makes outside its schedule (its windows lose the focus, another device
// turns sync on or off, the desktop session ends) run on the save scheduler's thread: the
// interface goes on meanwhile, even when another program holds the store, and the history is
// written as before.

#include "core/store/CoreDataStack.h"
#include "platform/CloudKeyValueStore.h"
#include "shell/AppDelegate.h"
#include "support/LockingShell.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"

#include <SQLiteCpp/Database.h>

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

bool hasSqliteShell() { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }

// The items in the store's file, as another program reads it.
int storedItems()
{
    SQLite::Database file(CoreDataStack::shared().storePath().toStdString(), SQLite::OPEN_READONLY, 10000);
    return file.execAndGet("SELECT count(*) FROM PBItemRecord").getInt();
}

// The longest the GUI thread stays away from its event loop while it is watched.
class GapWatch {
public:
    GapWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_ticker.start(1);
        m_sinceTick.start();
    }
    qint64 longestMs()
    {
        tick();
        return m_longest;
    }

private:
    void tick() { m_longest = std::max(m_longest, m_sinceTick.restart()); }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

} // namespace

TEST(HistorySaving, LosingTheFocusSavesALargeCopyWhileTheInterfaceGoesOn)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({QStringLiteral("first")});
    ASSERT_TRUE(shell.manager->saveNow());
    QString large = QStringLiteral("the start of a large copy ");
    large += QString(50 * 1024 * 1024 - large.size(), QLatin1Char('x'));
    shell.copyText(large);
    ASSERT_EQ(shell.manager->unsavedItemCount(), 1);

    // Waited for by the save's count: the unsaved items are counted under the store's lock.
    const int saves = shell.manager->saveScheduler().saveCount();
    GapWatch watch;
    delegate.applicationWillResignActive();
    ASSERT_TRUE(waitUntil([&] { return shell.manager->saveScheduler().saveCount() > saves; }, 60000));
    const qint64 longest = watch.longestMs();
    std::printf("longest turn of the event loop while a 50 MB copy is saved: %lld ms\n", longest);
    EXPECT_EQ(shell.manager->unsavedItemCount(), 0);
    EXPECT_EQ(storedItems(), 2);
    // Saving it on the GUI thread held it 510-630 ms.
    EXPECT_LT(longest, 200);
}

TEST(HistorySaving, AStoreAnotherProgramHoldsIsWaitedForOffTheGuiThread)
{
    if (!hasSqliteShell())
        GTEST_SKIP() << "needs the sqlite3 shell";
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({QStringLiteral("first")});
    ASSERT_TRUE(shell.manager->saveNow());
    LockingShell other(CoreDataStack::shared().storePath(), "BEGIN IMMEDIATE;");
    ASSERT_TRUE(other.isLocked());
    shell.copyText(QStringLiteral("second"));

    // Losing the focus.
    QElapsedTimer call;
    call.start();
    delegate.applicationWillResignActive();
    EXPECT_LT(call.elapsed(), 100);
    EXPECT_TRUE(waitPastTimersDueWithin(50));
    EXPECT_EQ(storedItems(), 1);

    // Another device turns sync off: the store's container is built again only once the save
    // that waits for the other program is done.
    const std::shared_ptr<PersistentContainer> container = CoreDataStack::shared().storeContainer();
    CloudKeyValueStore::ExternalChange change;
    change.changedKeys = {QStringLiteral("enableCloudSync")};
    call.restart();
    delegate.ubiquitousKeyValueStoreDidChange(change);
    EXPECT_LT(call.elapsed(), 100);
    EXPECT_TRUE(waitPastTimersDueWithin(50));
    EXPECT_EQ(CoreDataStack::shared().storeContainer(), container);

    other.release();
    EXPECT_TRUE(waitUntil([&] { return CoreDataStack::shared().storeContainer() != container; }, 30000));
    EXPECT_EQ(shell.manager->unsavedItemCount(), 0);
    EXPECT_EQ(storedItems(), 2);
}

TEST(HistorySaving, TheSessionsEndReturnsOnceTheHistoryIsWritten)
{
    if (!hasSqliteShell())
        GTEST_SKIP() << "needs the sqlite3 shell";
    ShellHarness shell;
    AppDelegate &delegate = shell.launchWith({QStringLiteral("first")});
    ASSERT_TRUE(shell.manager->saveNow());
    LockingShell other(CoreDataStack::shared().storePath(), "BEGIN IMMEDIATE;");
    ASSERT_TRUE(other.isLocked());
    shell.copyText(QStringLiteral("second"));
    shell.copyText(QStringLiteral("third"));

    other.releaseLater(0.3);
    EXPECT_TRUE(delegate.sessionWillEnd());
    EXPECT_EQ(storedItems(), 3);
    EXPECT_EQ(shell.manager->unsavedItemCount(), 0);
}
