/*
 * Loads a managed object's stored data on demand through the context's store. It can read the
 * column values of one row, or of several records in a single query through prefetchValues, or a
 * single lazy attribute either whole or as a bounded head, or the members of a relationship, or
 * the owner's row id. loadValues and prefetchValues leave every attribute whose bit is set in
 * m_dirty as it is, so unsaved changes survive a load. Read failures are logged and counted in the
 * object's m_readFailures, and the bool results report only whether the read threw. The heads of
 * large text and blob values are read through SQLite's incremental blob API before falling back to
 * a query.
 */
#include "core/store/RecordLoader.h"

#include "core/store/ManagedObjectContext.h"
#include "core/store/ReadCancellation.h"
#include "core/store/StoreFailure.h"
#include "core/store/StoreStatements.h"
#include "platform/Log.h"

#include <sqlite3.h>

#include <algorithm>

using namespace StoreStatements;

namespace {
// Mask of one attribute in the 64-bit m_dirty set. The index must lie in 0..63, since shifting by
// 64 or more is undefined.
quint64 bit(int index) { return quint64(1) << index; }

// Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "aé" in three bytes gives 2. Malformed input is counted the same way, without checks.
qint64 codePoints(const char *bytes, qint64 size)
{
    qint64 count = 0;
    for (qint64 i = 0; i < size; ++i)
        count += (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80;
    return count;
}

// The first `count` code points of UTF-8 bytes, as bytes: never more than there are, never half a
// code point.
qint64 headBytes(const char *bytes, qint64 size, qint64 count)
{
    // Returns the offset of the lead byte that starts code point number count, counting from 0, so
    // the bytes before it hold exactly count code points. For "aéb" and count 2 the lead bytes sit
    // at 0, 1 and 3, and 3 comes back.
    qint64 seen = 0;
    for (qint64 i = 0; i < size; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80 && seen++ == count)
            return i;
    }
    return size;
}

// What "CASE WHEN length(x) <= wholeLimit THEN x ELSE substr(x, 1, headLength) END, length(x)"
// gives, reading only the head of a large value (SQLite would read, and for a text count, all of
// it). None when the value is not a text or blob, so the query answers instead.
std::optional<std::pair<StoreValue, qint64>> readHead(PersistentStore &store, const EntityDescription &entity,
                                                      int index, qint64 rowId, qint64 headLength, qint64 wholeLimit)
{
    // Only String and Binary attributes are read this way. Any other type returns none, so the
    // caller's query handles it.
    const AttributeDescription &attribute = entity.attribute(index);
    const bool text = attribute.type == AttributeType::String;
    if (!text && attribute.type != AttributeType::Binary)
        return std::nullopt;
    sqlite3_blob *blob = nullptr;
    const QByteArray table = entity.name.toUtf8();
    const QByteArray column = attribute.column.toUtf8();
    // Opens the row's column read-only (flag 0) in the main database, with the table and column
    // named by the entity description.
    if (sqlite3_blob_open(store.database().getHandle(), "main", table.constData(), column.constData(), rowId, 0, &blob)
        != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return std::nullopt; // NULL, a number, or no such row
    }
    const qint64 size = sqlite3_blob_bytes(blob);
    // A text of more than four bytes a code point beyond the limit is longer than the limit.
    const qint64 wanted = text ? std::min(size, 4 * std::max(wholeLimit, headLength) + 4)
                               : std::min(size, size <= wholeLimit ? size : headLength);
    // Worked example: a text with wholeLimit 100 and headLength 50 stored in 1000 bytes gives
    // wanted = min(1000, 404) = 404 bytes. Those bytes hold at least 101 code points, enough to
    // see the limit is passed and to cut 50. A 300-byte text is read whole and counted. An 80-byte
    // blob under a limit of 100 is read whole, while a larger one gives its first headLength
    // bytes. The max with 0 keeps the array size from going negative.
    QByteArray bytes(qsizetype(std::max<qint64>(wanted, 0)), Qt::Uninitialized);
    // An empty value is not read at all, since there is nothing to copy.
    const int read = bytes.isEmpty() ? SQLITE_OK : sqlite3_blob_read(blob, bytes.data(), int(bytes.size()), 0);
    sqlite3_blob_close(blob);
    if (read != SQLITE_OK)
        return std::nullopt;
    if (!text)
        return std::pair{StoreValue(bytes), size};
    // Past the part read the text holds more than `wholeLimit` code points; that is all the
    // length tells then.
    const qint64 length = wanted == size ? codePoints(bytes.constData(), size) : size;
    // A text within the limit comes back whole. A longer one is cut at a code point boundary to
    // headLength code points.
    if (length > wholeLimit)
        bytes.truncate(qsizetype(headBytes(bytes.constData(), bytes.size(), headLength)));
    QString value = QString::fromUtf8(bytes);
    // A null QString, as from no bytes, is replaced by an empty non-null one, so the result is a
    // text value.
    if (value.isNull())
        value = QString(QLatin1String(""));
    return std::pair{StoreValue(std::move(value)), length};
}
} // namespace

