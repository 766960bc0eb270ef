/*
 * Tests CategoryItemCounts, a cache of per-category item counts that follows history
 * notifications. It is built either over TaviPBManager or over a Counter function. HeldCounter is
 * such a function: its results are set by the test, and each call waits on a semaphore, so a test
 * can hold a count part way through and see where and how often counting ran. agreesWithStore is
 * the state tests wait for, with no count running and every cached count equal to the store's. The
 * tests cover updates from copies, moves, deletes, clears and imports, counting off the GUI
 * thread, counts that race announcements, and bursts of clears.
 */
#include "ColorBarTestSupport.h"

#include "colorbar/CategoryItemCounts.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

using CategoryItemCountsTest = ColorBarTest;

// Returns the first category of the given default kind, or a default-constructed one when none
// matches.
PBCategory categoryOf(PBCategoryManager &categories, PBDefaultCategory kind)
{
    for (const PBCategory &category : categories.categories()) {
        if (category.type() == kind)
            return category;
    }
    return {};
}

// Every count the cache shows is the store's, and no count is under way.
bool agreesWithStore(const CategoryItemCounts &counts, PBCategoryManager &categories, TaviPBManager &history)
{
    // A count still running may overwrite the cache, so agreement is claimed only when idle.
    if (counts.isCounting())
        return false;
    for (const PBCategory &category : categories.categories()) {
        // count returns an optional. A missing entry never equals the store's number, so a
        // category the cache does not know also counts as disagreement.
        if (counts.count(category.id()) != history.itemCount(category))
            return false;
    }
    return true;
}

void announceNewItem(const PBCategory &category)
{
    const PBItem item(QUuid::createUuid(), QStringLiteral("hash"), {category, PBCategory::all()}, std::nullopt,
                      QDateTime::currentDateTime(), QDateTime::currentDateTime(), std::nullopt, false, std::nullopt);
    // Posts historyDidAddNewItem, mapping the category's id to a one-item list, without storing
    // anything. Only the announcement can move the cache.
    NotificationCenter::defaultCenter().post(NotificationName::historyDidAddNewItem, {{{category.id(), {item}}}, {}});
}

// A store whose counts a test sets, and whose counting a test can hold up.
struct HeldCounter {
    std::mutex mutex;
    QHash<QString, qsizetype> counts;
    // The gate starts with 1000 permits, so counts pass freely until a test drains it. tryAcquire
    // gives up after five seconds, so a held count cannot block forever.
    QSemaphore gate{1000};
    bool countedOnGuiThread = false;
    int runs = 0;
    // Counter calls now blocked at the gate. A test waits for this to be above zero to know a
    // count is held.
    std::atomic<int> waiting{0};

    CategoryItemCounts::Counter counter()
    {
        return [this](const PBCategory &category) {
            ++waiting;
            gate.tryAcquire(1, 5000);
            --waiting;
            std::lock_guard lock(mutex);
            // Set once any count has run on the GUI thread, and never cleared.
            countedOnGuiThread =
                countedOnGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
            ++runs;
            return counts.value(category.id());
        };
    }
    void set(const QString &id, qsizetype count)
    {
        std::lock_guard lock(mutex);
        counts[id] = count;
    }
};

