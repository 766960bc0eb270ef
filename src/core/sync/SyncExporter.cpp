/*
 * Turns the journal's change log into sealed segment files in this device's folder. Each pass
 * reads the oldest logged changes and folds them into one pending record per entity. It then reads
 * the current rows, stamps them and writes the segment under the next number. In one transaction
 * it notes blob use, stores the new stamps and the segment number, and deletes the log rows that
 * went out. exportChanges checks the device identity first and runs passes until the log is empty,
 * a failure occurs or a stop is asked. It retries once under a new name if the segment name was
 * taken. Store exceptions become an InternalError failure.
 */
#include "core/sync/SyncExporter.h"

#include "core/store/StoreFailure.h"
#include "core/sync/SyncBlobs.h"
#include "core/sync/SyncRecords.h"
#include "core/sync/SyncSegment.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <map>

namespace {
// One entity's folded changes: op is the net operation, mask is the union of updated attribute
// bits (-1 for all, as after an insert), and at is the latest change time seen.
struct Pending {
    QString kind;
    QString id;
    int op = SyncJournal::Update;
    qint64 mask = 0;
    qint64 at = 0;
};
} // namespace

SyncExporter::SyncExporter(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key)
    : m_journal(journal),
      m_folder(folder),
      m_key(key),
      m_identity(journal, folder, key)
{
}

SyncExporter::Result SyncExporter::exportChanges()
{
    Result result;
    try {
        // The identity check runs before anything is written, and its answer seeds movedDevice;
        // renew below may set it again.
        result.movedDevice = m_identity.check();
        exportAll(result);
        if (result.failure && result.failure->taken) {
            // Its next segment is there already: another installation writes as this device.
            m_identity.yieldName();
            // The failed pass deleted nothing for the colliding segment, so the second pass finds
            // the same changes still logged. Only one retry is made: a second collision is
            // returned as the failure.
            result.movedDevice = true;
            result.failure.reset();
            exportAll(result);
        }
        // Renewal only follows a run that wrote at least one segment and ended without a failure.
        if (result.segments > 0 && !result.failure)
            result.failure = m_identity.renew(&result.movedDevice);
    } catch (const std::exception &failure) {
        LOG_ERROR("SyncExporter::exportChanges()", QStringLiteral("store error: ") + storeFailureKind(failure));
        result.failure = SyncFailure{CloudErrorCode::InternalError, storeFailureKind(failure)};
    }
    return result;
}

void SyncExporter::exportAll(Result &result)
{
    // Each exportOne call writes at most one segment. The loop ends when it returns false (log
    // empty or failure), when a failure is set, or when a stop was asked.
    while (!result.failure && !result.stopped && exportOne(result)) {}
}

