#pragma once
// Reads other devices' segments from the sync folder, past this store's read position for each
// device (SyncReadPosition), and merges them: last writer wins per attribute on (time, device); a
// deletion is final for its record unless the record is inserted anew later; links travel as added
// or removed pairs; an edit of a record not seen yet waits in its stamps until the record arrives.
// A device's snapshot stands in for the segments it covers while they are missing (gone once it
// replaced them), never for one the folder holds: the read position moves past a missing number
// only to a segment the folder holds beyond it, and a number passed so is read if its file ever
// appears, so no number a file claims (a forged snapshot's) keeps later segments from being read.
// A segment that is missing, partial or not ours yet is waited for: only once it has stayed
// unchanged (size, times, content) for kGiveUpMs while a later file of its device opens, or a
// snapshot stands in for it, are the later ones read past it, and it is then read when it changes.
// One that is sealed but malformed is dropped with a log line. Work is done in rounds of bounded
// size, each in short transactions (SyncRecordApplier); every round either makes progress or ends.
// The next file of a device is read and opened on a thread of its own while the one before it is
// applied. Sync engine thread.

#include "core/sync/SyncFolder.h"
#include "core/sync/SyncJournal.h"
#include "core/sync/SyncSegment.h"

#include <QHash>
#include <QMap>
#include <QVariantMap>

#include <functional>
#include <memory>

class SerialQueue;
class SyncReadPosition;
class SyncRecordApplier;

class SyncImporter {
public:
    // How long a segment that cannot be opened stays unchanged, with a later file of its device
    // that opens, before the later ones are read past it.
    static constexpr qint64 kGiveUpMs = 10 * 60 * 1000;
    // Records stamped further ahead of this machine's clock are skipped.
    static constexpr qint64 kFutureToleranceMs = 24LL * 3600 * 1000;
    // Records applied per round (more segments wait for the next round).
    static constexpr int kRecordsPerRound = 5000;

    SyncImporter(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key);
    ~SyncImporter(); // waits for a file being read ahead
    void setClock(std::function<qint64()> nowMs) { m_now = std::move(nowMs); }
    // Asked between transactions whether to stop; what is not applied yet is read next time.
    void setStopCheck(std::function<bool()> stopping);

    struct Result {
        // Rows changed or deleted per table, for the main context to take in.
        QHash<QString, QList<qint64>> changedRows;
        QHash<QString, QList<qint64>> deletedRows;
        int segments = 0;
        int records = 0;
        bool more = false; // the round ended with files still to read
        std::optional<SyncFailure> failure;
        QVariantMap partialErrors; // record id -> reason, for records that were refused
        bool hasChanges() const { return !changedRows.isEmpty() || !deletedRows.isEmpty(); }
        // Adds the rows and refusals of a committed transaction.
        void takeChanges(const Result &applied);
    };
    Result importChanges(int recordBudget = kRecordsPerRound);

private:
    enum class Outcome { Applied, Retry, Stop };
    // The device's files: the numbers of its segments and of its snapshots, ascending.
    struct Files {
        QList<quint64> segments;
        QList<quint64> snapshots;
    };
    Outcome importSegment(const QString &device, quint64 number, const Files &files, Result &result);
    // Waits for a segment that cannot be opened, or reads past it once it has been given up on.
    Outcome waitFor(const QString &device, quint64 number, const std::optional<QByteArray> &bytes, const Files &files);
    // Moves past missing segments that a snapshot stands in for, as far as the next segment the
    // folder holds; or past a segment that cannot be opened yet, read when it changes.
    Outcome passMissing(SyncReadPosition &position, const QString &device, const Files &files, int recordBudget,
                        Result &result);
    Outcome passUnopened(SyncReadPosition &position, const QString &device, const Files &files, int recordBudget,
                         Result &result);
    // The highest number an applied snapshot that is still there stands in for.
    quint64 coverage(SyncReadPosition &position, const Files &files);
    // Applies a snapshot numbered `from` or above that is not applied yet: the lowest one, or
    // with `all`, each of them in turn.
    Outcome standIn(SyncReadPosition &position, const QString &device, const Files &files, quint64 from, bool all,
                    int recordBudget, Result &result);
    // Whether a file opens with the key at its place: sealed, whole, by a holder of the key.
    bool opens(const QString &device, const QString &name, qint64 cap) const;
    Outcome applySnapshot(const QString &device, quint64 number, int parts, int recordBudget, Result &result);
    // Reads segments read past or passed once they change or appear.
    void retrySkipped(SyncReadPosition &position, const QString &device, const Files &files, int recordBudget,
                      Result &result);
    // Reads one such segment; false when the store failed or the round was stopped.
    bool readLate(SyncReadPosition &position, const QString &device, quint64 number, Result &result);
    // Whether a state (of a file, usually) differs from the one last logged under the key: each
    // state is logged once, not on every round.
    bool isNews(const QString &key, const QByteArray &state);
    // A segment or snapshot part, read and opened; the one read ahead when it is that file and
    // opened (a file that did not open is read again: it may have been whole meanwhile).
    struct OpenedFile {
        std::optional<QByteArray> bytes;
        std::optional<QJsonObject> content;
        SyncSegment::OpenError error = SyncSegment::OpenError::Unreadable;
    };
    OpenedFile openFile(const QString &device, const QString &name);
    static OpenedFile readAndOpen(const SyncFolder &folder, const SyncKey &key, const QString &device,
                                  const QString &name);
    void readAhead(const QString &device, const QString &name);

    SyncJournal &m_journal;
    const SyncFolder &m_folder;
    const SyncKey &m_key;
    std::function<qint64()> m_now;
    std::unique_ptr<SyncRecordApplier> m_applier;
    struct Unopened {
        QByteArray version; // file version and content hash
        qint64 since = 0;   // when it was first seen so
    };
    QHash<QString, Unopened> m_unopened; // by device/name
    QHash<QString, QByteArray> m_logged;
    bool m_kindsLookedOver = false; // this run has looked over every item's kind once
    struct Ahead;
    std::shared_ptr<Ahead> m_ahead;        // the file being read ahead, if any
    std::unique_ptr<SerialQueue> m_reader; // last: joined before the folder and key may go
};
