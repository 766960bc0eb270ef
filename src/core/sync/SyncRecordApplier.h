#pragma once
// Applies the records of another device's file to the store, in short transactions so the store's
// own writes never wait long: blobs are read before each transaction, a record whose blobs have
// not arrived waits (and is tried again each round, a page at a time), and items the import left
// without a kind of their own are given one (SyncKinds). Stopped between two transactions, it
// leaves the rest of the file to its next run. Sync engine thread.

#include "core/sync/SyncBlobs.h"
#include "core/sync/SyncImporter.h"
#include "core/sync/SyncRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <functional>

class SyncRecordApplier {
public:
    // Records read ahead of the store's lock, and how long one transaction may hold it: that
    // much of this thread's own work, and at most the longer time by the clock. (Bounded by the
    // clock alone, a transaction on a busy machine holds a few records, and the import spends its
    // share of the processor committing.)
    static constexpr int kRecordsPerTransaction = 1000;
    static constexpr qint64 kTransactionMs = 40;
    static constexpr qint64 kTransactionClockMs = 200;
    // Blob bytes read ahead of one transaction.
    static constexpr qint64 kBlobBytesPerTransaction = 64 * 1024 * 1024;

    SyncRecordApplier(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key,
                      const std::function<qint64()> &now);
    void setStopCheck(std::function<bool()> stopping) { m_stopping = std::move(stopping); }
    bool isStopping() const { return m_stopping && m_stopping(); }

    // Applies a file's records; `finish` runs in the last transaction (the read position). False
    // on a store failure (in the result) or when stopped before the end.
    bool apply(const QString &device, const QJsonArray &records, const std::function<void()> &finish,
               SyncImporter::Result &result);
    // Tries the records that wait for their blobs or their item again, a page per round.
    void retryWaiting(SyncImporter::Result &result);
    // Gives the items applied since the last call that have no kind of their own one; with
    // `everything`, looks at every item (once a run, for an import an earlier run left unfinished).
    void settleKinds(SyncImporter::Result &result, bool everything);
    // Whether an earlier run applied records and ended before it settled their kinds.
    bool kindsUnsettled();

private:
    // Reads the blobs a record refers to; false (with the state) when one is missing or damaged.
    bool fetchBlobs(const QString &device, const QJsonObject &record, SyncRecords::BlobContents &blobs,
                    SyncBlobs::State *state);

    SyncJournal &m_journal;
    SyncBlobs m_blobs;
    const std::function<qint64()> &m_now;
    std::function<bool()> m_stopping;
    QHash<QString, int> m_toldBlobs; // blob -> state last told: told once, not every round
    qint64 m_waitingAfter = 0;       // where the next retry of waiting records starts
    QSet<qint64> m_appliedItems;     // item rows applied since the kinds were last settled
    bool m_appliedSinceSettled = false;
};
