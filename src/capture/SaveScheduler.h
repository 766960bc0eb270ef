#pragma once
// Writes the history's pending changes soon after they were made: a change asks for a save, and
// the save runs off the main thread at most about a second later, one for any number of changes
// in between. A save that fails is tried again, after a wait that grows up to a minute, until one
// succeeds. Saves run on the scheduler's own thread (com.tavi.save); flush() and finish() save on
// the caller's. Any thread.

#include <chrono>
#include <functional>
#include <memory>

class SerialQueue;

class SaveScheduler {
public:
    // Writes what is pending; false when the write failed (the changes are still pending).
    using SaveFunction = std::function<bool()>;

    explicit SaveScheduler(SaveFunction save, std::chrono::milliseconds delay = std::chrono::milliseconds(1000),
                           std::chrono::milliseconds retryDelay = std::chrono::milliseconds(5000));
    // Saves what is pending.
    ~SaveScheduler();
    SaveScheduler(const SaveScheduler &) = delete;
    SaveScheduler &operator=(const SaveScheduler &) = delete;

    // Asks for a save within the delay. Any thread.
    void schedule();
    // Saves now on the calling thread when a save is pending (or always, with force). False when
    // that save failed; a retry then stays scheduled. Any thread.
    bool flush(bool force = false);
    // Saves at once on the scheduler's thread, pending or not; `done`, when given, is then told
    // on the main thread whether it saved. Asked again before that save starts, it rides along
    // with it. Any thread.
    void flushInBackground(std::function<void(bool saved)> done = {});
    // Saves at once on the scheduler's thread, pending or not, and waits for it: false when that
    // save failed (a retry then stays scheduled). Any thread.
    bool flushAndWait();
    // Saves one last time and stops: no save and no retry runs after it (at quit, the save whose
    // outcome is told). False when that save failed. Any thread.
    bool finish();
    bool isPending() const;
    int saveCount() const;
    // Saves that failed in a row (0 after a success).
    int failureCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_delay;
    // After the state: it ends, finishing what it holds, before the state's last owner goes.
    std::unique_ptr<SerialQueue> m_queue;
};