TEST_F(CategoryItemCountsTest, CountsFollowCopiesDeletesMovesClearsAndImports)
{
    ShellHarness &shell = sharedShell();
    const PBCategory work = addCustom(QStringLiteral("Work"));
    const PBCategory home = addCustom(QStringLiteral("Home"));
    CategoryItemCounts counts(*shell.manager);
    counts.setCategories(categories().categories());
    const auto agrees = [&] { return agreesWithStore(counts, categories(), *shell.manager); };
    ASSERT_TRUE(waitUntil(agrees));

    // A copy adds to its categories and to All at once, without counting.
    const PBCategory text = categoryOf(categories(), PBDefaultCategory::text);
    const qsizetype texts = *counts.count(text.id());
    const qsizetype everything = *counts.count(PBCategory::all().id());
    // A single copy moves its category and All by one straight from the announcement, with no
    // recount.
    shell.copyText(QStringLiteral("counted at once"));
    EXPECT_FALSE(counts.isCounting());
    EXPECT_EQ(counts.count(text.id()), texts + 1);
    EXPECT_EQ(counts.count(PBCategory::all().id()), everything + 1);
    EXPECT_TRUE(agrees());

    // A copy of several items at once adds each of them once, to All too.
    QList<PasteboardItem> batch;
    for (const QString &text :
         {QStringLiteral("batch one"), QStringLiteral("batch two"), QStringLiteral("batch three")}) {
        PasteboardItem copied;
        copied.setString(PasteboardType::string, text);
        batch.append(copied);
    }
    shell.pasteboard.simulateCopy(batch);
    shell.manager->retreivePasteboardInfo();
    // The earlier copy plus these three items make four more in All.
    ASSERT_TRUE(waitUntil([&] { return counts.count(PBCategory::all().id()) == everything + 4; }));
    EXPECT_FALSE(counts.isCounting());
    EXPECT_EQ(counts.count(text.id()), texts + 4);
    EXPECT_TRUE(agrees());
    // The batch is deleted again so that only "counted at once" is left to file under categories.
    for (const PasteboardItem &copied : std::as_const(batch))
        shell.manager->deleteItem(shell.item(*copied.string(PasteboardType::string)));
    ASSERT_TRUE(waitUntil(agrees));

    // Filed under a category, moved to another, deleted.
    const PBItem item = shell.item(QStringLiteral("counted at once"));
    shell.manager->addItem(item, work);
    ASSERT_TRUE(waitUntil(agrees));
    EXPECT_EQ(counts.count(work.id()), 1);
    shell.manager->removeItem(item, work);
    shell.manager->addItem(item, home);
    ASSERT_TRUE(waitUntil(agrees));
    EXPECT_EQ(counts.count(work.id()), 0);
    EXPECT_EQ(counts.count(home.id()), 1);
    shell.manager->deleteItem(shell.item(QStringLiteral("counted at once")));
    ASSERT_TRUE(waitUntil(agrees));
    EXPECT_EQ(counts.count(home.id()), 0);
    EXPECT_EQ(counts.count(text.id()), texts);

    // A change the store made without telling (as an import does) is counted when announced.
    shell.copyText(QStringLiteral("imported away"));
    shell.manager->addItem(shell.item(QStringLiteral("imported away")), work);
    ASSERT_TRUE(waitUntil(agrees));
    // This change reaches the store without an announcement, so the cache keeps the stale 1 until
    // remoteDataChanged makes it count again.
    shell.manager->removeCategoryFromAllItems(work);
    EXPECT_EQ(counts.count(work.id()), 1);
    NotificationCenter::defaultCenter().post(NotificationName::remoteDataChanged);
    ASSERT_TRUE(waitUntil(agrees));
    EXPECT_EQ(counts.count(work.id()), 0);

    // Clearing a category.
    shell.manager->clearItems(text, {});
    ASSERT_TRUE(waitUntil(agrees));
    EXPECT_EQ(counts.count(text.id()), shell.manager->itemCount(text));
}

TEST_F(CategoryItemCountsTest, CategoriesAreCountedOffTheGuiThreadWhenTheyAppearAndForgottenWhenGone)
{
    HeldCounter store;
    const PBCategory text = categoryOf(categories(), PBDefaultCategory::text);
    const PBCategory work = addCustom(QStringLiteral("Work"));
    store.set(text.id(), 40);
    store.set(work.id(), 3);
    CategoryItemCounts counts(store.counter());
    counts.setCategories({text});
    EXPECT_FALSE(counts.count(text.id())) << "nothing is known before the count lands";
    ASSERT_TRUE(waitUntil([&] { return counts.count(text.id()) == 40; }));

    // Adding Work to the list counts only Work, which makes two runs in all.
    counts.setCategories({text, work});
    ASSERT_TRUE(waitUntil([&] { return counts.count(work.id()) == 3; }));
    EXPECT_EQ(store.runs, 2) << "a category already known is not counted again";
    counts.setCategories({work});
    // Dropping Text from the list forgets its count.
    EXPECT_FALSE(counts.count(text.id()));
    EXPECT_FALSE(store.countedOnGuiThread);
}

