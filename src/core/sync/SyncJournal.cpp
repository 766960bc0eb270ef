/*
 * Keeps the store's sync bookkeeping in SQLite tables next to the records: a change log
 * (SyncChange) that triggers fill as items, categories, their links and item pasteboard data
 * change, per-record attribute stamps (SyncClock), and key-value settings (SyncMeta) such as the
 * device id, logging switch and per-device cursors. The triggers fire only while SyncMeta's
 * logging value is '1', so setLogging pauses logging without dropping them, while install and
 * uninstall create or remove them together with the log. Prepared statements come from the store
 * and are reset after each use so they can be run again. open() must run first: it makes the
 * tables and converts an older SyncClock before anything reads them.
 */
#include "core/sync/SyncJournal.h"

#include "core/store/PBCategoryRecord.h"
#include "core/store/PBItemRecord.h"
#include "core/store/SqlIdentifier.h"
#include "core/store/StoreFailure.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace {
// Builds an entity's sync description with the id column left out; attributes, types and defaults
// are parallel lists, and an attribute's index is also its bit in the update mask that triggersFor
// builds.
SyncEntity describe(const QString &kind, const EntityDescription &entity, const QString &idColumn, bool pasteboards)
{
    SyncEntity sync{kind, entity.name, idColumn, {}, {}, {}, pasteboards};
    for (const AttributeDescription &attribute : entity.attributes) {
        if (attribute.column == idColumn)
            continue;
        sync.attributes.append(attribute.column);
        sync.types.append(int(attribute.type));
        sync.defaults.append(attribute.defaultValue);
    }
    return sync;
}

// Only ASCII letters and digits, '_' and '-' pass (c.unicode() < 128 keeps other scripts' letters
// out), so such a name can go between JSON quotes with no escaping; an empty name fails.
bool isPlainName(const QString &text)
{
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    return !text.isEmpty();
}

// Stamps as compact JSON. Nearly every entry is [time, device] with plain names: written
// directly, several times quicker than through QJsonDocument; anything else takes that road.
QByteArray encodeStamps(const QJsonObject &stamps)
{
    // Reserves about 64 bytes per entry, roughly one stamp written out, so appending seldom
    // reallocates.
    QByteArray json;
    json.reserve(stamps.size() * 64);
    json += '{';
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it) {
        const QJsonValue value = it.value();
        const QJsonArray entry = value.toArray();
        const double time = entry.size() == 2 ? entry.at(0).toDouble(-1) : -1;
        const QString device = entry.size() == 2 ? entry.at(1).toString() : QString();
        // 9.0e15 is below 2^53, so every whole time accepted is held exactly by a double and
        // prints as a plain integer; for example ["title", [1234, "dev-1"]] is written as
        // "title":[1234,"dev-1"].
        if (!value.isArray() || time < 0 || time > 9.0e15 || time != std::floor(time) || !isPlainName(device)
            || !isPlainName(it.key()))
            return QJsonDocument(stamps).toJson(QJsonDocument::Compact);
        if (json.size() > 1)
            json += ',';
        json +=
            '"' + it.key().toLatin1() + "\":[" + QByteArray::number(qint64(time)) + ",\"" + device.toLatin1() + "\"]";
    }
    json += '}';
    return json;
}

// The same for stamps all of the form [time, device] (a record's first stamps): written directly,
// or empty when one is not of the plain form.
QByteArray encodePlainStamps(const QMap<QString, SyncStamp> &stamps)
{
    QByteArray json;
    json.reserve(stamps.size() * 64);
    json += '{';
    // Points at the last device checked: stamps of one record usually share a device, so each run
    // of equal devices is checked once, not once per attribute.
    const QString *checked = nullptr;
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it) {
        const SyncStamp &stamp = it.value();
        // Any stamp that cannot be written directly makes the whole result empty, which setStamps
        // reads as "take the merging road"; an empty map still yields "{}", which is not empty.
        if (stamp.time < 0 || double(stamp.time) > 9.0e15 || !isPlainName(it.key()))
            return {};
        if (!checked || stamp.device != *checked) {
            if (!isPlainName(stamp.device))
                return {};
            checked = &stamp.device;
        }
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += it.key().toLatin1();
        json += "\":[";
        json += QByteArray::number(stamp.time);
        json += ",\"";
        json += stamp.device.toLatin1();
        json += "\"]";
    }
    json += '}';
    return json;
}

