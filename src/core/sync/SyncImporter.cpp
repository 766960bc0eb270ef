/*
 * Reads the other devices' files in the sync folder and hands their records to the applier. It
 * goes device by device, in segment-number order, starting from each device's stored cursor.
 * importChanges drives the loop: for each expected number it opens the segment (importSegment),
 * waits on one that will not open (waitFor), or lets an applied snapshot stand in for segments
 * that are missing or unopened (passMissing, passUnopened, standIn, applySnapshot); retrySkipped
 * then reads late arrivals. One background read of the next segment or snapshot part is kept in
 * m_ahead and taken by openFile. m_unopened and m_logged live only in memory, while cursors,
 * skipped and passed ranges and snapshot progress go to the journal.
 */
#include "core/sync/SyncImporter.h"

#include "core/store/StoreFailure.h"
#include "core/sync/SyncReadPosition.h"
#include "core/sync/SyncRecordApplier.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {
// Caps how many records a segment or snapshot part may hold; a larger array is treated as
// malformed, both in segmentRecords and in applySnapshot.
constexpr qsizetype kMaxRecordsPerSegment = 100000;
// Upper bound for a manifest's part count, kept as a double because the count is compared as a
// JSON number before it is turned into an int.
constexpr double kMaxSnapshotParts = 100000;

// Short name for logs: the device id's first eight characters, a slash and the number, so an id
// starting 3f2a9c1b with number 42 gives 3f2a9c1b/42.
QString logName(const QString &device, quint64 number)
{
    return device.left(8) + QLatin1Char('/') + QString::number(number);
}

// Whether a file's number field names the number it is filed under (as the writer wrote it).
bool isNumber(const QJsonValue &value, quint64 number)
{
    // Only a JSON number equal to the number the file is filed under counts; a string such as "42"
    // or a missing field fails, so a file copied under another number is rejected.
    return value.isDouble() && value.toDouble() == double(number);
}

// The records of an opened segment, when it is one of ours filed under its number.
std::optional<QJsonArray> segmentRecords(const std::optional<QJsonObject> &segment, quint64 number)
{
    // Empty when nothing opened, when the number does not match, when records is not an array, or
    // when it holds more than kMaxRecordsPerSegment entries; callers treat an empty result as
    // malformed, not as not yet arrived.
    const QJsonValue records = segment ? segment->value(QStringLiteral("records")) : QJsonValue();
    if (!segment || !isNumber(segment->value(QStringLiteral("number")), number) || !records.isArray()
        || records.toArray().size() > kMaxRecordsPerSegment)
        return std::nullopt;
    return records.toArray();
}
} // namespace

// One pending background read. device and name say which file it is; the worker fills file and
// sets done under the mutex, and openFile waits on doneSignal. It is shared between the importer
// and the queued task, so it outlives a prefetch that is dropped.
struct SyncImporter::Ahead {
    QString device;
    QString name;
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;
    OpenedFile file;
};

// The applier is given the same clock, which waitFor's give-up timing also uses; reads ahead run
// on one serial queue.
SyncImporter::SyncImporter(SyncJournal &journal, const SyncFolder &folder, const SyncKey &key)
    : m_journal(journal),
      m_folder(folder),
      m_key(key),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_applier(std::make_unique<SyncRecordApplier>(journal, folder, key, m_now)),
      m_reader(std::make_unique<SerialQueue>(QStringLiteral("com.tavi.syncRead")))
{
}

// Defaulted here, where SyncRecordApplier and the queue type are complete, as the unique_ptr
// members need.
SyncImporter::~SyncImporter() = default;

// The applier holds the stop check; importChanges asks for it through m_applier->isStopping().
void SyncImporter::setStopCheck(std::function<bool()> stopping) { m_applier->setStopCheck(std::move(stopping)); }

// m_ahead is cleared whatever happens, so a prefetch is used at most once. A prefetch of another
// file is dropped without waiting, and its task still finishes on the reader. A matching one is
// waited for, and when it produced no content the file is read again here, since it may have
// changed since.
SyncImporter::OpenedFile SyncImporter::openFile(const QString &device, const QString &name)
{
    const std::shared_ptr<Ahead> ahead = std::exchange(m_ahead, nullptr);
    if (ahead && ahead->device == device && ahead->name == name) {
        std::unique_lock lock(ahead->mutex);
        ahead->doneSignal.wait(lock, [&] { return ahead->done; });
        if (ahead->file.content)
            return std::move(ahead->file);
    }
    return readAndOpen(m_folder, m_key, device, name);
}

