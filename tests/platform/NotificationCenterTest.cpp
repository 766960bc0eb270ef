/*
 * Exercises the notification center and the serial dispatch queue only through their public calls.
 * The notification tests check four things: a post reaches matching observers on the posting
 * thread before it returns; observers filter by topic name, payload type and poster; handlers may
 * remove observers during delivery; and several threads may add, post and remove at once. The
 * queue tests check that queued work runs in submission order on one thread. They also check that
 * destroying the queue runs what is still pending, that a nested sync on the queue's own thread
 * completes, and that a thrown exception is logged by its type and not by its message.
 */
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

namespace {
// Topics are matched by name, and the template argument fixes the payload type: kList carries a
// QStringList, while the others carry nothing.
const NotificationTopic<QStringList> kList{QStringLiteral("historyDidAddNewItem")};
const NotificationTopic<> kA{QStringLiteral("a")};
const NotificationTopic<> kB{QStringLiteral("b")};
const NotificationTopic<> kN{QStringLiteral("n")};
} // namespace

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThreadWithThePayload)
{
    NotificationCenter center;
    QThread *deliveredOn = nullptr;
    QStringList payload;
    // The lambda captures by reference, so the checks below only hold if post has run the handler
    // before it returns.
    center.addObserver(kList, [&](const QStringList &list) {
        deliveredOn = QThread::currentThread();
        payload = list;
    });
    center.post(kList, QStringList{QStringLiteral("1")});
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_EQ(payload, QStringList{QStringLiteral("1")});

    // A poster of the same name with another payload type reaches no typed handler.
    int raw = 0;
    // A handler that takes the raw Notification sees every post under the topic's name, whatever
    // its payload type, which is why raw counts the int post.
    center.addObserver(kList, [&](const Notification &) { ++raw; });
    // This topic has the same name as kList but an int payload, so the typed QStringList handler
    // must not fire, and payload keeps its value from the first post.
    center.post(NotificationTopic<int>(kList.name()), 7);
    EXPECT_EQ(payload, QStringList{QStringLiteral("1")});
    EXPECT_EQ(raw, 1);
}

TEST(NotificationCenter, FiltersByNameAndPoster)
{
    NotificationCenter center;
    int poster = 0, other = 0;
    int hits = 0;
    // The observer is tied to &poster. Of the three posts, &other fails on the poster and kB fails
    // on the name, so only the last one counts.
    center.addObserver(
        kA, [&] { ++hits; }, &poster);
    center.post(kA, &other);
    center.post(kB, &poster);
    center.post(kA, &poster);
    EXPECT_EQ(hits, 1);
}

TEST(NotificationCenter, AnObserverCanRemoveItselfAndOthersDuringDelivery)
{
    NotificationCenter center;
    int first = 0, second = 0;
    NotificationCenter::Token secondToken = 0;
    // firstToken is captured by reference while it is still being initialised, and the assignment
    // has finished by the time any post runs the handler.
    NotificationCenter::Token firstToken = center.addObserver(kN, [&] {
        ++first;
        center.removeObserver(firstToken);
        center.removeObserver(secondToken);
    });
    secondToken = center.addObserver(kN, [&] { ++second; });
    // The counts need delivery in registration order, and a removal made during delivery must stop
    // an observer that has not yet been called; the second post then finds no observers.
    center.post(kN);
    center.post(kN);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, ConcurrentPostsAndRemovalsAreSafe)
{
    NotificationCenter center;
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // Each thread posts while its own observer is registered, so each of the 4 × 500 =
                // 2000 posts reaches at least one observer. Other threads' observers may also
                // fire, hence a lower bound.
                auto token = center.addObserver(kN, [&] { ++hits; });
                center.post(kN);
                center.removeObserver(token);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_GE(hits.load(), 2000);
}

TEST(SerialQueue, RunsWorkInOrderOnOneThreadAndDrainsAtShutdown)
{
    std::vector<int> order;
    // A set keeps only distinct thread ids, so a size of 1 means a single worker ran every task.
    std::set<std::thread::id> threads;
    {
        // The queue lives only inside this block, so its destructor must run all 100 pending tasks
        // before order is read; otherwise the size check fails.
        SerialQueue queue(QStringLiteral("com.tavi.test"));
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
            });
    }
    ASSERT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threads.size(), 1u);
}

TEST(SerialQueue, SyncFromTheQueueItselfDoesNotDeadlockAndAThrowDoesNotStopIt)
{
    QStringList logged;
    std::mutex loggedMutex;
    // The observer runs on whichever thread logs, here the queue's worker, so logged is guarded by
    // a mutex.
    Log::setObserver([&](LogLevel, const QString &message, const char *, const char *, int) {
        std::lock_guard lock(loggedMutex);
        logged << message;
    });
    SerialQueue queue(QStringLiteral("com.tavi.test"));
    // An exception's message can quote what the work was about: the log names only its type.
    queue.async([] { throw std::runtime_error("copied secret text"); });
    bool inner = false;
    // The outer sync runs on the queue's thread and the inner one targets the same queue, so it
    // only returns if the inner block runs there and then rather than waiting behind the outer
    // one.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
    Log::setObserver({});
    // Log lines about the throw are picked out by the queue label in the message, and exactly one
    // is expected.
    const QStringList thrown = logged.filter(QStringLiteral("com.tavi.test"));
    ASSERT_EQ(thrown.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(thrown.first().contains(QStringLiteral("std::runtime_error"))) << thrown.first().toStdString();
    EXPECT_TRUE(logged.filter(QStringLiteral("secret")).isEmpty());
}