RecordLoader::RecordLoader(ManagedObjectContext &context) : m_context(context) {}

void RecordLoader::prefetchValues(const EntityDescription &entity, const QList<ManagedObjectPtr> &objects)
{
    // Objects are keyed by row id, so an object listed twice is loaded once. Objects already
    // loaded, or without a stored row (row id 0 or less), are left out.
    QHash<qint64, ManagedObject *> pending;
    for (const ManagedObjectPtr &object : objects) {
        if (!object->m_valuesLoaded && object->m_rowId > 0)
            pending.insert(object->m_rowId, object.get());
    }
    // With no record or one record pending, nothing is batched. Each record then loads on its own
    // through loadValues.
    if (pending.size() < 2)
        return;
    const EntitySql &sql = sqlFor(entity);
    try {
        SQLite::Statement &statement = m_context.m_store->statement(sql.selectRowsValues);
        // All pending row ids go into one JSON list, bound as the statement's only parameter.
        statement.bind(1, jsonRows(pending.keys()).toStdString());
        while (statement.executeStep()) {
            // Column 0 carries the row id and the value columns follow from 1, which is why column
            // + 1 is read below. Rows for unknown or already loaded objects are skipped.
            ManagedObject *object = pending.value(statement.getColumn(0).getInt64());
            if (!object || object->m_valuesLoaded)
                continue;
            // m_values is sized to every attribute of the entity, so the indexes from valueIndexes
            // address it directly.
            object->m_values.resize(entity.attributes.size());
            for (int column = 0; column < sql.valueIndexes.size(); ++column) {
                const int index = sql.valueIndexes[column];
                if (!(object->m_dirty & bit(index)))
                    object->m_values[size_t(index)] =
                        StoreValues::coerce(entity.attribute(index).type, readValue(statement.getColumn(column + 1)));
            }
            // Only objects whose row came back are marked loaded. A record without a row stays
            // unloaded, and loadValues gives it its defaults later.
            object->m_valuesLoaded = true;
        }
        statement.reset();
    } catch (const std::exception &error) {
        // The records load their values one by one when read, and report a failure then; a read
        // no longer wanted reads none of them.
        if (!ReadCancellation::isCancelled())
            LOG_WARNING("ManagedObjectContext::prefetchValues()",
                        QStringLiteral("Could not fetch. ") + storeFailureKind(error));
    }
}

bool RecordLoader::loadValues(ManagedObject &object)
{
    const EntityDescription &entity = object.entity();
    const EntitySql &sql = sqlFor(entity);
    // found stays false both for a missing row and for a failed read, and both lead to the
    // defaults below.
    bool found = false;
    bool failed = false;
    try {
        SQLite::Statement &statement = m_context.m_store->statement(sql.selectValues);
        statement.bind(1, int64_t(object.m_rowId));
        if (statement.executeStep()) {
            found = true;
            for (int column = 0; column < sql.valueIndexes.size(); ++column) {
                const int index = sql.valueIndexes[column];
                if (!(object.m_dirty & bit(index))) // set while an earlier load had failed
                    object.m_values[size_t(index)] =
                        StoreValues::coerce(entity.attribute(index).type, readValue(statement.getColumn(column)));
            }
        }
        statement.reset();
    } catch (const std::exception &error) {
        LOG_ERROR("ManagedObjectContext::loadValues()", QStringLiteral("Could not fetch. ") + storeFailureKind(error));
        failed = true;
        ++object.m_readFailures;
    }
    // Unless the row was read, every clean value column gets its attribute's default, so a missing
    // or unreadable record still holds well-formed values. Dirty ones keep their unsaved value.
    if (!found) {
        for (int index : sql.valueIndexes)
            if (!(object.m_dirty & bit(index)))
                object.m_values[size_t(index)] = entity.attribute(index).defaultValue;
    }
    // Returns false only when the read threw; a missing row counts as success.
    return !failed;
}

bool RecordLoader::loadLazyValue(ManagedObject &object, int index)
{
    const EntityDescription &entity = object.entity();
    // Starts as the default, which stays when no row is found or the read throws.
    StoreValue value = entity.attribute(index).defaultValue;
    bool failed = false;
    try {
        // selectLazy is indexed by attribute index. Unlike loadValues, no dirty bit is checked
        // here, so the value read, or the default, replaces whatever m_values held.
        SQLite::Statement &statement = m_context.m_store->statement(sqlFor(entity).selectLazy[index]);
        statement.bind(1, int64_t(object.m_rowId));
        if (statement.executeStep())
            value = StoreValues::coerce(entity.attribute(index).type, readValue(statement.getColumn(0)));
        statement.reset();
    } catch (const std::exception &error) {
        LOG_ERROR("ManagedObjectContext::loadLazyValue()",
                  QStringLiteral("Could not fetch. ") + storeFailureKind(error));
        failed = true;
        ++object.m_readFailures;
    }
    object.m_values[size_t(index)] = std::move(value);
    return !failed;
}