// Static and touching no member, so it can run on the reader thread. error is set only when bytes
// were read; a missing, oversized or unreadable file leaves both bytes and content empty.
SyncImporter::OpenedFile SyncImporter::readAndOpen(const SyncFolder &folder, const SyncKey &key, const QString &device,
                                                   const QString &name)
{
    OpenedFile file;
    file.bytes = folder.readFile(device, name);
    if (file.bytes)
        file.content = SyncSegment::open(key, device, name, *file.bytes, &file.error);
    return file;
}

// Replaces any earlier prefetch not yet taken; the shared Ahead keeps the result alive for the
// task even when nobody takes it.
void SyncImporter::readAhead(const QString &device, const QString &name)
{
    auto ahead = std::make_shared<Ahead>();
    ahead->device = device;
    ahead->name = name;
    m_ahead = ahead;
    // The folder and the key outlive the reader's thread, which is joined first.
    m_reader->async([ahead, &folder = m_folder, &key = m_key] {
        OpenedFile file = readAndOpen(folder, key, ahead->device, ahead->name);
        std::lock_guard lock(ahead->mutex);
        ahead->file = std::move(file);
        ahead->done = true;
        ahead->doneSignal.notify_all();
    });
}

// Works through each other device until the record budget is reached (more is set), a failure is
// recorded, or the stop check fires; the records counted so far are returned either way. A later
// call resumes from the stored cursors.
SyncImporter::Result SyncImporter::importChanges(int recordBudget)
{
    Result result;
    const QString self = m_journal.deviceId();
    // A folder that is gone fails the round before anything is read, rather than looking like
    // devices with no files.
    if (!QFileInfo(m_folder.path()).isDir()) {
        result.failure = m_folder.missingFolder();
        return result;
    }
    // Records left waiting from earlier rounds are retried first; a store error there is only
    // logged, and the round goes on.
    try {
        m_applier->retryWaiting(result);
    } catch (const std::exception &failure) {
        LOG_ERROR("SyncImporter::importChanges()",
                  QStringLiteral("waiting records could not be stored: ") + storeFailureKind(failure));
    }
    // This device's own id is skipped: its files are written here, not imported.
    for (const QString &device : m_folder.devices()) {
        if (device == self)
            continue;
        try {
            // Both lists come ascending from the folder, which the binary searches below rely on.
            // They are read once per device, so files arriving during the loop wait for the next
            // round.
            const Files files{m_folder.segments(device), m_folder.snapshots(device)};
            SyncReadPosition position(m_journal, device);
            // The read position is given the snapshots the folder now holds before coverage is
            // worked out from it.
            position.keepApplied(files.snapshots);
            quint64 cursor = position.cursor();
            while (!result.failure) {
                // Returning here skips retrySkipped for this device; the next call starts again
                // from the cursor.
                if (m_applier->isStopping())
                    return result;
                if (result.records >= recordBudget) {
                    result.more = true;
                    return result;
                }
                const quint64 expected = cursor + 1;
                Outcome outcome = Outcome::Retry;
                // A listed segment is opened; if it cannot be opened yet, passUnopened may still
                // pass it when an applied snapshot covers it. A number the folder does not list
                // goes to passMissing.
                if (std::binary_search(files.segments.cbegin(), files.segments.cend(), expected)) {
                    outcome = importSegment(device, expected, files, result);
                    if (outcome == Outcome::Retry)
                        outcome = passUnopened(position, device, files, recordBudget, result);
                } else {
                    outcome = passMissing(position, device, files, recordBudget, result);
                }
                if (outcome != Outcome::Applied)
                    break; // a segment in between has not arrived yet, or cannot be read yet
                // Guards against looping forever: an Applied outcome that left the cursor where it
                // was, with budget left, ends this device for the round. When the budget ran out
                // instead, the check at the top of the loop sets more.
                const quint64 reached = position.cursor();
                if (reached <= cursor && result.records < recordBudget) {
                    LOG_WARNING("SyncImporter::importChanges()",
                                QStringLiteral("reading past %1 made no progress; left for the next round")
                                    .arg(logName(device, cursor)));
                    break;
                }
                cursor = reached;
            }
            // Late arrivals are looked at only after the cursor has gone as far as it can this
            // round.
            if (!result.failure)
                retrySkipped(position, device, files, recordBudget, result);
        } catch (const std::exception &failure) {
            LOG_ERROR("SyncImporter::importChanges()", QStringLiteral("the read position of %1 could not be stored: %2")
                                                           .arg(device.left(8), storeFailureKind(failure)));
            // A store exception for one device fails the whole round as an internal error, and
            // later devices are not read.
            result.failure = SyncFailure{CloudErrorCode::InternalError, storeFailureKind(failure)};
        }
        // Budget, failure or stop end the round after this device; otherwise the next device is
        // read.
        if (result.failure || result.more || m_applier->isStopping())
            return result;
    }
    // Caught up: every item applied is filed under a kind (and, once a run after one that ended
    // before this point, every item of the store).
    const bool everything = !m_kindsLookedOver && m_applier->kindsUnsettled();
    m_applier->settleKinds(result, everything);
    m_kindsLookedOver = m_kindsLookedOver || everything;
    return result;
}