// Julian day 2440587.5 is the Unix epoch, so the difference in days times 86400000 is the current
// time in milliseconds since the epoch, the same unit as the stamps.
const char *const kNow = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
// Every trigger checks this switch when it fires, so a change made while logging is '0' leaves no
// row.
const char *const kLogging = "(SELECT \"value\" FROM \"SyncMeta\" WHERE \"key\" = 'logging') = '1'";

// Triggers that log each change of an entity: inserts and deletes by id, updates with a mask of
// the attributes that changed.
QStringList triggersFor(const SyncEntity &entity)
{
    const QString table = quoted(entity.table);
    const QString id = quoted(entity.idColumn);
    QStringList maskTerms;
    // Bit i is set when attribute i changed; IS NOT treats NULL as a value, so a change to or from
    // NULL counts. With attributes [title, note], a new title gives mask 1, a new note 2, both 3.
    for (int i = 0; i < entity.attributes.size(); ++i)
        maskTerms << QStringLiteral("((NEW.%1 IS NOT OLD.%1) << %2)").arg(quoted(entity.attributes[i])).arg(i);
    const QString mask = maskTerms.join(QStringLiteral(" | "));
    const QString prefix = QStringLiteral("Sync_") + entity.kind;
    QStringList sql;
    // An insert logs op 0 with mask -1 (every bit), as every attribute is new; a row without an id
    // is not logged.
    sql << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS \"%1_insert\" AFTER INSERT ON %2 WHEN NEW.%3 IS NOT NULL AND %4 "
               "BEGIN INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) VALUES ('%5', NEW.%3, -1, 0, %6); END")
               .arg(prefix, table, id, QLatin1String(kLogging), entity.kind, QLatin1String(kNow));
    // An update logs op 1 with the mask of the changed attributes, and nothing at all when the
    // mask is 0, so writing back the same values leaves no row.
    sql << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS \"%1_update\" AFTER UPDATE ON %2 WHEN NEW.%3 IS NOT NULL AND (%4) != 0 "
               "AND %5 "
               "BEGIN INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) VALUES ('%6', NEW.%3, %4, 1, %7); END")
               .arg(prefix, table, id, mask, QLatin1String(kLogging), entity.kind, QLatin1String(kNow));
    // A delete logs op 2 with mask 0, under the id the row had.
    sql << QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS \"%1_delete\" AFTER DELETE ON %2 WHEN OLD.%3 IS NOT NULL AND %4 "
               "BEGIN INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) VALUES ('%5', OLD.%3, 0, 2, %6); END")
               .arg(prefix, table, id, QLatin1String(kLogging), entity.kind, QLatin1String(kNow));
    return sql;
}

QStringList linkAndPasteboardTriggers()
{
    // A change of an item's pasteboard data is logged as an update of the item with only this bit
    // set, so it travels as one more attribute of the item.
    const int bit = SyncEntity::item().pasteboardsBit();
    const QString itemId = QStringLiteral("(SELECT \"uuid\" FROM \"PBItemRecord\" WHERE \"pk\" = %1.\"item\")");
    const QString categoryId =
        QStringLiteral("(SELECT \"id\" FROM \"PBCategoryRecord\" WHERE \"pk\" = %1.\"category\")");
    QStringList sql;
    // The same pair of triggers is made for inserts (NEW row, op 3) and deletes (OLD row, op 4).
    for (const auto &[event, row, op] : {std::tuple{"INSERT", "NEW", 3}, std::tuple{"DELETE", "OLD", 4}}) {
        const QString r = QLatin1String(row);
        // A link is logged under "itemUuid|categoryId", found from the link row's keys; a WHEN
        // clause skips it when either side has no id or cannot be found. The first arg() call
        // fills %1 to %4, the next %5, the last %6 and %7.
        sql << QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"Sync_link_%1\" AFTER %1 ON %7 "
                              "WHEN %2 IS NOT NULL AND %3 IS NOT NULL AND %4 "
                              "BEGIN INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) VALUES ('link', %2 || '|' "
                              "|| %3, 0, %5, %6); END")
                   .arg(QLatin1String(event), itemId.arg(r), categoryId.arg(r), QLatin1String(kLogging))
                   .arg(op)
                   .arg(QLatin1String(kNow), quoted(PBItemRecord::categoriesLink().linkTable));
        sql << QStringLiteral(
                   "CREATE TRIGGER IF NOT EXISTS \"Sync_pasteboard_%1\" AFTER %1 ON \"PBPasteboardDataRecord\" "
                   "WHEN %2 IS NOT NULL AND %3 "
                   "BEGIN INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) VALUES ('item', %2, %4, 1, %5); END")
                   .arg(QLatin1String(event), itemId.arg(r), QLatin1String(kLogging))
                   .arg(qint64(1) << bit)
                   .arg(QLatin1String(kNow));
    }
    return sql;
}
} // namespace

