/*
 * Keeps announcements in a mutex-guarded queue inside a shared State and posts them on the main
 * thread a time slice at a time. post() appends a batch and, only when no delivery is active,
 * starts one: at once when already on the main thread or without an application, otherwise by one
 * hop to the main queue. deliver() pops one notice at a time and, while more remain, queues itself
 * for the next turn; `delivering` stays true across those hops, so posts made meanwhile only
 * append. The hop holds a weak reference, so once the object is gone a queued turn does nothing.
 */
#include "capture/SlicedAnnouncements.h"

#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <mutex>

struct SlicedAnnouncements::State {
    std::mutex mutex;
    std::deque<Notification> pending;
    // A delivery is queued to the main thread or running there: it takes what is appended meanwhile.
    bool delivering = false;
    // Atomic because setSlice() may run on any thread while deliver() reads it after every notice.
    std::atomic<qint64> sliceNs{0};
};

void SlicedAnnouncements::queueDelivery(const std::weak_ptr<State> &weak)
{
    MainQueue::async([weak] {
        if (const auto state = weak.lock())
            deliver(state);
    });
}

void SlicedAnnouncements::deliver(const std::shared_ptr<State> &state)
{
    // Without an application nothing would run later: all of it now.
    const bool all = !QCoreApplication::instance();
    QElapsedTimer clock;
    clock.start();
    // The loop tests the clock only after a notice is posted, so each turn delivers at least one
    // even with a zero slice; with a 3 ms slice and notices taking 1 ms each, a turn posts about
    // three.
    do {
        Notification next;
        {
            std::lock_guard lock(state->mutex);
            if (state->pending.empty()) {
                state->delivering = false;
                return;
            }
            next = std::move(state->pending.front());
            state->pending.pop_front();
        }
        // Posted after the lock is released, so a receiver that calls post() can take the mutex;
        // it finds `delivering` set and only appends.
        NotificationCenter::defaultCenter().post(next);
    } while (all || clock.nsecsElapsed() < state->sliceNs.load());
    {
        std::lock_guard lock(state->mutex);
        // Checked again under the lock: when empty, clearing `delivering` lets the next post()
        // start a fresh delivery; otherwise the flag stays set and the next turn is queued.
        if (state->pending.empty()) {
            state->delivering = false;
            return;
        }
    }
    queueDelivery(state);
}

SlicedAnnouncements::SlicedAnnouncements(std::chrono::microseconds slice) : m_state(std::make_shared<State>())
{
    setSlice(slice);
}

SlicedAnnouncements::~SlicedAnnouncements()
{
    std::lock_guard lock(m_state->mutex);
    m_state->pending.clear();
}

void SlicedAnnouncements::setSlice(std::chrono::microseconds slice)
{
    m_state->sliceNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(slice).count());
}

void SlicedAnnouncements::post(const Notification &notification) { post(QList<Notification>{notification}); }

void SlicedAnnouncements::post(QList<Notification> batch)
{
    if (batch.isEmpty())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        for (Notification &announcement : batch)
            m_state->pending.push_back(std::move(announcement));
        // A delivery already queued or running takes these too, keeping the order of posts.
        if (m_state->delivering)
            return;
        m_state->delivering = true;
    }
    if (!QCoreApplication::instance() || MainQueue::isCurrent())
        deliver(m_state);
    else
        queueDelivery(m_state);
}
