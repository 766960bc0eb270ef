#pragma once
// Writes this device's logged store changes to the sync folder as sealed segments: the changes of
// a burst go out together (at most kMaxRecords records per segment), each record stamped with a
// time later than every stamp its attributes had, so a local edit wins over what it replaced.
// Before it writes, it makes sure no other installation writes as this device (SyncIdentity), and
// it never writes over a segment that is there. Stopped between two records, it writes what it
// has and leaves the rest logged for its next run. Sync engine thread.

#include "core/sync/SyncFolder.h"
#include "core/sync/SyncIdentity.h"
#include "core/sync/SyncJournal.h"

#include <functional>

class SyncExporter {
public:
    static constexpr int kMaxRecords = 2000;
    static constexpr qint64 kMaxSegmentBytes = 32 * 1024 * 1024;

    SyncExporter(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key);
    void setBudget(qint64 bytes) { m_budget = bytes; }
    // Asked between records whether to stop.
    void setStopCheck(std::function<bool()> stopping) { m_stopping = std::move(stopping); }

    struct Result {
        int segments = 0;
        int records = 0;
        std::optional<SyncFailure> failure;
        QStringList skipped;      // ids of records too large to travel
        bool movedDevice = false; // another installation wrote as this device: it has a new id
        bool stopped = false;     // asked to stop, with changes left logged
    };
    // Exports everything logged so far. On a failure the unwritten changes stay logged.
    Result exportChanges();

private:
    void exportAll(Result &result);
    bool exportOne(Result &result);

    SyncJournal &m_journal;
    const SyncFolder &m_folder;
    const SyncKey &m_key;
    SyncIdentity m_identity;
    qint64 m_budget = 0;
    std::function<bool()> m_stopping;
};