const SyncEntity &SyncEntity::item()
{
    // Built once, on first use, and shared by every caller from then on.
    static const SyncEntity entity =
        describe(QStringLiteral("item"), PBItemRecord::entityDescription(), QStringLiteral("uuid"), true);
    return entity;
}

const SyncEntity &SyncEntity::category()
{
    static const SyncEntity entity =
        describe(QStringLiteral("category"), PBCategoryRecord::entityDescription(), QStringLiteral("id"), false);
    return entity;
}

const SyncEntity *SyncEntity::byKind(const QString &kind)
{
    if (kind == item().kind)
        return &item();
    if (kind == category().kind)
        return &category();
    // Unknown kinds give nullptr, which callers must check.
    return nullptr;
}

std::unique_ptr<SyncJournal> SyncJournal::open(const QString &storePath, QString *error)
{
    try {
        // Any exception from opening or from the statements below is turned into a failure kind in
        // *error and gives nullptr, so a half-set-up journal is never returned.
        auto journal = std::unique_ptr<SyncJournal>(new SyncJournal(PersistentStore::openExisting(storePath)));
        // Records arrive in no order of their ids: with SQLite's small default cache, every write
        // to the id indexes of a large history would go to the disk.
        journal->database().exec("PRAGMA cache_size = -32768");
        // An import rewrites the same index pages in commit after commit: they are copied into
        // the store when the log reaches this size or the import ends (checkpoint()), rather
        // than after every few commits.
        journal->database().exec("PRAGMA wal_autocheckpoint = 16384");
        // Each record's statements fire triggers inside a transaction, so SQLite keeps what they
        // change to undo them alone: in memory, not in a temporary file (SQLite's default past
        // 64 KiB), which wrote about as much again as the log and took a quarter of an import's
        // processor time. Statements here touch a few records each; none sorts a large result.
        journal->database().exec("PRAGMA temp_store = MEMORY");
        journal->database().exec(
            "CREATE TABLE IF NOT EXISTS \"SyncMeta\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT) WITHOUT ROWID;"
            "CREATE TABLE IF NOT EXISTS \"SyncChange\" (\"seq\" INTEGER PRIMARY KEY AUTOINCREMENT, \"entity\" TEXT NOT "
            "NULL,"
            " \"gid\" TEXT NOT NULL, \"mask\" INTEGER NOT NULL, \"op\" INTEGER NOT NULL, \"at\" INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS \"SyncChange_id\" ON \"SyncChange\" (\"entity\", \"gid\");"
            // Rows in arrival order, found through a small index: records arrive in no order of
            // their ids, and a table ordered by id would be written all over on every import.
            "CREATE TABLE IF NOT EXISTS \"SyncClock\" (\"kind\" TEXT NOT NULL, \"gid\" TEXT NOT NULL, \"stamps\" TEXT "
            "NOT NULL);"
            "CREATE TABLE IF NOT EXISTS \"SyncBlob\" (\"hash\" TEXT PRIMARY KEY, \"lastUse\" INTEGER NOT NULL) WITHOUT "
            "ROWID;"
            "CREATE TABLE IF NOT EXISTS \"SyncWaiting\" (\"seq\" INTEGER PRIMARY KEY AUTOINCREMENT, \"device\" TEXT "
            "NOT NULL,"
            " \"record\" TEXT NOT NULL);"
            // Items filed under a kind here, by their content (see SyncKinds).
            "CREATE TABLE IF NOT EXISTS \"SyncKind\" (\"gid\" TEXT PRIMARY KEY, \"category\" TEXT NOT NULL) "
            "WITHOUT ROWID;");
        // Runs after the CREATE TABLE above, which leaves an older SyncClock as it is.
        journal->upgradeClock();
        return journal;
    } catch (const std::exception &failure) {
        if (error)
            *error = storeFailureKind(failure);
        return nullptr;
    }
}