TEST_F(CategoryItemCountsTest, AnnouncementsThatRaceACountAreSettledByAQuietCount)
{
    HeldCounter store;
    const PBCategory text = categoryOf(categories(), PBDefaultCategory::text);
    store.set(text.id(), 5);
    CategoryItemCounts counts(store.counter());
    qint64 now = 0; // stands still until moved: a count lands "just now" however loaded the machine
    counts.setClockForTesting([&now] { return now; });
    // The clock is frozen, so each announcement below falls close to the last count, and the cache
    // follows it with a quiet recount after this 50 ms delay.
    counts.setSettleDelay(std::chrono::milliseconds(50));
    counts.setCategories({text});
    ASSERT_TRUE(waitUntil([&] { return counts.count(text.id()) == 5 && !counts.isCounting(); }));

    // Stored before the count read it, announced while it ran: counted twice until the quiet count.
    store.gate.acquire(store.gate.available());
    counts.recount();
    ASSERT_TRUE(waitUntil([&] { return store.waiting > 0; })); // the count is held at the gate
    store.set(text.id(), 6);
    announceNewItem(text);
    // The store already holds 6, and the announcement lifts the cached 5 to 6 while the count is
    // held.
    EXPECT_EQ(counts.count(text.id()), 6);
    store.gate.release(1000);
    // Once released, the count reads 6 from the store, and the announcement that came during it is
    // added again, giving 7 until the quiet recount brings it back to 6.
    EXPECT_TRUE(waitUntil([&] { return counts.count(text.id()) == 7; })) << "the result plus the announcement";
    EXPECT_TRUE(waitUntil([&] { return counts.count(text.id()) == 6 && !counts.isCounting(); }));

    // Announced just after a count that already held the item.
    store.set(text.id(), 7);
    counts.recount();
    ASSERT_TRUE(waitUntil([&] { return counts.count(text.id()) == 7 && !counts.isCounting(); }));
    // The count already saw 7, so the announcement double-counts to 8 until the quiet recount
    // restores 7.
    announceNewItem(text);
    EXPECT_EQ(counts.count(text.id()), 8);
    EXPECT_TRUE(waitUntil([&] { return counts.count(text.id()) == 7 && !counts.isCounting(); }));

    // Long after the last count, an announcement is simply added.
    counts.setSettleDelay(std::chrono::milliseconds(10000));
    // Moving the clock 2100 ms past the last count makes the announcement a plain addition, 7 to
    // 8, with no count started. The ten-second delay keeps any later recount out of the test.
    now += 2100;
    const int runs = store.runs;
    store.set(text.id(), 8);
    announceNewItem(text);
    EXPECT_EQ(counts.count(text.id()), 8);
    EXPECT_FALSE(counts.isCounting());
    EXPECT_EQ(store.runs, runs);
}

TEST_F(CategoryItemCountsTest, ABurstOfDeletesIsCountedOnce)
{
    HeldCounter store;
    const PBCategory text = categoryOf(categories(), PBDefaultCategory::text);
    store.set(text.id(), 10);
    CategoryItemCounts counts(store.counter());
    counts.setCategories({text});
    ASSERT_TRUE(waitUntil([&] { return counts.count(text.id()) == 10 && !counts.isCounting(); }));
    const int runs = store.runs;
    store.set(text.id(), 0);
    for (int i = 0; i < 10; ++i)
        NotificationCenter::defaultCenter().post(NotificationName::historyItemsDidClear, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return counts.count(text.id()) == 0 && !counts.isCounting(); }));
    EXPECT_EQ(store.runs, runs + 1);
}

} // namespace