// Applied when the cursor moved past number (records applied, or a malformed segment skipped);
// Retry when it cannot be opened yet; Stop for a missing folder, a newer format or an applier
// stop.
SyncImporter::Outcome SyncImporter::importSegment(const QString &device, quint64 number, const Files &files,
                                                  Result &result)
{
    const QString name = SyncFolder::segmentName(number);
    OpenedFile file = openFile(device, name);
    const std::optional<QByteArray> &bytes = file.bytes;
    // Missing bytes while the folder itself is gone is a missing folder, not a missing segment.
    if (!bytes && !QFileInfo(m_folder.path()).isDir()) {
        result.failure = m_folder.missingFolder();
        return Outcome::Stop;
    }
    const SyncSegment::OpenError error = file.error;
    const std::optional<QJsonObject> &segment = file.content;
    // The next segment is fetched in the background only when this one opened and the folder lists
    // number + 1.
    if (segment && std::binary_search(files.segments.cbegin(), files.segments.cend(), number + 1))
        readAhead(device, SyncFolder::segmentName(number + 1));
    // A newer format stops this device without moving the cursor; isNews logs it only once until
    // that state changes.
    if (error == SyncSegment::OpenError::NewerFormat) {
        if (isNews(device + QLatin1Char('/') + name, QByteArrayLiteral("newer format")))
            LOG_INFO("SyncImporter::importSegment()",
                     QStringLiteral("segment %1 is of a newer format; left for a newer version")
                         .arg(logName(device, number)));
        return Outcome::Stop;
    }
    if (error == SyncSegment::OpenError::Unreadable)
        return waitFor(device, number, bytes, files);
    // Opened now, so the waiting clock and the once-only log entry start afresh should the file
    // fail again later.
    m_unopened.remove(device + QLatin1Char('/') + name);
    m_logged.remove(device + QLatin1Char('/') + name);
    const std::optional<QJsonArray> records = segmentRecords(segment, number);
    if (!records) {
        // Sealed at its place by a holder of the key: it is whole, and will not become readable.
        LOG_WARNING("SyncImporter::importSegment()",
                    QStringLiteral("segment %1 is malformed; skipped").arg(logName(device, number)));
        // Moving the cursor alone passes the segment without applying anything from it.
        m_journal.setCursor(device, number);
        return Outcome::Applied;
    }
    // The cursor move is handed to the applier as a callback rather than made here; a false return
    // ends this device's loop with Stop.
    if (!m_applier->apply(
            device, *records, [&] { m_journal.setCursor(device, number); }, result))
        return Outcome::Stop;
    ++result.segments;
    return Outcome::Applied;
}