SyncJournal::SyncJournal(std::shared_ptr<PersistentStore> store) : m_store(std::move(store)) {}

void SyncJournal::upgradeClock()
{
    // IMMEDIATE takes the write lock before reading the schema, so no other connection can change
    // SyncClock between the check and the copy.
    SQLite::Transaction transaction(database(), SQLite::TransactionBehavior::IMMEDIATE);
    const std::string sql =
        database().execAndGet("SELECT \"sql\" FROM sqlite_master WHERE \"name\" = 'SyncClock'").getString();
    if (QString::fromStdString(sql).contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)) {
        // A clock kept in id order by an earlier version: the same rows, in the new form.
        database().exec(
            "ALTER TABLE \"SyncClock\" RENAME TO \"SyncClockByIdOrder\";"
            "CREATE TABLE \"SyncClock\" (\"kind\" TEXT NOT NULL, \"gid\" TEXT NOT NULL, \"stamps\" TEXT NOT NULL);"
            "INSERT INTO \"SyncClock\" (\"kind\", \"gid\", \"stamps\") SELECT \"kind\", \"gid\", \"stamps\" FROM "
            "\"SyncClockByIdOrder\";"
            "DROP TABLE \"SyncClockByIdOrder\";");
    }
    // The unique index on (kind, gid) makes writeStamps' INSERT OR REPLACE replace a record's row
    // rather than add a second one.
    database().exec("CREATE UNIQUE INDEX IF NOT EXISTS \"SyncClock_id\" ON \"SyncClock\" (\"kind\", \"gid\")");
    transaction.commit();
}

bool SyncJournal::hasTriggers()
{
    // '_' is a LIKE wildcard, so it is escaped to match only names that begin with "Sync_";
    // triggers alone are not enough, logging must also be on.
    return database()
                   .execAndGet(
                       "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'Sync\\_%' ESCAPE '\\'")
                   .getInt()
               > 0
           && meta(QStringLiteral("logging")).value_or(QString()) == QLatin1String("1");
}

bool SyncJournal::install()
{
    // The check and the creation happen under one write lock, so two callers cannot both see
    // logging as off and both log every record.
    SQLite::Transaction transaction(database(), SQLite::TransactionBehavior::IMMEDIATE);
    const bool wasOn = hasTriggers();
    QStringList sql =
        triggersFor(SyncEntity::item()) + triggersFor(SyncEntity::category()) + linkAndPasteboardTriggers();
    for (const QString &statement : sql)
        database().exec(statement.toStdString());
    setMeta(QStringLiteral("logging"), QStringLiteral("1"));
    // Only a first install fills the log with every record; running install again only re-creates
    // missing triggers (IF NOT EXISTS) and keeps the log. Returns true just when logging was
    // turned on here.
    if (!wasOn)
        logEverything();
    transaction.commit();
    return !wasOn;
}

void SyncJournal::uninstall()
{
    SQLite::Transaction transaction(database(), SQLite::TransactionBehavior::IMMEDIATE);
    setMeta(QStringLiteral("logging"), QStringLiteral("0"));
    // Names are collected first and dropped afterwards, so sqlite_master is not changed while the
    // statement is still stepping over it.
    QStringList names;
    SQLite::Statement triggers(
        database(), "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'Sync\\_%' ESCAPE '\\'");
    while (triggers.executeStep())
        names << QString::fromStdString(triggers.getColumn(0).getString());
    for (const QString &name : std::as_const(names))
        database().exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name)).toStdString());
    // With logging off the old log would describe changes nothing consumes any more.
    database().exec("DELETE FROM \"SyncChange\"");
    transaction.commit();
}

void SyncJournal::logEverything()
{
    // Clears the log before logging every record as inserted, so each record appears once, not
    // next to its earlier changes.
    database().exec("DELETE FROM \"SyncChange\"");
    logRecords(kNow);
}

