/*
 * Tests SlicedAnnouncements, which sends a batch of notifications in slices limited by the
 * duration given to its constructor, and tests how the history's auto-clean uses it. Seen listens
 * to both test topics and records, in arrival order, each item's number and "done", plus whether
 * every delivery came on the main thread. batchOf builds numbered items that end in one done, and
 * expectedEntries is what Seen should hold once that batch is fully told. The tests cover order,
 * event-loop turns between slices, batches posted from a worker thread, and dropping of pending
 * work when the object is destroyed.
 */
#include "CaptureTestSupport.h"

#include "capture/SlicedAnnouncements.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {
const NotificationTopic<QString> kItem{QStringLiteral("test.slicedItem")};
const NotificationTopic<> kDone{QStringLiteral("test.slicedDone")};

// What the listeners saw, in order: each item's number, "done", and "timer" for a timer's turn.
struct Seen {
    Seen()
    {
        // One recorder serves both topics. kItem.payload gives nothing for a done notification, so
        // value_or records the word "done" there, which is why one list can mix numbers and
        // "done".
        const auto record = [this](const Notification &n) {
            entries.append(kItem.payload(n).value_or(QStringLiteral("done")));
            // This flag only ever goes from true to false, so a single delivery off the main
            // thread fails the final check.
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        observers.observe(kItem, record);
        observers.observe(kDone, record);
    }
    QStringList entries;
    bool onMainThread = true;
    ObserverBag observers;
};

QList<Notification> batchOf(int count)
{
    QList<Notification> batch;
    for (int i = 0; i < count; ++i)
        batch.append(kItem.make(QString::number(i)));
    batch.append(kDone.make());
    return batch;
}

QStringList expectedEntries(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(QString::number(i));
    entries.append(QStringLiteral("done"));
    return entries;
}
} // namespace

TEST(SlicedAnnouncements, ABatchOnTheMainThreadGoesInOrderAndLetsTheEventLoopTurnBetweenSlices)
{
    // One announcement per turn: a timer started before the batch fires before its end.
    SlicedAnnouncements announcements(std::chrono::microseconds(0));
    Seen seen;
    // The timer is queued before the post, so it can fire only when the event loop turns. Finding
    // it after "0" and before "39" shows the batch gave the loop a turn part way through.
    QTimer::singleShot(0, [&] { seen.entries.append(QStringLiteral("timer")); });
    announcements.post(batchOf(40));
    EXPECT_EQ(seen.entries, QStringList{QStringLiteral("0")}); // the first slice before it returns
    ASSERT_TRUE(waitUntil([&] { return seen.entries.contains(QStringLiteral("done")); }));
    const qsizetype timer = seen.entries.indexOf(QStringLiteral("timer"));
    // Greater than zero because the first slice ran inside post, before any loop turn.
    EXPECT_GT(timer, 0);
    EXPECT_LT(timer, seen.entries.indexOf(QStringLiteral("39")));
    // With the timer's entry removed, exactly 0 to 39 then done must remain, so no item was lost,
    // repeated or reordered around the turn.
    seen.entries.removeAt(timer);
    EXPECT_EQ(seen.entries, expectedEntries(40));

    // A batch within one slice is told wholly before the post returns.
    SlicedAnnouncements quick(std::chrono::seconds(1));
    seen.entries.clear();
    // With a one-second budget all six notifications fit in one slice, so the check needs no
    // waiting.
    quick.post(batchOf(5));
    EXPECT_EQ(seen.entries, expectedEntries(5));
}

TEST(SlicedAnnouncements, BatchesFromOtherThreadsReachTheMainThreadInTheOrderPosted)
{
    SlicedAnnouncements announcements(std::chrono::microseconds(0));
    Seen seen;
    std::thread worker([&] {
        announcements.post(batchOf(20));
        // A single notification posted after a batch from the same thread queues behind that
        // batch.
        announcements.post(kItem.make(QStringLiteral("after")));
    });
    worker.join();
    // Posted on the main thread while the others wait: it goes after them.
    announcements.post(kDone.make());
    // Twenty items, "after" and "done" make 23 entries.
    ASSERT_TRUE(waitUntil([&] { return seen.entries.size() == 23; }));
    EXPECT_EQ(seen.entries, expectedEntries(20) + QStringList({QStringLiteral("after"), QStringLiteral("done")}));
    // Although the worker posted them, every delivery ran on the main thread.
    EXPECT_TRUE(seen.onMainThread);
}

TEST(SlicedAnnouncements, WhatIsPendingIsDroppedWithTheObject)
{
    Seen seen;
    {
        SlicedAnnouncements announcements(std::chrono::microseconds(0));
        // The first slice goes out inside post, so "0" is delivered even though the object dies at
        // the end of this block.
        announcements.post(batchOf(10));
    }
    // The 20 ms timer gives the loop turns in which leftover slices would have run. Seeing only
    // "0" before "timer" shows the other nine items and done were dropped.
    QTimer::singleShot(20, [&] { seen.entries.append(QStringLiteral("timer")); });
    ASSERT_TRUE(waitUntil([&] { return seen.entries.contains(QStringLiteral("timer")); }));
    EXPECT_EQ(seen.entries, (QStringList{QStringLiteral("0"), QStringLiteral("timer")}));
}

// The auto-clean's announcements: every item it took, in the order it took them, then one clear.
TEST(SlicedAnnouncements, AnAutoCleanTellsEachItemItTookInOrderThenOneClear)
{
    CaptureHarness h;
    TaviSettings &settings = TaviSettings::shared();
    settings.setClearType(PBHistoryClearType::items);
    // Keeping the last five of forty copies leaves 35 items for the clean to take.
    settings.setHistoryKeepLastCount(5);
    for (int i = 0; i < 40; ++i) {
        h.copyText(QStringLiteral("item %1").arg(i));
        // Each copy gets its own time, so the newest-first order of the history is fixed.
        waitForTheClockToMove();
    }
    h.settle();
    h.clearPosted();
    QStringList order;
    ObserverBag observers;
    observers.observe(NotificationName::historyItemDidDelete, [&](const PBItem &item) {
        // Records the deleted item's text, or "?" when it has no data provider.
        order.append(item.dataProvider() ? item.dataProvider()->representedText() : QStringLiteral("?"));
    });
    observers.observe(NotificationName::historyItemsDidClear,
                      [&](const Notification &) { order.append(QStringLiteral("clear")); });
    h.manager->autoCleanHistory();
    ASSERT_TRUE(waitUntil([&] { return order.contains(QStringLiteral("clear")); }));
    // Settling after the clear lets anything still queued arrive, so a stray deletion after the
    // clear would show up in the comparison.
    h.settle();
    QStringList expected;
    // Items 35 to 39 stay. The taken ones are announced newest first, 34 down to 0, and then a
    // single clear follows.
    for (int i = 34; i >= 0; --i)
        expected.append(QStringLiteral("item %1").arg(i));
    expected.append(QStringLiteral("clear"));
    EXPECT_EQ(order, expected);
    EXPECT_EQ(h.texts().size(), 5);
}
