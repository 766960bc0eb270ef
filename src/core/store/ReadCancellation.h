#pragma once
// Stops a thread's reads of the store once they are no longer wanted (a list's page for a search
// the next key replaced): while a ReadCancellation lives on a thread, the statements that thread
// runs on the store's readers are interrupted as soon as its test answers true, and the read
// fails without being tried again through the main context. Each scope concerns its own thread.

#include <functional>

class ReadCancellation {
public:
    explicit ReadCancellation(std::function<bool()> cancelled);
    ~ReadCancellation();
    ReadCancellation(const ReadCancellation &) = delete;
    ReadCancellation &operator=(const ReadCancellation &) = delete;

    // Whether the calling thread's reads are no longer wanted.
    static bool isCancelled();

private:
    std::function<bool()> m_cancelled;
    const ReadCancellation *m_outer;
};