// Unlike logEverything this keeps the log as it is, and stamps categories with time 0 rather than
// the current time.
void SyncJournal::logEverythingAgain() { logRecords("0"); }

void SyncJournal::logRecords(const char *categoryTime)
{
    // Categories, then items, then links, each in primary-key order, so the seq values of the log
    // follow that order.
    database().exec(
        QStringLiteral("INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) SELECT 'category', \"id\", -1, 0, %1 "
                       "FROM \"PBCategoryRecord\" WHERE \"id\" IS NOT NULL ORDER BY \"pk\"")
            .arg(QLatin1String(categoryTime))
            .toStdString());
    // An item's time is its modification time, else its creation time, else 0.
    database().exec(
        QStringLiteral("INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) SELECT 'item', \"uuid\", -1, 0, "
                       "coalesce(\"modifiedAt\", \"createdAt\", 0) FROM \"PBItemRecord\" WHERE \"uuid\" IS NOT NULL "
                       "ORDER BY \"pk\"")
            .toStdString());
    // Links are logged as added (op 3), timed by their item's modification time or 0; links whose
    // item or category has no id are left out.
    database().exec(
        QStringLiteral("INSERT INTO \"SyncChange\" (entity, gid, mask, op, at) SELECT 'link', i.\"uuid\" || '|' || "
                       "c.\"id\", 0, 3, "
                       "coalesce(i.\"modifiedAt\", 0) FROM %1 l JOIN \"PBItemRecord\" i ON i.\"pk\" = l.\"item\" "
                       "JOIN \"PBCategoryRecord\" c ON c.\"pk\" = l.\"category\" WHERE i.\"uuid\" IS NOT NULL AND "
                       "c.\"id\" IS NOT NULL")
            .arg(quoted(PBItemRecord::categoriesLink().linkTable))
            .toStdString());
}