std::pair<StoreValue, qint64> RecordLoader::loadLazyPrefix(ManagedObject &object, int index, qint64 headLength,
                                                           qint64 wholeLimit)
{
    const EntityDescription &entity = object.entity();
    // The blob path answers for String and Binary values that exist. NULL values, other types or a
    // failed open fall to the query, which binds headLength, wholeLimit and the row id in that
    // order.
    if (std::optional<std::pair<StoreValue, qint64>> head =
            readHead(*m_context.m_store, entity, index, object.m_rowId, headLength, wholeLimit))
        return std::move(*head);
    StoreValue value = entity.attribute(index).defaultValue;
    // With no row found, or a query that throws, the default value comes back with length 0. A
    // failure shows only in m_readFailures.
    qint64 length = 0;
    try {
        SQLite::Statement &statement = m_context.m_store->statement(sqlFor(entity).selectLazyPrefix[index]);
        statement.bind(1, int64_t(headLength));
        statement.bind(2, int64_t(wholeLimit));
        statement.bind(3, int64_t(object.m_rowId));
        if (statement.executeStep()) {
            value = StoreValues::coerce(entity.attribute(index).type, readValue(statement.getColumn(0)));
            length = statement.getColumn(1).getInt64();
        }
        statement.reset();
    } catch (const std::exception &error) {
        LOG_ERROR("ManagedObjectContext::loadLazyPrefix()",
                  QStringLiteral("Could not fetch. ") + storeFailureKind(error));
        ++object.m_readFailures;
    }
    return {std::move(value), length};
}

bool RecordLoader::loadRelationship(ManagedObject &object, int index)
{
    const RelationshipDescription &relationship = object.entity().relationships[size_t(index)];
    const EntityDescription &target = relationship.target();
    QString sql;
    // Many-to-many members come from the link table's target column, for rows whose own column
    // holds this object's row id. Other kinds read the target rows whose owner column points here,
    // in pk order.
    if (relationship.kind == RelationshipDescription::Kind::ManyToMany) {
        sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(quoted(relationship.targetColumn), quoted(relationship.linkTable), quoted(relationship.ownColumn));
    } else {
        sql = QStringLiteral("SELECT \"pk\" FROM %1 WHERE %2 = ? ORDER BY \"pk\"")
                  .arg(quoted(target.name), quoted(target.ownerColumn));
    }
    QList<qint64> rows;
    try {
        SQLite::Statement &statement = m_context.m_store->statement(sql);
        statement.bind(1, int64_t(object.m_rowId));
        while (statement.executeStep())
            rows.append(statement.getColumn(0).getInt64());
        statement.reset();
    } catch (const std::exception &error) {
        LOG_ERROR("ManagedObjectContext::loadRelationship()",
                  QStringLiteral("Could not fetch. ") + storeFailureKind(error));
        ++object.m_readFailures;
        // On failure the relationship's state is left untouched.
        return false;
    }
    // The rows found are merged into the existing member list rather than replacing it. Members
    // already there are kept and never added twice.
    auto &state = object.links().relationships[size_t(index)];
    for (qint64 row : rows) {
        ManagedObjectPtr member = m_context.objectForRow(target, row);
        // Objects not in the Registered state are left out of the list.
        if (member->m_state != ManagedObject::Registered)
            continue;
        if (relationship.kind == RelationshipDescription::Kind::OwnedMany) {
            // Each owned member records this object as its owner, with ownerLoaded set, unless it
            // already knows a different owner row.
            ManagedObject::Links &links = member->links();
            if (links.ownerLoaded && links.ownerRowId != object.m_rowId)
                continue; // moved to another owner, not saved yet
            links.owner = object.shared_from_this();
            links.ownerRowId = object.m_rowId;
            links.ownerLoaded = true;
        }
        if (!state.objects.contains(member))
            state.objects.append(member);
    }
    return true;
}

bool RecordLoader::loadOwner(ManagedObject &object)
{
    ManagedObject::Links &links = object.links();
    try {
        SQLite::Statement &statement = m_context.m_store->statement(sqlFor(object.entity()).selectOwner);
        statement.bind(1, int64_t(object.m_rowId));
        // ownerRowId changes only for a found row with a non-null owner column; otherwise it keeps
        // its value. ownerLoaded is not touched here.
        if (statement.executeStep() && !statement.getColumn(0).isNull())
            links.ownerRowId = statement.getColumn(0).getInt64();
        statement.reset();
    } catch (const std::exception &error) {
        LOG_ERROR("ManagedObjectContext::loadOwner()", QStringLiteral("Could not fetch. ") + storeFailureKind(error));
        ++object.m_readFailures;
        return false;
    }
    return true;
}

// --- fetch --------------------------------------------------------------------------------
