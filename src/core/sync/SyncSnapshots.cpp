/*
 * Writes this device's snapshot of the sync clock and removes the files a snapshot replaced.
 * compact() asks isDue() whether the segments written since the last snapshot have passed a count
 * or a byte size, calls write(), and calls cleanUp() when write() did not fail; if the manifest's
 * name is already taken, it has SyncIdentity yield the name instead. write() reads the clock in
 * pages of 500 inside one read transaction, turns each entry into a record with snapshotRecord,
 * seals the records into parts, writes the manifest last, and then stores the snapshot's number,
 * time and bytes in the journal meta. isDue() and cleanUp() read those values back.
 */
#include "core/sync/SyncSnapshots.h"

#include "core/store/StoreFailure.h"
#include "core/sync/SyncBlobs.h"
#include "core/sync/SyncRecords.h"
#include "core/sync/SyncSegment.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {
// Journal meta keys: the number of the last snapshot written, when it was written (by m_now), its
// sealed bytes, and the snapshot whose replaced files cleanUp last removed.
const QString kLastSnapshot = QStringLiteral("lastSnapshot");
const QString kLastSnapshotAt = QStringLiteral("lastSnapshotAt");
const QString kLastSnapshotBytes = QStringLiteral("lastSnapshotBytes");
const QString kCleanedSnapshot = QStringLiteral("cleanedSnapshot");

// The record that restores what this device last wrote of one clock entry, if anything.
std::optional<QJsonObject> snapshotRecord(SyncJournal &journal, const QString &self, const QString &kind,
                                          const QString &id, const QJsonObject &stamps,
                                          const SyncRecords::LargeValue &large)
{
    // A link entry is a three-element array [time, device, present]. Only a link this device wrote
    // last becomes a record: put when present, del otherwise, at the stamped time.
    if (kind == SyncJournal::kLinkKind) {
        const QJsonArray entry = stamps.value(SyncJournal::kLinked).toArray();
        if (entry.size() != 3 || entry.at(1).toString() != self)
            return std::nullopt;
        return QJsonObject{{QStringLiteral("k"), kind},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("op"), entry.at(2).toBool() ? QStringLiteral("put") : QStringLiteral("del")},
                           {QStringLiteral("t"), entry.at(0)}};
    }
    // A kind with no entity produces no record.
    const SyncEntity *entity = SyncEntity::byKind(kind);
    if (!entity)
        return std::nullopt;
    // A tombstone settles the entry. This device's deletion becomes a del record at its time; a
    // deletion by anyone else gives no record.
    const SyncStamp tombstone = SyncJournal::stampOf(stamps, SyncJournal::kDeleted);
    if (!tombstone.isNull()) {
        if (tombstone.device != self)
            return std::nullopt;
        return QJsonObject{{QStringLiteral("k"), kind},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("op"), QStringLiteral("del")},
                           {QStringLiteral("t"), double(tombstone.time)}};
    }
    // Values this device wrote and nobody has replaced since (a waiting value is someone else's).
    qint64 mask = 0;
    QJsonObject times;
    qint64 earliest = std::numeric_limits<qint64>::max();
    qint64 latest = 0;
    // An attribute stamp counts only as a [time, device] pair naming this device. Its attribute
    // index sets that bit in mask: for example, owning attributes 0 and 2 gives mask 0b101 = 5,
    // with both times kept under their attribute names.
    auto own = [&](const QString &key, int bit) {
        const QJsonArray entry = stamps.value(key).toArray();
        if (entry.size() != 2 || entry.at(1).toString() != self)
            return;
        mask |= qint64(1) << bit;
        const qint64 time = qint64(entry.at(0).toDouble());
        times.insert(key, double(time));
        earliest = std::min(earliest, time);
        latest = std::max(latest, time);
    };
    for (int i = 0; i < entity->attributes.size(); ++i)
        own(entity->attributes[i], i);
    // Pasteboards take the entity's own bit, after the attributes.
    if (entity->hasPasteboards)
        own(QStringLiteral("_pb"), entity->pasteboardsBit());
    const SyncStamp inserted = SyncJournal::stampOf(stamps, SyncJournal::kInserted);
    // Records logged before insertions were stamped count as inserted by whoever wrote them.
    const bool put = inserted.device == self || (inserted.isNull() && mask != 0);
    // With no insertion by this device and no value it owns, there is nothing to restore. An
    // example is an item another device inserted whose values were all replaced since.
    if (!put && mask == 0)
        return std::nullopt;
    // Only the masked columns are read, and large values go through `large`. When no row comes
    // back, the entry gives no record.
    const std::optional<SyncRecords::Row> row = SyncRecords::read(journal, *entity, id, mask, large);
    if (!row)
        return std::nullopt;
    // A put uses its insertion time, or the earliest own value time when there is no insertion
    // stamp; a set uses the latest. For example, own times 100 and 250 with no insertion stamp
    // give a put at 100, and the same times on an item another device inserted give a set at 250.
    const qint64 time = put ? (inserted.isNull() ? earliest : inserted.time) : latest;
    QJsonObject record{{QStringLiteral("k"), kind},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("op"), put ? QStringLiteral("put") : QStringLiteral("set")},
                       {QStringLiteral("t"), double(time)},
                       {QStringLiteral("a"), row->attributes},
                       {QStringLiteral("ts"), times}};
    if (row->pasteboards)
        record.insert(QStringLiteral("p"), *row->pasteboards);
    return record;
}
} // namespace