bool SyncExporter::exportOne(Result &result)
{
    SQLite::Database &database = m_journal.database();
    const QString self = m_journal.deviceId();

    // Coalesce the oldest logged changes into at most kMaxRecords records, in order of first change.
    std::vector<Pending> pending;
    // Maps (kind, id) to an index in pending, so records keep the order of each entity's first
    // logged change.
    std::map<std::pair<QString, QString>, size_t> byId;
    qint64 lastSeq = 0;
    {
        // At most 20000 log rows are read per pass. Reading also stops at the first row of a new
        // entity once kMaxRecords entities are pending, so lastSeq is the seq of the last row
        // actually folded and later rows stay logged.
        SQLite::Statement changes(database, "SELECT \"seq\", \"entity\", \"gid\", \"mask\", \"op\", \"at\" FROM "
                                            "\"SyncChange\" ORDER BY \"seq\" LIMIT 20000");
        while (changes.executeStep()) {
            const QString kind = QString::fromStdString(changes.getColumn(1).getString());
            const QString id = QString::fromStdString(changes.getColumn(2).getString());
            const auto key = std::make_pair(kind, id);
            auto found = byId.find(key);
            if (found == byId.end()) {
                if (int(pending.size()) >= kMaxRecords)
                    break;
                found = byId.emplace(key, pending.size()).first;
                pending.push_back({kind, id, SyncJournal::Update, 0, 0});
            }
            lastSeq = changes.getColumn(0).getInt64();
            Pending &entry = pending[found->second];
            const int op = changes.getColumn(4).getInt();
            const qint64 mask = changes.getColumn(3).getInt64();
            entry.at = std::max<qint64>(entry.at, changes.getColumn(5).getInt64());
            // Folding, for example: Insert then Update gives Insert with mask -1. Delete then
            // Update gives Insert with mask -1, as the entity was re-created. Updates with masks 2
            // and 4 give mask 6. Any other op, such as a delete or a link change, replaces the op
            // and keeps the mask.
            if (op == SyncJournal::Insert) {
                entry.op = SyncJournal::Insert;
                entry.mask = -1;
            } else if (op == SyncJournal::Update) {
                if (entry.op == SyncJournal::Delete)
                    entry.op = SyncJournal::Insert, entry.mask = -1;
                else
                    entry.mask |= mask;
            } else {
                entry.op = op;
            }
        }
    }
    if (pending.empty())
        return false;

    // The next segment is one past lastSegment; with no lastSegment stored yet, the first segment
    // is number 1.
    const quint64 number =
        m_journal.meta(QStringLiteral("lastSegment")).value_or(QStringLiteral("0")).toULongLong() + 1;
    SyncBlobs blobs(m_journal, m_folder, m_key);
    blobs.setBudget(m_budget);
    std::optional<SyncFailure> blobFailure;
    bool tooLarge = false;
    // Called while a row is read: the blobs' use is noted with the segment, not amid the read.
    QSet<QString> usedBlobs;
    // The callback for values too large for a record. A value over SyncBlobs::kMaxBytes sets
    // tooLarge. After that, or after a blob failure, it returns null for the remaining values
    // without storing them. Otherwise it stores the bytes as a blob, keeps the hash, and puts a
    // blob reference in the record.
    const SyncRecords::LargeValue large = [&](const QByteArray &bytes) -> QJsonValue {
        if (bytes.size() > SyncBlobs::kMaxBytes)
            tooLarge = true;
        if (blobFailure || tooLarge)
            return QJsonValue::Null;
        auto stored = blobs.put(bytes);
        if (const SyncFailure *failure = std::get_if<SyncFailure>(&stored)) {
            blobFailure = *failure;
            return QJsonValue::Null;
        }
        usedBlobs.insert(std::get<SyncBlobs::Ref>(stored).hash);
        return SyncBlobs::refValue(std::get<SyncBlobs::Ref>(stored));
    };

    // Changes logged up to here are in the rows read below: later updates they cover need not
    // travel again (a large save logs its items' inserts long before their pasteboards).
    const qint64 readAfter = m_journal.lastChange();
    QHash<QPair<QString, QString>, qint64> readMasks;
    QJsonArray records;
    QHash<QPair<QString, QString>, QJsonObject> newStamps;
    qint64 bytes = 0;
    bool cutShort = false;
    for (const Pending &entry : pending) {
        if (m_stopping && m_stopping()) {
            result.stopped = cutShort = true; // what is read so far goes out; the rest stays logged
            break;
        }
        // The new stamp is the latest of three values: the entity's latest change time, one past
        // its newest existing stamp, and 1. For example, with at 300 and a newest stamp of 500,
        // the time is 501.
        QJsonObject stamps = m_journal.stamps(entry.kind, entry.id);
        qint64 latest = 0;
        for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
            latest = std::max(latest, SyncJournal::stampOf(stamps, it.key()).time);
        const SyncStamp stamp{std::max({entry.at, latest + 1, qint64(1)}), self};
        QJsonObject record{{QStringLiteral("k"), entry.kind},
                           {QStringLiteral("id"), entry.id},
                           {QStringLiteral("t"), double(stamp.time)}};

        // A link record has only put or del, and its stamp goes under kLinked as [time, device,
        // linked].
        if (entry.kind == SyncJournal::kLinkKind) {
            const bool linked = entry.op == SyncJournal::LinkAdd;
            record.insert(QStringLiteral("op"), linked ? QStringLiteral("put") : QStringLiteral("del"));
            stamps.insert(SyncJournal::kLinked, QJsonArray{double(stamp.time), self, linked});
        } else if (const SyncEntity *entity = SyncEntity::byKind(entry.kind)) {
            if (entry.op == SyncJournal::Delete) {
                record.insert(QStringLiteral("op"), QStringLiteral("del"));
                // A delete replaces every stamp the entity had with the kDeleted stamp alone.
                stamps = QJsonObject{{SyncJournal::kDeleted, SyncJournal::stampValue(stamp)}};
            } else {
                // tooLarge is shared with the callback, so it is cleared before each row is read.
                tooLarge = false;
                const std::optional<SyncRecords::Row> row =
                    SyncRecords::read(m_journal, *entity, entry.id, entry.mask, large);
                if (tooLarge) {
                    // Larger than any blob may be: it stays on this machine only.
                    LOG_WARNING("SyncExporter::exportOne()",
                                QStringLiteral("a %1 with a value over %2 bytes is too large to sync")
                                    .arg(entry.kind)
                                    .arg(SyncBlobs::kMaxBytes));
                    result.skipped.append(entry.id);
                    continue;
                }
                if (blobFailure) {
                    result.failure = blobFailure; // the changes stay logged for the next try
                    return false;
                }
                if (!row)
                    continue; // deleted since; its delete is logged after this change
                record.insert(QStringLiteral("op"),
                              entry.op == SyncJournal::Insert ? QStringLiteral("put") : QStringLiteral("set"));
                record.insert(QStringLiteral("a"), row->attributes);
                if (row->pasteboards)
                    record.insert(QStringLiteral("p"), *row->pasteboards);
                // Every attribute that travels gets the new stamp. Pasteboards are stamped under
                // _pb and inserts under kInserted. Removing kDeleted lets a re-created entity win
                // over its earlier delete.
                for (auto it = row->attributes.constBegin(); it != row->attributes.constEnd(); ++it)
                    stamps.insert(it.key(), SyncJournal::stampValue(stamp));
                if (row->pasteboards)
                    stamps.insert(QStringLiteral("_pb"), SyncJournal::stampValue(stamp));
                if (entry.op == SyncJournal::Insert)
                    stamps.insert(SyncJournal::kInserted, SyncJournal::stampValue(stamp));
                stamps.remove(SyncJournal::kDeleted);
            }
        } else {
            // Kinds that are neither links nor known entities produce no record. When the pass is
            // not cut short, their log rows are still removed by the seq range below.
            continue;
        }
        // Records are measured as compact JSON. The record that pushes bytes past kMaxSegmentBytes
        // is still included, so a segment can exceed the limit by at most one record.
        const qint64 size = QJsonDocument(record).toJson(QJsonDocument::Compact).size();
        if (size > kMaxSegmentBytes) {
            // One record larger than a segment may be: it stays on this machine only.
            LOG_WARNING("SyncExporter::exportOne()",
                        QStringLiteral("a %1 of %2 bytes is too large to sync").arg(entry.kind).arg(size));
            result.skipped.append(entry.id);
            continue;
        }
        bytes += size;
        records.append(record);
        newStamps.insert({entry.kind, entry.id}, stamps);
        // Only inserts (mask -1) and updates keep a read mask, which is used to drop later updates
        // this read already covered.
        if (entry.kind != SyncJournal::kLinkKind && entry.op != SyncJournal::Delete)
            readMasks.insert({entry.kind, entry.id}, entry.op == SyncJournal::Insert ? -1 : entry.mask);
        if (bytes > kMaxSegmentBytes) {
            cutShort = true; // the rest stays logged for the next segment
            break;
        }
    }

    QByteArray tag;
    if (!records.isEmpty()) {
        const QString name = SyncFolder::segmentName(number);
        const QJsonObject segment{{QStringLiteral("format"), SyncFolder::kFormat},
                                  {QStringLiteral("device"), self},
                                  {QStringLiteral("number"), double(number)},
                                  {QStringLiteral("records"), records}};
        // CreateOnly never replaces an existing segment; a name already present comes back as a
        // failure with taken set, which exportChanges handles.
        const QByteArray sealed = SyncSegment::seal(m_key, self, name, segment);
        if (std::optional<SyncFailure> failure =
                m_folder.writeFile(self, name, sealed, m_budget, SyncFolder::Write::CreateOnly)) {
            result.failure = failure;
            return false;
        }
        // The last kTagBytes of the sealed file are kept, hex-encoded, as lastSegmentTag.
        tag = sealed.right(SyncIdentity::kTagBytes);
    }
    // Which log rows went out: all up to lastSeq, unless the size cut stopped early.
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    for (const QString &hash : std::as_const(usedBlobs))
        blobs.noteUse(hash, number);
    for (auto it = newStamps.cbegin(); it != newStamps.cend(); ++it)
        m_journal.setStamps(it.key().first, it.key().second, it.value());
    // Not cut short: every row up to lastSeq goes, including those of skipped or dropped records.
    // Cut short: only rows of records that were written go, so the rest are read again next pass.
    if (!cutShort) {
        SQLite::Statement forget(database, "DELETE FROM \"SyncChange\" WHERE \"seq\" <= ?");
        forget.bind(1, int64_t(lastSeq));
        forget.exec();
    } else {
        // Forget only the changes of the records that were written.
        SQLite::Statement forget(database,
                                 "DELETE FROM \"SyncChange\" WHERE \"seq\" <= ? AND \"entity\" = ? AND \"gid\" = ?");
        for (auto it = newStamps.cbegin(); it != newStamps.cend(); ++it) {
            forget.bind(1, int64_t(lastSeq));
            forget.bind(2, it.key().first.toStdString());
            forget.bind(3, it.key().second.toStdString());
            forget.exec();
            forget.reset();
        }
    }
    // Drops op-1 rows logged after lastSeq and up to readAfter whose mask bits all lie in the read
    // mask. For example, with read mask 6, a later row with mask 2 goes (2 & 6 = 2) but one with
    // mask 8 stays. A read mask of -1 covers every such row.
    SQLite::Statement covered(database, "DELETE FROM \"SyncChange\" WHERE \"entity\" = ? AND \"gid\" = ? AND "
                                        "\"seq\" > ? AND \"seq\" <= ? AND \"op\" = 1 AND (\"mask\" & ?) = \"mask\"");
    for (auto it = readMasks.cbegin(); it != readMasks.cend(); ++it) {
        covered.bind(1, it.key().first.toStdString());
        covered.bind(2, it.key().second.toStdString());
        covered.bind(3, int64_t(lastSeq));
        covered.bind(4, int64_t(readAfter));
        covered.bind(5, int64_t(it.value()));
        covered.exec();
        covered.reset();
    }
    // The segment counter and tag only advance when a segment was written.
    if (!records.isEmpty()) {
        m_journal.setMeta(QStringLiteral("lastSegment"), QString::number(number));
        m_journal.setMeta(QStringLiteral("lastSegmentTag"), QString::fromLatin1(tag.toHex()));
    }
    transaction.commit();
    result.records += int(records.size());
    result.segments += records.isEmpty() ? 0 : 1;
    // Returns true even when no record was written, so the loop keeps going until the log is
    // empty.
    return true;
}
