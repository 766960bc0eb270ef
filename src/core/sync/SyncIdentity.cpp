#include "core/sync/SyncIdentity.h"

#include "core/sync/SyncSegment.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <QJsonObject>
#include <QUuid>

namespace {
const QString kClaim = QStringLiteral("claim");
const QString kLastSegment = QStringLiteral("lastSegment");
const QString kLastSegmentTag = QStringLiteral("lastSegmentTag");
// What belongs to the device's own files and starts afresh with a new id.
const QStringList kOwnFiles{kLastSegment,
                            kLastSegmentTag,
                            QStringLiteral("lastSnapshot"),
                            QStringLiteral("lastSnapshotAt"),
                            QStringLiteral("lastSnapshotBytes"),
                            QStringLiteral("cleanedSnapshot")};
} // namespace

SyncIdentity::SyncIdentity(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key)
    : m_journal(journal),
      m_folder(folder),
      m_key(key)
{
}

bool SyncIdentity::check()
{
    const QString self = m_journal.deviceId();
    const quint64 last = m_journal.meta(kLastSegment).value_or(QStringLiteral("0")).toULongLong();
    // The nonce of the claim written last, and the next one while a renewal is under way.
    const QStringList nonces = m_journal.meta(kClaim).value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<QByteArray> bytes = m_folder.readFile(self, kClaimName, kMaxClaimBytes);
    if (bytes) {
        const std::optional<QJsonObject> claim = SyncSegment::open(m_key, self, kClaimName, *bytes);
        const QString nonce = claim ? claim->value(QStringLiteral("nonce")).toString() : QString();
        if (nonce.isEmpty() || !nonces.contains(nonce)) {
            // Written past this store's last segment: its own files are as it left them.
            const double claimed = claim ? claim->value(QStringLiteral("segment")).toDouble() : 0;
            moveTo(claimed > double(last) ? Own::Kept : Own::MaybeReplaced,
                   QStringLiteral("its folder is claimed by another installation"));
            return true;
        }
        if (nonces.size() > 1)
            m_journal.setMeta(kClaim, nonce);
    } else if (last > 0 && m_folder.segments(self).isEmpty() && m_folder.snapshots(self).isEmpty()) {
        // Another folder, or this one emptied: the peers' read positions are past anything
        // written under this id from now on.
        moveTo(Own::MaybeReplaced, QStringLiteral("its files are gone from the folder"));
        return true;
    }
    if (m_folder.highestNumber(self) > last) {
        moveTo(Own::Kept, QStringLiteral("its folder holds files numbered past its own"));
        return true;
    }
    const QString tag = m_journal.meta(kLastSegmentTag).value_or(QString());
    if (last > 0 && !tag.isEmpty()) {
        const QByteArray tail = m_folder.readTail(self, SyncFolder::segmentName(last), kTagBytes);
        if (!tail.isEmpty() && QString::fromLatin1(tail.toHex()) != tag) {
            moveTo(Own::MaybeReplaced, QStringLiteral("its last segment was replaced"));
            return true;
        }
    }
    return false; // claimed (if not yet) once this round has written
}

void SyncIdentity::yieldName() { moveTo(Own::Kept, QStringLiteral("a file it was to write was already there")); }

std::optional<SyncFailure> SyncIdentity::renew(bool *moved)
{
    const QString current = m_journal.meta(kClaim).value_or(QString()).split(QLatin1Char(' ')).value(0);
    // The first claim never replaces one: two installations may both be making theirs.
    const std::optional<SyncFailure> failure =
        writeClaim(current, current.isEmpty() ? SyncFolder::Write::CreateOnly : SyncFolder::Write::Replace);
    if (!failure || !failure->taken)
        return failure;
    moveTo(Own::MaybeReplaced, QStringLiteral("another installation claimed its folder first"));
    *moved = true;
    return std::nullopt;
}

std::optional<SyncFailure> SyncIdentity::writeClaim(const QString &current, SyncFolder::Write mode)
{
    const QString self = m_journal.deviceId();
    const QString next = QUuid::createUuid().toString(QUuid::Id128);
    // Noted first: a claim written and not noted (the program ended between) is still ours.
    m_journal.setMeta(kClaim, QString(current + QLatin1Char(' ') + next).trimmed());
    const QJsonObject claim{
        {QStringLiteral("format"), SyncFolder::kFormat},
        {QStringLiteral("device"), self},
        {QStringLiteral("segment"), double(m_journal.meta(kLastSegment).value_or(QStringLiteral("0")).toULongLong())},
        {QStringLiteral("nonce"), next}};
    const std::optional<SyncFailure> failure =
        m_folder.writeFile(self, kClaimName, SyncSegment::seal(m_key, self, kClaimName, claim), 0, mode);
    if (!failure)
        m_journal.setMeta(kClaim, next);
    return failure;
}

void SyncIdentity::moveTo(Own own, const QString &reason)
{
    const QString old = m_journal.deviceId();
    const quint64 last = m_journal.meta(kLastSegment).value_or(QStringLiteral("0")).toULongLong();
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
    // The old id's files are read like another device's: past what this store wrote, or all of
    // them when some of its own may have been replaced by the other's.
    m_journal.setCursor(old, own == Own::Kept ? last : 0);
    for (const QString &key : kOwnFiles)
        m_journal.setMeta(key, QString());
    m_journal.setMeta(kClaim, QString());
    m_journal.database().exec("DELETE FROM \"SyncBlob\"");
    if (own == Own::MaybeReplaced)
        m_journal.logEverythingAgain();
    m_journal.setDeviceId(fresh);
    transaction.commit();
    LOG_WARNING("SyncIdentity::moveTo()",
                QStringLiteral("another installation writes to the sync folder as device %1 (%2): a copied or "
                               "restored profile. This one now writes as %3 and reads what %1 wrote%4")
                    .arg(old.left(8), reason, fresh.left(8),
                         own == Own::Kept ? QStringLiteral(" after its segment %1").arg(last)
                                          : QStringLiteral(", and sends its whole history again")));
}