// The clock defaults to wall time in milliseconds; setClock replaces it.
SyncSnapshots::SyncSnapshots(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key)
    : m_journal(journal),
      m_folder(folder),
      m_key(key),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

bool SyncSnapshots::isDue()
{
    // A missing meta value counts as 0.
    const quint64 last = m_journal.meta(kLastSnapshot).value_or(QStringLiteral("0")).toULongLong();
    const quint64 lastSegment =
        m_journal.meta(QStringLiteral("lastSegment")).value_or(QStringLiteral("0")).toULongLong();
    if (lastSegment <= last)
        return false;
    const QString self = m_journal.deviceId();
    int count = 0;
    qint64 bytes = 0;
    // Only numbers in (last, lastSegment] are counted. With last=10, lastSegment=30 and files 11
    // to 31, file 31 is warned about and 20 segments are counted.
    for (quint64 number : m_folder.segments(self)) {
        if (number <= last)
            continue;
        if (number > lastSegment) {
            // Not written here (a service's stray copy, another program's file): not ours to count.
            if (!m_foreign.contains(number)) {
                // m_foreign keeps the warning to once per number for this object's life.
                m_foreign.insert(number);
                LOG_WARNING(
                    "SyncSnapshots::isDue()",
                    QStringLiteral("segment %1 in this device's folder was not written here; ignored").arg(number));
            }
            continue;
        }
        ++count;
        bytes += QFileInfo(m_folder.deviceDirectory(self) + QLatin1Char('/') + SyncFolder::segmentName(number)).size();
    }
    const qint64 snapshotBytes = m_journal.meta(kLastSnapshotBytes).value_or(QStringLiteral("0")).toLongLong();
    // Due at 64 segments, or when their bytes reach the larger of kMinimumBytes and the last
    // snapshot's size. For example, 20 segments of 300 KB (about 6 MB) against a 5 MB snapshot
    // make it due.
    return count >= kSegmentsPerSnapshot || bytes >= std::max(kMinimumBytes, snapshotBytes);
}

SyncSnapshots::Result SyncSnapshots::compact()
{
    Result result;
    if (isDue())
        result = write();
    // A taken manifest name makes this device yield it. The result is emptied except for
    // movedDevice, and cleanUp is skipped.
    if (result.failure && result.failure->taken) {
        SyncIdentity(m_journal, m_folder, m_key).yieldName();
        result = Result{};
        result.movedDevice = true;
        return result; // the new id has written nothing to compact yet
    }
    // Clean-up also runs when no snapshot was due, so an earlier snapshot's replaced files go once
    // its grace period ends.
    if (!result.failure)
        result.removed = cleanUp();
    return result;
}

