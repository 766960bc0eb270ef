#pragma once
// Whether this store alone writes as its device in the sync folder. A profile copied to a second
// machine, or restored from a backup, keeps the store and with it the device id and the number of
// its last segment: two installations would then write the same names. The device's folder holds
// a sealed claim naming the installation that wrote last (a nonce renewed after every round that
// wrote), and the store keeps the nonce it wrote. Before a round of writes, the claim, the numbers
// in the folder and the tag of the last segment must be this store's own; when they are not, or a
// write finds its name taken, the store takes a new device id. Nothing is lost: the old id's files
// are read from then on like another device's, and where this store's own files may have been
// replaced its whole history goes out again. Sync engine thread.

#include "core/sync/SyncFolder.h"
#include "core/sync/SyncJournal.h"

class SyncIdentity {
public:
    static inline const QString kClaimName = QStringLiteral("claim.tps");
    static constexpr qint64 kMaxClaimBytes = 4096;
    // Bytes of a sealed file's tag, read from a segment's end.
    static constexpr qint64 kTagBytes = 16;

    SyncIdentity(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key);

    // Before a round of writes: takes a new id when another installation writes as this device.
    // True when it did. Writes nothing to the store otherwise (another writer may hold it).
    bool check();
    // A write that never replaces found its name taken: another installation writes as this
    // device, past what this store wrote.
    void yieldName();
    // After a round that wrote segments: a claim with a new nonce (the first claim of the
    // device's folder when there is none; `moved` when another installation made one meanwhile).
    std::optional<SyncFailure> renew(bool *moved);

private:
    enum class Own { Kept, MaybeReplaced };
    void moveTo(Own own, const QString &reason);
    std::optional<SyncFailure> writeClaim(const QString &current, SyncFolder::Write mode);

    SyncJournal &m_journal;
    const SyncFolder &m_folder;
    const SyncKey &m_key;
};