// Tracks a segment that will not open by its file version plus an MD5 of its bytes ("unread" when
// no bytes came back), so a change in either resets the wait. Only after kGiveUpMs unchanged, and
// only if a later segment of the device opens, is it skipped and the cursor moved past it.
SyncImporter::Outcome SyncImporter::waitFor(const QString &device, quint64 number,
                                            const std::optional<QByteArray> &bytes, const Files &files)
{
    const QString name = SyncFolder::segmentName(number);
    const QString key = device + QLatin1Char('/') + name;
    const QByteArray fileVersion = m_folder.fileVersion(device, name);
    const QByteArray version =
        fileVersion + '/'
        + (bytes ? QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex() : QByteArrayLiteral("unread"));
    const qint64 now = m_now();
    const auto found = m_unopened.constFind(key);
    if (found == m_unopened.cend() || found->version != version) {
        // New, or changed since the last round: the time to give up on it starts again.
        m_unopened.insert(key, {version, now});
        LOG_INFO("SyncImporter::waitFor()",
                 QStringLiteral("segment %1 (%2 bytes) cannot be opened yet: a partial copy, or not sealed for "
                                "this place; waiting for it")
                     .arg(logName(device, number))
                     .arg(bytes ? bytes->size() : -1));
        return Outcome::Retry;
    }
    const qint64 unchangedMs = now - found->since;
    // Still within the give-up time. importChanges then goes on to passUnopened, which may pass
    // the segment anyway when a snapshot covers it.
    if (unchangedMs < kGiveUpMs)
        return Outcome::Retry;
    // Read past only when the device evidently went on (a later segment of it opens).
    const bool wentOn = std::any_of(files.segments.cbegin(), files.segments.cend(), [&](quint64 later) {
        // any_of stops at the first later segment that opens; each one tried is read whole and
        // checked with the key.
        return later > number && opens(device, SyncFolder::segmentName(later), SyncFolder::kMaxFileBytes);
    });
    if (!wentOn)
        return Outcome::Retry;
    SyncReadPosition position(m_journal, device);
    // The skip entry and the cursor go in one transaction. The skip records the file version
    // without the hash, so retrySkipped reads the segment again once that version changes.
    SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
    position.skip(number, fileVersion);
    position.setCursor(number);
    transaction.commit();
    m_unopened.remove(key);
    LOG_WARNING("SyncImporter::waitFor()",
                QStringLiteral("segment %1 stayed unopened for %2 s while later ones are whole; read past it "
                               "for now, and read when it changes")
                    .arg(logName(device, number))
                    .arg(unchangedMs / 1000));
    return Outcome::Applied;
}

// Opens with the key and the file's place-bound associated data only to learn whether it opens;
// the content is dropped.
bool SyncImporter::opens(const QString &device, const QString &name, qint64 cap) const
{
    const std::optional<QByteArray> bytes = m_folder.readFile(device, name, cap);
    return bytes && m_key.open(*bytes, SyncFolder::associatedData(device, name));
}

// The highest applied snapshot the folder still lists, or 0 when none. QMap keys ascend, so the
// last match wins: applied 3, 7 and 9 with the folder listing 3 and 7 give 7.
quint64 SyncImporter::coverage(SyncReadPosition &position, const Files &files)
{
    quint64 covered = 0;
    for (const quint64 number : position.applied().keys())
        if (std::binary_search(files.snapshots.cbegin(), files.snapshots.cend(), number))
            covered = number;
    return covered;
}

// The segment after the cursor is not listed. With cursor 10, segments 15 and 16 and an unapplied
// snapshot 14, standIn from 14 applies it, coverage becomes 14 and target is min(14, 14): 11 to 14
// are recorded as passed and the cursor goes to 14. With only an unapplied snapshot 12, standIn
// from 14 skips it, target stays below 11, and the device waits.
SyncImporter::Outcome SyncImporter::passMissing(SyncReadPosition &position, const QString &device, const Files &files,
                                                int recordBudget, Result &result)
{
    const quint64 cursor = position.cursor();
    const quint64 expected = cursor + 1;
    // The device's next segment the folder holds; the numbers below it are missing.
    const auto above = std::upper_bound(files.segments.cbegin(), files.segments.cend(), cursor);
    const std::optional<quint64> next = above != files.segments.cend() ? std::optional(*above) : std::nullopt;
    // A standIn is tried only when what is applied does not already reach the segment before the
    // next listed one.
    if (!next || coverage(position, files) < *next - 1) {
        // With nothing beyond, every snapshot not applied yet: the newest holds the most, and one
        // numbered past what the device wrote holds nothing of it.
        const Outcome outcome =
            standIn(position, device, files, next ? *next - 1 : expected, !next, recordBudget, result);
        // A budget that ran out mid-snapshot ends here; the outcome tells importChanges whether to
        // go on.
        if (outcome == Outcome::Stop || result.records >= recordBudget)
            return outcome;
    }
    if (!next)
        return Outcome::Retry; // nothing to go on to: the device's next segment is waited for
    const quint64 covered = coverage(position, files);
    // The cursor never goes past the segment before the next listed one, nor past what the applied
    // snapshots cover.
    const quint64 target = std::min(covered, *next - 1);
    if (target < expected)
        return Outcome::Retry;
    // The passed range is stored with the cursor, so retrySkipped reads those segments if they
    // turn up later.
    SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
    position.addPassed(expected, target);
    position.setCursor(target);
    transaction.commit();
    LOG_INFO("SyncImporter::passMissing()", QStringLiteral("segments %1 to %2 are not in the folder; snapshot %3 "
                                                           "stands in for them, and they are read if they appear")
                                                .arg(logName(device, expected))
                                                .arg(target)
                                                .arg(covered));
    return Outcome::Applied;
}