SyncSnapshots::Result SyncSnapshots::write()
{
    Result result;
    const QString self = m_journal.deviceId();
    SyncBlobs blobs(m_journal, m_folder, m_key);
    QSet<QString> usedBlobs;
    quint64 number = 0;
    int parts = 0;
    qint64 bytes = 0;
    try {
        // One read transaction: the snapshot shows the store as the segments up to `number` left it.
        SQLite::Transaction reading(m_journal.database());
        // The snapshot must show the store as the segments up to `number` left it. Changes still
        // waiting to be exported would make the store differ, so none is written and number stays
        // 0.
        if (m_journal.database().execAndGet("SELECT count(*) FROM \"SyncChange\"").getInt64() > 0)
            return result; // changes wait to be exported: next time
        number = m_journal.meta(QStringLiteral("lastSegment")).value_or(QStringLiteral("0")).toULongLong();
        // When nothing has been exported yet, or this segment already has a snapshot, an empty
        // Result is returned.
        if (number == 0 || number <= m_journal.meta(kLastSnapshot).value_or(QStringLiteral("0")).toULongLong())
            return result;
        // After the first blob failure, every later large value becomes Null. Each stored hash is
        // kept so its use can be noted once the manifest exists.
        const SyncRecords::LargeValue large = [&](const QByteArray &value) -> QJsonValue {
            if (result.failure)
                return QJsonValue::Null;
            auto stored = blobs.put(value);
            if (const SyncFailure *failure = std::get_if<SyncFailure>(&stored)) {
                result.failure = *failure;
                return QJsonValue::Null;
            }
            usedBlobs.insert(std::get<SyncBlobs::Ref>(stored).hash);
            return SyncBlobs::refValue(std::get<SyncBlobs::Ref>(stored));
        };
        QJsonArray records;
        qint64 partBytes = 0;
        // Part numbers start at 1. bytes sums the sealed sizes and becomes lastSnapshotBytes. The
        // records are cleared even when the write failed, since result.failure stops the loops.
        auto flush = [&] {
            const QString name = SyncFolder::snapshotPartName(number, ++parts);
            const QJsonObject content{{QStringLiteral("format"), SyncFolder::kFormat},
                                      {QStringLiteral("device"), self},
                                      {QStringLiteral("number"), double(number)},
                                      {QStringLiteral("part"), parts},
                                      {QStringLiteral("records"), records}};
            const QByteArray sealed = SyncSegment::seal(m_key, self, name, content);
            bytes += sealed.size();
            if (std::optional<SyncFailure> failure = m_folder.writeFile(self, name, sealed))
                result.failure = failure;
            records = QJsonArray();
            partBytes = 0;
        };
        QString lastKind;
        QString lastId;
        // Keyset paging: each page starts after the last (kind, gid) seen, and a page shorter than
        // 500 rows ends the loop.
        for (bool more = true; more && !result.failure;) {
            struct Entry {
                QString kind, id;
                QJsonObject stamps;
            };
            QList<Entry> entries;
            {
                SQLite::Statement &page = m_journal.statement(QStringLiteral(
                    "SELECT \"kind\", \"gid\", \"stamps\" FROM \"SyncClock\" WHERE (\"kind\", \"gid\") > (?, ?) "
                    "ORDER BY \"kind\", \"gid\" LIMIT 500"));
                // The first page binds empty strings, so the tuple comparison starts from the
                // smallest key.
                page.bind(1, lastKind.toStdString());
                page.bind(2, lastId.toStdString());
                while (page.executeStep())
                    entries.append(
                        {QString::fromStdString(page.getColumn(0).getString()),
                         QString::fromStdString(page.getColumn(1).getString()),
                         QJsonDocument::fromJson(QByteArray::fromStdString(page.getColumn(2).getString())).object()});
                // Reset so the cached statement can be bound again for the next page.
                page.reset();
            }
            more = entries.size() == 500;
            for (const Entry &entry : std::as_const(entries)) {
                // Stopping returns an empty Result with no failure. Parts already written stay,
                // and lastSnapshot is unchanged, so a later run writes this snapshot again.
                if (m_stopping && m_stopping()) {
                    LOG_INFO("SyncSnapshots::write()", QStringLiteral("snapshot %1 left for the next run").arg(number));
                    return Result{};
                }
                std::optional<QJsonObject> record =
                    snapshotRecord(m_journal, self, entry.kind, entry.id, entry.stamps, large);
                if (result.failure)
                    break;
                if (!record)
                    continue;
                // Parts are split on the compact JSON size before sealing, or on the record count,
                // whichever comes first.
                partBytes += QJsonDocument(*record).toJson(QJsonDocument::Compact).size();
                records.append(*record);
                ++result.records;
                if (records.size() >= m_recordsPerPart || partBytes >= kBytesPerPart) {
                    flush();
                    if (result.failure)
                        break;
                }
            }
            if (!entries.isEmpty()) {
                lastKind = entries.last().kind;
                lastId = entries.last().id;
            }
        }
        // The rest goes into a last part, and one part is written even with no records, so the
        // manifest always names at least one.
        if (!result.failure && (!records.isEmpty() || parts == 0))
            flush();
    } catch (const std::exception &failure) {
        LOG_ERROR("SyncSnapshots::write()", QStringLiteral("store error: ") + storeFailureKind(failure));
        result.failure = SyncFailure{CloudErrorCode::InternalError, storeFailureKind(failure)};
    }
    if (result.failure) {
        LOG_WARNING("SyncSnapshots::write()",
                    QStringLiteral("snapshot %1 not written: %2").arg(number).arg(int(result.failure->code)));
        return result;
    }
    // The manifest last: a peer uses the snapshot only once every part is in place.
    const QString name = SyncFolder::snapshotName(number);
    const QJsonObject manifest{{QStringLiteral("format"), SyncFolder::kFormat},
                               {QStringLiteral("device"), self},
                               {QStringLiteral("number"), double(number)},
                               {QStringLiteral("parts"), parts},
                               {QStringLiteral("records"), result.records}};
    // CreateOnly never replaces a manifest that is there. That failure reaches compact(), which
    // checks its `taken` flag.
    if (std::optional<SyncFailure> failure = m_folder.writeFile(
            self, name, SyncSegment::seal(m_key, self, name, manifest), 0, SyncFolder::Write::CreateOnly)) {
        result.failure = failure;
        return result;
    }
    try {
        // The blob uses and the three meta values are committed together. If this fails, the
        // manifest stays in the folder but lastSnapshot does not move.
        SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
        for (const QString &hash : std::as_const(usedBlobs))
            blobs.noteUse(hash, number);
        m_journal.setMeta(kLastSnapshot, QString::number(number));
        m_journal.setMeta(kLastSnapshotAt, QString::number(m_now()));
        m_journal.setMeta(kLastSnapshotBytes, QString::number(bytes));
        transaction.commit();
    } catch (const std::exception &failure) {
        result.failure = SyncFailure{CloudErrorCode::InternalError, storeFailureKind(failure)};
        return result;
    }
    LOG_INFO("SyncSnapshots::write()", QStringLiteral("snapshot %1 written: %2 records in %3 parts, %4 bytes")
                                           .arg(number)
                                           .arg(result.records)
                                           .arg(parts)
                                           .arg(bytes));
    // number is set only when every step succeeded.
    result.number = number;
    return result;
}

