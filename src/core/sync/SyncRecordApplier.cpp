/*
 * Stores the records of another device's file in the store and keeps the bookkeeping for filing
 * their items under kinds afterwards. apply() reads each batch's blobs outside any transaction,
 * then writes the batch in short IMMEDIATE transactions with the change log paused. Records whose
 * blobs are missing or damaged are passed to SyncRecordMerge::wait; all others go to
 * SyncRecordMerge::apply. Item rows touched are collected in m_appliedItems and mark
 * m_appliedSinceSettled, which settleKinds() uses to call SyncKinds::settle. A persisted
 * kindsUnsettled meta flag records that settling is still owed. retryWaiting() pages through
 * SyncWaiting and applies records whose blobs can now be read.
 */
#include "core/sync/SyncRecordApplier.h"

#include "core/store/SearchIndex.h"
#include "core/store/StoreFailure.h"
#include "core/sync/SyncKinds.h"
#include "core/sync/SyncRecordMerge.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <QElapsedTimer>
#include <QJsonDocument>

#include <ctime>

namespace {
// Number of SyncWaiting rows read per retryWaiting() round.
constexpr int kWaitingPerRound = 200;
// Meta key holding "1" while applied items may still need settling, and empty once settled.
const QString kKindsUnsettled = QStringLiteral("kindsUnsettled");

// The processor time this thread has used, in microseconds.
qint64 threadCpuMicroseconds()
{
    // Measures thread processor time, so time spent waiting for the lock or not running is not
    // counted. For example, 2 s plus 500,000,000 ns gives 2,500,000.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

SyncRecordApplier::SyncRecordApplier(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key,
                                     const std::function<qint64()> &now)
    : m_journal(journal),
      m_blobs(journal, folder, key),
      m_now(now)
{
}

// Returns false when stopping or when a store write fails; result.failure is set only in the
// second case. Transactions already committed stay.
bool SyncRecordApplier::apply(const QString &device, const QJsonArray &records, const std::function<void()> &finish,
                              SyncImporter::Result &result)
{
    const QString itemTable = SyncEntity::item().table;
    qsizetype next = 0;
    do {
        if (isStopping())
            return false; // the file is read again from its start next time: applying is idempotent
        // Blobs are read before the transaction, so the store is not held while files are read.
        struct Entry {
            QJsonObject record;
            SyncRecords::BlobContents blobs;
            bool waits = false; // a blob it needs is missing or damaged
        };
        QList<Entry> batch;
        qint64 blobBytes = 0;
        // A batch ends at whichever limit is reached first. The byte limit is checked before each
        // record is added, so the last record's blobs may push the batch over it.
        while (next < records.size() && batch.size() < kRecordsPerTransaction && blobBytes < kBlobBytesPerTransaction) {
            Entry entry{records.at(next++).toObject(), {}, false};
            SyncBlobs::State state = SyncBlobs::State::Ready;
            // A record whose blobs fail is kept in the batch, marked to wait, rather than dropped.
            // Damaged data is also reported under the record's id, cut to kMaxIdLength.
            if (!fetchBlobs(device, entry.record, entry.blobs, &state)) {
                if (state == SyncBlobs::State::Damaged)
                    result.partialErrors.insert(
                        entry.record.value(QStringLiteral("id")).toString().left(SyncRecordMerge::kMaxIdLength),
                        QStringLiteral("damaged data"));
                entry.waits = true;
            }
            for (const QByteArray &bytes : std::as_const(entry.blobs))
                blobBytes += bytes.size();
            batch.append(std::move(entry));
        }
        // Short transactions, so the store's own writes never wait long for the lock; at least
        // one, so that `finish` runs for a file without records too.
        qsizetype done = 0;
        try {
            do {
                // Stopping is honoured only between transactions, after at least one has run for
                // this batch.
                if (done > 0 && isStopping())
                    return false;
                SyncImporter::Result applied;
                QElapsedTimer held;
                held.start();
                const qint64 heldFrom = threadCpuMicroseconds();
                SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
                // What an import writes is not a local change: it must not travel back.
                m_journal.setLogging(false);
                // The flag is set in the same transaction as the first applied items, so it stays
                // in the store for kindsUnsettled() until settleKinds() clears it.
                if (m_appliedItems.isEmpty())
                    m_journal.setMeta(kKindsUnsettled, QStringLiteral("1")); // settled by settleKinds()
                // When deferInserts returns a value, search-index inserts are held back and then
                // indexed in one step by indexDeferred before the commit.
                const std::optional<qint64> deferred = SearchIndex::deferInserts(m_journal.database());
                while (done < batch.size()) {
                    const Entry &entry = batch.at(done++);
                    if (entry.waits)
                        SyncRecordMerge(m_journal, m_now).wait(device, entry.record);
                    else
                        SyncRecordMerge(m_journal, m_now).apply(device, entry.record, entry.blobs, applied);
                    // The thread's clock is a system call: read it every few records, and
                    // after each that brought data of its own.
                    if ((done % 8 == 0 || !entry.blobs.isEmpty())
                        && (threadCpuMicroseconds() - heldFrom >= kTransactionMs * 1000
                            || held.elapsed() >= kTransactionClockMs))
                        break;
                }
                // finish runs only in the transaction holding the file's last record, so its
                // writes commit together with those records.
                if (done == batch.size() && next >= records.size())
                    finish();
                if (deferred)
                    SearchIndex::indexDeferred(m_journal.database(), *deferred);
                m_journal.setLogging(true);
                transaction.commit();
                // Only item-table rows are kept, and only after the commit, so a rolled-back
                // transaction adds nothing.
                for (const qint64 row : applied.changedRows.value(itemTable))
                    m_appliedItems.insert(row);
                m_appliedSinceSettled = true;
                result.takeChanges(applied);
            } while (done < batch.size());
        } catch (const std::exception &failure) {
            // Reached when SQLite::Transaction rolled back the uncommitted transaction as it was
            // destroyed; earlier commits stay.
            LOG_ERROR("SyncImporter::applyRecords()", QStringLiteral("records from %1 could not be stored: %2")
                                                          .arg(device.left(8), storeFailureKind(failure)));
            result.failure = SyncFailure{CloudErrorCode::InternalError, storeFailureKind(failure)};
            return false;
        }
        // Waiting records are counted too, since they were stored as waiting.
        result.records += int(batch.size());
    } while (next < records.size());
    return true;
}

void SyncRecordApplier::settleKinds(SyncImporter::Result &result, bool everything)
{
    // Nothing is done unless records were applied since the last settle or `everything` is
    // requested.
    if (!m_appliedSinceSettled && !everything)
        return;
    m_appliedSinceSettled = false;
    try {
        SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
        m_journal.setLogging(false);
        const SyncKinds::Settled settled = SyncKinds::settle(m_journal, m_appliedItems.values(), everything);
        // Those left under no kind are tried again after the next records (the history makes its
        // categories at start), and at the next run.
        if (settled.unfiled.isEmpty())
            m_journal.setMeta(kKindsUnsettled, QString());
        m_journal.setLogging(true);
        transaction.commit();
        result.changedRows[SyncEntity::item().table] += settled.changed;
        // Only the unfiled rows are kept, so the next settle retries exactly those plus any newly
        // applied items.
        m_appliedItems = QSet<qint64>(settled.unfiled.cbegin(), settled.unfiled.cend());
    } catch (const std::exception &failure) {
        LOG_ERROR("SyncImporter::settleKinds()",
                  QStringLiteral("items could not be filed under their kinds: ") + storeFailureKind(failure));
    }
}

bool SyncRecordApplier::kindsUnsettled()
{
    // A missing or empty value means nothing is owed.
    return m_journal.meta(kKindsUnsettled).value_or(QString()) == QLatin1String("1");
}

// Stops at the first blob that is not ready and leaves `*state` at its state; blobs fetched before
// it stay in `blobs`. A hash already present is not fetched again. When every blob is ready,
// `*state` is set to Ready by the last fetch, or left unchanged when there are none, so callers
// set it to Ready first.
bool SyncRecordApplier::fetchBlobs(const QString &device, const QJsonObject &record, SyncRecords::BlobContents &blobs,
                                   SyncBlobs::State *state)
{
    for (const SyncBlobs::Ref &ref : SyncBlobs::refsIn(record)) {
        if (blobs.contains(ref.hash))
            continue;
        QByteArray plain;
        *state = m_blobs.fetch(device, ref, &plain);
        if (*state != SyncBlobs::State::Ready) {
            // Told once per blob and state: the record is tried again every round.
            if (m_toldBlobs.value(ref.hash, -1) != int(*state)) {
                m_toldBlobs.insert(ref.hash, int(*state));
                LOG_WARNING("SyncImporter::fetchBlobs()",
                            QStringLiteral("a blob of %1 bytes from %2 is %3; its record waits")
                                .arg(ref.size)
                                .arg(device.left(8))
                                .arg(*state == SyncBlobs::State::Damaged ? QStringLiteral("damaged")
                                                                         : QStringLiteral("missing")));
            }
            return false;
        }
        // Forgetting a blob once it is ready means a later failure of the same blob is logged
        // again.
        m_toldBlobs.remove(ref.hash);
        blobs.insert(ref.hash, plain);
    }
    return true;
}

void SyncRecordApplier::retryWaiting(SyncImporter::Result &result)
{
    struct Waiting {
        qint64 seq;
        QString device;
        QJsonObject record;
    };
    QList<Waiting> waiting;
    {
        // A page per round, on from where the last one ended: records that wait for good do not
        // keep the ones behind them from being tried.
        SQLite::Statement &query =
            m_journal.statement(QStringLiteral("SELECT \"seq\", \"device\", \"record\" FROM \"SyncWaiting\" WHERE "
                                               "\"seq\" > ? ORDER BY \"seq\" LIMIT %1")
                                    .arg(kWaitingPerRound));
        query.bind(1, int64_t(m_waitingAfter));
        while (query.executeStep())
            waiting.append(
                {query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()),
                 QJsonDocument::fromJson(QByteArray::fromStdString(query.getColumn(2).getString())).object()});
        query.reset();
    }
    // A full page makes the next round start after its last seq; a shorter page starts over from
    // 0. For example, with 450 waiting, rounds read 200, 200 and then 50 before wrapping.
    m_waitingAfter = waiting.size() < kWaitingPerRound ? 0 : waiting.last().seq;
    for (const Waiting &entry : std::as_const(waiting)) {
        if (isStopping())
            return;
        SyncRecords::BlobContents blobs;
        SyncBlobs::State state = SyncBlobs::State::Ready;
        // A superseded record is not applied, only removed from SyncWaiting in the transaction
        // below.
        const bool superseded = SyncRecordMerge(m_journal, m_now).isSuperseded(entry.device, entry.record);
        const SyncEntity *entity = SyncEntity::byKind(entry.record.value(QStringLiteral("k")).toString());
        if (!superseded && entity && entry.record.value(QStringLiteral("op")).toString() == QLatin1String("set")
            && SyncRecords::rowIdOf(m_journal, *entity, entry.record.value(QStringLiteral("id")).toString()) == 0)
            continue; // an edit whose record has not arrived yet
        // A record that is skipped here keeps its SyncWaiting row and is tried again in a later
        // round.
        if (!superseded && !fetchBlobs(entry.device, entry.record, blobs, &state)) {
            if (state == SyncBlobs::State::Damaged)
                result.partialErrors.insert(
                    entry.record.value(QStringLiteral("id")).toString().left(SyncRecordMerge::kMaxIdLength),
                    QStringLiteral("damaged data"));
            continue;
        }
        SyncImporter::Result applied;
        // One transaction per waiting record, so each removal from SyncWaiting commits together
        // with its result.
        SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
        m_journal.setLogging(false);
        if (m_appliedItems.isEmpty())
            m_journal.setMeta(kKindsUnsettled, QStringLiteral("1"));
        if (!superseded)
            SyncRecordMerge(m_journal, m_now).apply(entry.device, entry.record, blobs, applied);
        SQLite::Statement &done = m_journal.statement(QStringLiteral("DELETE FROM \"SyncWaiting\" WHERE \"seq\" = ?"));
        done.bind(1, int64_t(entry.seq));
        done.exec();
        done.reset();
        m_journal.setLogging(true);
        transaction.commit();
        for (const qint64 row : applied.changedRows.value(SyncEntity::item().table))
            m_appliedItems.insert(row);
        m_appliedSinceSettled = true;
        result.takeChanges(applied);
        result.records += applied.records;
    }
}