// Called after importSegment returned Retry. The segment is skipped at its current file version
// only when an applied snapshot covers its number, trying standIn first; otherwise the wait in
// waitFor goes on.
SyncImporter::Outcome SyncImporter::passUnopened(SyncReadPosition &position, const QString &device, const Files &files,
                                                 int recordBudget, Result &result)
{
    const quint64 number = position.cursor() + 1;
    if (coverage(position, files) < number) {
        const Outcome outcome = standIn(position, device, files, number, false, recordBudget, result);
        // Stop, Retry, or an Applied that still leaves the number uncovered (the budget ran out
        // mid-snapshot) are returned unchanged.
        if (outcome != Outcome::Applied || coverage(position, files) < number)
            return outcome;
    }
    const QString name = SyncFolder::segmentName(number);
    SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
    position.skip(number, m_folder.fileVersion(device, name));
    position.setCursor(number);
    transaction.commit();
    // m_unopened is cleared so that a later failure of this file starts its wait anew.
    m_unopened.remove(device + QLatin1Char('/') + name);
    LOG_INFO("SyncImporter::passUnopened()",
             QStringLiteral("segment %1 cannot be opened yet; a snapshot stands in for it, and it is read when it "
                            "changes")
                 .arg(logName(device, number)));
    return Outcome::Applied;
}

// Goes up the listed snapshots from from. With all false it stops at the first one that is applied
// at its current version or gets applied now; with all true it applies each in turn. Returns Retry
// when none could be applied, and Stop for a newer format or an applier stop.
SyncImporter::Outcome SyncImporter::standIn(SyncReadPosition &position, const QString &device, const Files &files,
                                            quint64 from, bool all, int recordBudget, Result &result)
{
    const QMap<quint64, QByteArray> applied = position.applied();
    Outcome outcome = Outcome::Retry;
    for (const quint64 number : files.snapshots) {
        if (number < from)
            continue;
        const QString name = SyncFolder::snapshotName(number);
        const QByteArray version = m_folder.fileVersion(device, name);
        // A snapshot counts as applied only when its manifest's current file version is the one
        // applied; a replaced manifest is applied again.
        if (applied.contains(number) && applied.value(number) == version) {
            if (!all)
                return Outcome::Applied;
            continue;
        }
        // Manifests are read under SyncSegment's manifest cap. error starts as Unreadable, so a
        // manifest with no bytes is treated like one that will not open.
        const std::optional<QByteArray> bytes = m_folder.readFile(device, name, SyncSegment::kMaxManifestBytes);
        SyncSegment::OpenError error = SyncSegment::OpenError::Unreadable;
        const std::optional<QJsonObject> manifest =
            bytes ? SyncSegment::open(m_key, device, name, *bytes, &error) : std::nullopt;
        if (error == SyncSegment::OpenError::NewerFormat)
            return Outcome::Stop;
        const QJsonValue parts = manifest ? manifest->value(QStringLiteral("parts")) : QJsonValue();
        // parts must be a whole number from 1 to kMaxSnapshotParts, so the int conversion below
        // can neither truncate nor overflow.
        if (!manifest || !isNumber(manifest->value(QStringLiteral("number")), number) || !parts.isDouble()
            || parts.toDouble() < 1 || parts.toDouble() > kMaxSnapshotParts
            || parts.toDouble() != std::floor(parts.toDouble())) {
            // Not arrived whole yet, or not a snapshot of ours: a later one stands in meanwhile.
            if (isNews(device + QLatin1Char('/') + name, version))
                LOG_INFO("SyncImporter::standIn()",
                         QStringLiteral("snapshot %1 cannot be read yet; will retry").arg(logName(device, number)));
            continue;
        }
        outcome = applySnapshot(device, number, int(parts.toDouble()), recordBudget, result);
        if (outcome != Outcome::Applied || result.records >= recordBudget || !all)
            return outcome;
    }
    return outcome;
}