int SyncSnapshots::cleanUp()
{
    const quint64 last = m_journal.meta(kLastSnapshot).value_or(QStringLiteral("0")).toULongLong();
    // Clean-up runs once per snapshot: after it, cleanedSnapshot equals last until a newer
    // snapshot is written.
    if (last == 0 || m_journal.meta(kCleanedSnapshot).value_or(QStringLiteral("0")).toULongLong() == last)
        return 0;
    // Nothing is removed within kGraceMs of the snapshot. Written at time t and asked at t plus 9
    // minutes, it returns 0 and is tried again later.
    if (m_now() - m_journal.meta(kLastSnapshotAt).value_or(QStringLiteral("0")).toLongLong() < kGraceMs)
        return 0;
    const QString self = m_journal.deviceId();
    int removed = 0;
    // Older manifests first, so nobody starts on a snapshot whose parts are going.
    for (quint64 number : m_folder.snapshots(self)) {
        // Only manifests older than the latest are removed.
        if (number < last) {
            m_folder.removeFile(self, SyncFolder::snapshotName(number));
            ++removed;
        }
    }
    // Part files are named part-<16 digits>-<6 digits>.tps; the first group is the snapshot number
    // compared with last.
    static const QRegularExpression partPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("part-([0-9]{16})-[0-9]{6}\\.tps")));
    for (const QString &name : QDir(m_folder.deviceDirectory(self)).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = partPattern.match(name);
        // Parts of an earlier snapshot, or of one left unfinished (numbered above the last
        // snapshot, they are written again or removed after the next one).
        if (match.hasMatch() && match.captured(1).toULongLong() < last) {
            m_folder.removeFile(self, name);
            ++removed;
        }
    }
    for (quint64 number : m_folder.segments(self)) {
        // Segments up to the snapshot's number are covered by it.
        if (number <= last) {
            m_folder.removeFile(self, SyncFolder::segmentName(number));
            ++removed;
        }
    }
    // Blob files removed by collect count toward the total.
    removed += SyncBlobs(m_journal, m_folder, m_key).collect(last);
    m_journal.setMeta(kCleanedSnapshot, QString::number(last));
    LOG_INFO("SyncSnapshots::cleanUp()",
             QStringLiteral("removed %1 files that snapshot %2 replaced").arg(removed).arg(last));
    return removed;
}