void SyncJournal::setLogging(bool on)
{
    setMeta(QStringLiteral("logging"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<QString> SyncJournal::meta(const QString &key)
{
    SQLite::Statement &statement =
        m_store->statement(QStringLiteral("SELECT \"value\" FROM \"SyncMeta\" WHERE \"key\" = ?"));
    statement.bind(1, key.toStdString());
    std::optional<QString> value;
    // No row means the key was never set, shown as nullopt rather than an empty string.
    if (statement.executeStep())
        value = QString::fromStdString(statement.getColumn(0).getString());
    // Reset so the cached statement can be bound again and does not keep its read open.
    statement.reset();
    return value;
}

void SyncJournal::setMeta(const QString &key, const QString &value)
{
    SQLite::Statement &statement =
        m_store->statement(QStringLiteral("INSERT OR REPLACE INTO \"SyncMeta\" (\"key\", \"value\") VALUES (?, ?)"));
    statement.bind(1, key.toStdString());
    statement.bind(2, value.toStdString());
    statement.exec();
    statement.reset();
}

QString SyncJournal::deviceId()
{
    if (!m_deviceId.isEmpty())
        return m_deviceId;
    // Per store, not per machine: two homes on one machine are two devices.
    std::optional<QString> stored = meta(QStringLiteral("device"));
    // A stored value that is not a valid UUID is replaced by a new one, as if none were stored.
    if (!stored || QUuid(*stored).isNull()) {
        stored = QUuid::createUuid().toString(QUuid::WithoutBraces);
        setMeta(QStringLiteral("device"), *stored);
    }
    m_deviceId = *stored;
    return m_deviceId;
}

void SyncJournal::setDeviceId(const QString &id)
{
    setMeta(QStringLiteral("device"), id);
    m_deviceId.clear(); // read again: the caller's transaction may still roll back
}

quint64 SyncJournal::cursor(const QString &device)
{
    // A device never read gives 0; toULongLong also gives 0 for text that is not a number.
    return meta(QStringLiteral("cursor:") + device).value_or(QStringLiteral("0")).toULongLong();
}

void SyncJournal::setCursor(const QString &device, quint64 number)
{
    setMeta(QStringLiteral("cursor:") + device, QString::number(number));
}

QJsonObject SyncJournal::stamps(const QString &kind, const QString &id)
{
    SQLite::Statement &statement =
        m_store->statement(QStringLiteral("SELECT \"stamps\" FROM \"SyncClock\" WHERE \"kind\" = ? AND \"gid\" = ?"));
    statement.bind(1, kind.toStdString());
    statement.bind(2, id.toStdString());
    QJsonObject stamps;
    if (statement.executeStep())
        stamps = QJsonDocument::fromJson(QByteArray::fromStdString(statement.getColumn(0).getString())).object();
    statement.reset();
    return stamps;
}

void SyncJournal::setStamps(const QString &kind, const QString &id, const QJsonObject &stamps)
{
    writeStamps(kind, id, encodeStamps(stamps));
}

void SyncJournal::setStamps(const QString &kind, const QString &id, const QJsonObject &stamps,
                            const QMap<QString, SyncStamp> &newer)
{
    // A record with no stamps yet takes the direct encoding of its new ones; if any of them is not
    // plain, or the record has stamps, the newer ones are merged in by key, replacing stamps of
    // the same attribute.
    if (stamps.isEmpty()) {
        const QByteArray plain = encodePlainStamps(newer);
        if (!plain.isEmpty()) {
            writeStamps(kind, id, plain);
            return;
        }
    }
    QJsonObject merged = stamps;
    for (auto it = newer.constBegin(); it != newer.constEnd(); ++it)
        merged.insert(it.key(), stampValue(it.value()));
    writeStamps(kind, id, encodeStamps(merged));
}

void SyncJournal::writeStamps(const QString &kind, const QString &id, const QByteArray &encoded)
{
    SQLite::Statement &statement = m_store->statement(
        QStringLiteral("INSERT OR REPLACE INTO \"SyncClock\" (\"kind\", \"gid\", \"stamps\") VALUES (?, ?, ?)"));
    statement.bind(1, kind.toStdString());
    statement.bind(2, id.toStdString());
    // encoded must outlive exec(): the statement reads the caller's bytes without copying them.
    statement.bindNoCopy(3, encoded.constData()); // text, alive until exec() returns
    statement.exec();
    statement.reset();
}

SyncStamp SyncJournal::stampOf(const QJsonObject &stamps, const QString &attribute)
{
    const QJsonArray entry = stamps.value(attribute).toArray();
    // An absent or short entry gives a default stamp.
    if (entry.size() < 2)
        return {};
    return {qint64(entry.at(0).toDouble()), entry.at(1).toString()};
}

// The time goes into JSON as a double, exact only up to 2^53 milliseconds.
QJsonArray SyncJournal::stampValue(const SyncStamp &stamp) { return QJsonArray{double(stamp.time), stamp.device}; }

std::optional<SyncJournal::Operation> SyncJournal::pendingOperation(const QString &kind, const QString &id)
{
    // The highest seq is the latest change logged for the record; nullopt when the log holds none
    // for it.
    SQLite::Statement &statement = m_store->statement(QStringLiteral(
        "SELECT \"op\" FROM \"SyncChange\" WHERE \"entity\" = ? AND \"gid\" = ? ORDER BY \"seq\" DESC LIMIT 1"));
    statement.bind(1, kind.toStdString());
    statement.bind(2, id.toStdString());
    std::optional<Operation> operation;
    if (statement.executeStep())
        operation = Operation(statement.getColumn(0).getInt());
    statement.reset();
    return operation;
}

qint64 SyncJournal::lastChange()
{
    // 0 when the log is empty.
    return database().execAndGet("SELECT coalesce(max(\"seq\"), 0) FROM \"SyncChange\"").getInt64();
}

void SyncJournal::forgetChangesAfter(qint64 change)
{
    // With a value from lastChange(), this drops every change logged since it was taken;
    // AUTOINCREMENT never reuses seq values, so later rows always have higher ones.
    SQLite::Statement &statement = m_store->statement(QStringLiteral("DELETE FROM \"SyncChange\" WHERE \"seq\" > ?"));
    statement.bind(1, int64_t(change));
    statement.exec();
    statement.reset();
}

// PASSIVE copies what it can without waiting for readers or writers.
void SyncJournal::checkpoint() { database().exec("PRAGMA wal_checkpoint(PASSIVE)"); }

// Asks SQLite to free what memory it can for this connection, such as cache pages not in use.
void SyncJournal::releaseMemory() { sqlite3_db_release_memory(database().getHandle()); }