// Applies parts from where an earlier round stopped. Progress is kept in meta as number:part, so
// "42:3" for snapshot 42 resumes at part 4, while progress of another snapshot starts it over at
// part 1. Only the last part marks the snapshot applied.
SyncImporter::Outcome SyncImporter::applySnapshot(const QString &device, quint64 number, int parts, int recordBudget,
                                                  Result &result)
{
    // Parts already applied in earlier rounds, when they were of this snapshot.
    const QString progressKey = QStringLiteral("snapshot:") + device;
    const QStringList progress = m_journal.meta(progressKey).value_or(QString()).split(QLatin1Char(':'));
    int part = progress.size() == 2 && progress[0].toULongLong() == number ? std::max(progress[1].toInt(), 0) + 1 : 1;
    // Taken once, before any part is read, and stored as the applied version after the last part.
    const QByteArray version = m_folder.fileVersion(device, SyncFolder::snapshotName(number));
    for (; part <= parts; ++part) {
        if (result.records >= recordBudget)
            return Outcome::Applied; // go on from here next round
        const QString partName = SyncFolder::snapshotPartName(number, part);
        const OpenedFile file = openFile(device, partName);
        const SyncSegment::OpenError error = file.error;
        const std::optional<QJsonObject> &content = file.content;
        if (content && part < parts)
            readAhead(device, SyncFolder::snapshotPartName(number, part + 1));
        if (!content && error != SyncSegment::OpenError::Malformed) {
            // Not arrived, half copied, or removed while read (a newer snapshot replaced it).
            if (isNews(device + QLatin1Char('/') + partName, m_folder.fileVersion(device, partName)))
                LOG_INFO("SyncImporter::applySnapshot()",
                         QStringLiteral("part %1 of snapshot %2 cannot be read yet; will retry")
                             .arg(part)
                             .arg(logName(device, number)));
            return Outcome::Retry;
        }
        // A part that opened, even a malformed one, clears its once-only log entry.
        m_logged.remove(device + QLatin1Char('/') + partName);
        const QJsonValue records = content ? content->value(QStringLiteral("records")) : QJsonValue();
        // A malformed part still goes through the applier with no records, so progress moves past
        // it instead of stalling the snapshot.
        const bool wellFormed = content && isNumber(content->value(QStringLiteral("number")), number)
                                && content->value(QStringLiteral("part")) == QJsonValue(part) && records.isArray()
                                && records.toArray().size() <= kMaxRecordsPerSegment;
        if (!wellFormed)
            LOG_WARNING(
                "SyncImporter::applySnapshot()",
                QStringLiteral("part %1 of snapshot %2 is malformed; skipped").arg(part).arg(logName(device, number)));
        const bool last = part == parts;
        auto finish = [&] {
            // Applied, not passed: the read position moves only to segments the folder holds.
            if (last) {
                SyncReadPosition(m_journal, device).setApplied(number, version);
                m_journal.setMeta(progressKey, QString());
            } else {
                m_journal.setMeta(progressKey, QStringLiteral("%1:%2").arg(number).arg(part));
            }
        };
        if (!m_applier->apply(device, wellFormed ? records.toArray() : QJsonArray(), finish, result))
            return Outcome::Stop;
    }
    LOG_INFO("SyncImporter::applySnapshot()", QStringLiteral("snapshot %1 applied").arg(logName(device, number)));
    ++result.segments;
    return Outcome::Applied;
}

