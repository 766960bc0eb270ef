#include "capture/SaveScheduler.h"

#include "platform/DispatchQueue.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
constexpr std::chrono::milliseconds kLongestRetryDelay{60000};
}

struct SaveScheduler::State {
    std::mutex mutex; // one save at a time
    SaveFunction save;
    std::chrono::milliseconds retryDelay{5000};
    std::atomic<bool> pending{false};
    std::atomic<int> saves{0};
    std::atomic<int> failures{0};
    std::atomic<quint64> asked{0}; // schedule() calls
    quint64 askedAtLastRun = 0;    // guarded by mutex
    bool lastRunFailed = false;    // guarded by mutex

    std::mutex queueMutex;
    SerialQueue *queue = nullptr; // guarded by queueMutex; null once the scheduler goes
    // What flushInBackground() was asked for since its last save started.
    std::mutex waitingMutex;
    bool flushQueued = false;                           // guarded by waitingMutex
    std::vector<std::function<void(bool)>> waitingDone; // guarded by waitingMutex

    // Runs work on the scheduler's thread; dropped once the scheduler is gone.
    void post(std::function<void()> work)
    {
        std::lock_guard lock(queueMutex);
        if (queue)
            queue->async(std::move(work));
    }

    // Runs a save when `pending` still asks for one (or always, with force).
    static void runLater(const std::shared_ptr<State> &state, std::chrono::milliseconds delay)
    {
        // The timer runs on the main loop; the save itself on the scheduler's thread, so the
        // interface never waits for the disk.
        MainQueue::asyncAfter(delay, [state] {
            state->post([state] {
                if (state->pending.load())
                    run(state);
            });
        });
    }

    // With `last`, nothing runs after it.
    static bool run(const std::shared_ptr<State> &state, bool last = false)
    {
        std::lock_guard lock(state->mutex);
        state->pending.store(false);
        if (!state->save)
            return true;
        state->askedAtLastRun = state->asked.load();
        if (last) {
            const bool saved = state->save();
            state->save = nullptr; // queued timers and retries find nothing to do
            return saved;
        }
        if (state->save()) {
            ++state->saves;
            state->failures.store(0);
            state->lastRunFailed = false;
            return true;
        }
        state->lastRunFailed = true;
        // Still pending: try again later, waiting longer after each failure in a row.
        const int failures = ++state->failures;
        state->pending.store(true);
        if (QCoreApplication::instance()) {
            const auto wait = std::min(kLongestRetryDelay, state->retryDelay * (1 << std::min(failures - 1, 4)));
            runLater(state, wait);
        }
        return false;
    }
};

SaveScheduler::SaveScheduler(SaveFunction save, std::chrono::milliseconds delay, std::chrono::milliseconds retryDelay)
    : m_state(std::make_shared<State>()),
      m_delay(delay),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.tavi.save")))
{
    m_state->save = std::move(save);
    m_state->retryDelay = retryDelay;
    m_state->queue = m_queue.get();
}

SaveScheduler::~SaveScheduler()
{
    {
        std::lock_guard lock(m_state->queueMutex);
        m_state->queue = nullptr;
    }
    m_queue.reset(); // a save under way or asked for ends first
    flush();
    std::lock_guard lock(m_state->mutex);
    m_state->save = nullptr; // queued timers that fire later find nothing to do
}

void SaveScheduler::schedule()
{
    ++m_state->asked;
    // The first request of a burst starts the clock; later ones ride along.
    if (m_state->pending.exchange(true))
        return;
    if (!QCoreApplication::instance()) {
        State::run(m_state);
        return;
    }
    State::runLater(m_state, m_delay);
}

bool SaveScheduler::flush(bool force)
{
    if (force || m_state->pending.load())
        return State::run(m_state);
    return true;
}

void SaveScheduler::flushInBackground(std::function<void(bool saved)> done)
{
    {
        std::lock_guard lock(m_state->waitingMutex);
        if (done)
            m_state->waitingDone.push_back(std::move(done));
        if (m_state->flushQueued)
            return;
        m_state->flushQueued = true;
    }
    m_state->post([state = m_state] {
        std::vector<std::function<void(bool)>> told;
        {
            // A request from here on asks for a save of its own: this one may miss its changes.
            std::lock_guard lock(state->waitingMutex);
            told.swap(state->waitingDone);
            state->flushQueued = false;
        }
        const bool saved = State::run(state);
        for (std::function<void(bool)> &done : told)
            MainQueue::async([done = std::move(done), saved] { done(saved); });
    });
}

bool SaveScheduler::flushAndWait()
{
    bool saved = true;
    m_queue->sync([&] { saved = State::run(m_state); });
    return saved;
}

bool SaveScheduler::finish()
{
    // A save under way is waited for. Failed with nothing asked since it started, it is the last
    // one: another at once would wait as long for the same lock or disk.
    std::unique_lock lock(m_state->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        lock.lock();
        if (m_state->lastRunFailed && m_state->asked.load() == m_state->askedAtLastRun && m_state->save) {
            m_state->save = nullptr;
            return false;
        }
    }
    lock.unlock();
    return State::run(m_state, true);
}

bool SaveScheduler::isPending() const { return m_state->pending.load(); }

int SaveScheduler::saveCount() const { return m_state->saves.load(); }

int SaveScheduler::failureCount() const { return m_state->failures.load(); }