void SyncImporter::retrySkipped(SyncReadPosition &position, const QString &device, const Files &files, int recordBudget,
                                Result &result)
{
    // Read past while they could not be opened: read once they change.
    const QMap<quint64, QByteArray> skipped = position.skipped();
    for (auto it = skipped.cbegin(); it != skipped.cend(); ++it) {
        const QByteArray version = m_folder.fileVersion(device, SyncFolder::segmentName(it.key()));
        if (version.isEmpty() || version == it.value())
            continue; // unchanged since, or gone (a snapshot stands in for it then)
        if (result.records >= recordBudget) {
            result.more = true;
            return;
        }
        if (!readLate(position, device, it.key(), result))
            return;
    }
    // Passed while missing: read if they appear.
    for (const auto &[from, to] : position.passed()) {
        // lower_bound on the ascending list finds the first listed segment of the range: with
        // passed 11 to 14 and 12 and 13 now listed, 12 and 13 are read.
        for (auto it = std::lower_bound(files.segments.cbegin(), files.segments.cend(), from);
             it != files.segments.cend() && *it <= to; ++it) {
            if (result.records >= recordBudget) {
                result.more = true;
                return;
            }
            if (!readLate(position, device, *it, result))
                return;
        }
    }
    // What is still missing: a snapshot that covers it stands in for it, and what it stands in
    // for that is gone for good is no longer looked for.
    QMap<quint64, QByteArray> left = position.skipped();
    if (left.isEmpty() || result.records >= recordBudget)
        return;
    // A standIn from the highest skipped number, when coverage is below it, may raise coverage
    // enough to drop more entries.
    if (coverage(position, files) < left.lastKey())
        standIn(position, device, files, left.lastKey(), false, recordBudget, result);
    if (result.records >= recordBudget) {
        result.more = true;
        return;
    }
    const quint64 covered = coverage(position, files);
    // An entry is dropped only when it is covered and no longer listed; one still in the folder
    // stays, to be read once it changes.
    if (left.removeIf([&](const auto &entry) {
            return entry.key() <= covered
                   && !std::binary_search(files.segments.cbegin(), files.segments.cend(), entry.key());
        })
        > 0)
        position.setSkipped(left);
}

// Reads a skipped or passed segment that may have arrived. One that still will not open is put
// among the skipped at its current version and dropped from passed, in one transaction. One that
// opens, or is malformed, goes through the applier with forgetting both entries as its callback.
// Returns false only when the applier returns false.
bool SyncImporter::readLate(SyncReadPosition &position, const QString &device, quint64 number, Result &result)
{
    const QString name = SyncFolder::segmentName(number);
    const QByteArray version = m_folder.fileVersion(device, name);
    const std::optional<QByteArray> bytes = m_folder.readFile(device, name);
    SyncSegment::OpenError error = SyncSegment::OpenError::Unreadable;
    const std::optional<QJsonObject> segment =
        bytes ? SyncSegment::open(m_key, device, name, *bytes, &error) : std::nullopt;
    if (!segment && error != SyncSegment::OpenError::Malformed) {
        // Not whole yet: read again when it changes next.
        SQLite::Transaction transaction(m_journal.database(), SQLite::TransactionBehavior::IMMEDIATE);
        position.skip(number, version);
        position.forgetPassed(number);
        transaction.commit();
        LOG_INFO("SyncImporter::retrySkipped()",
                 QStringLiteral("segment %1 arrived but cannot be opened yet").arg(logName(device, number)));
        return true;
    }
    const std::optional<QJsonArray> records = segmentRecords(segment, number);
    if (!records)
        LOG_WARNING("SyncImporter::retrySkipped()",
                    QStringLiteral("segment %1 is malformed; skipped").arg(logName(device, number)));
    const auto forget = [&] {
        position.forgetSkipped(number);
        position.forgetPassed(number);
    };
    if (!m_applier->apply(device, records.value_or(QJsonArray()), forget, result))
        return false;
    if (records) {
        LOG_INFO("SyncImporter::retrySkipped()",
                 QStringLiteral("segment %1 read after all").arg(logName(device, number)));
        ++result.segments;
    }
    return true;
}

// Once-only logging: returns true, and remembers the state, when the key is new or its state
// differs from the last one logged; the same state again stays quiet.
bool SyncImporter::isNews(const QString &key, const QByteArray &state)
{
    const auto found = m_logged.constFind(key);
    if (found != m_logged.cend() && *found == state)
        return false;
    m_logged.insert(key, state);
    return true;
}

// Folds another result's row changes into this one. Counts per key are added; partial errors are
// inserted, so a later error with the same key replaces the earlier one.
void SyncImporter::Result::takeChanges(const Result &applied)
{
    for (auto it = applied.changedRows.cbegin(); it != applied.changedRows.cend(); ++it)
        changedRows[it.key()] += it.value();
    for (auto it = applied.deletedRows.cbegin(); it != applied.deletedRows.cend(); ++it)
        deletedRows[it.key()] += it.value();
    for (auto it = applied.partialErrors.cbegin(); it != applied.partialErrors.cend(); ++it)
        partialErrors.insert(it.key(), it.value());
}
