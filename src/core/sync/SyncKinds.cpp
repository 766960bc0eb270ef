/*
 * Files items from other devices under a content-kind category when their links name no such
 * category this history has, and takes that local filing out once the item gets a content-kind
 * link of its own. settle() gathers candidate rows through read(), maps each kind to one category
 * id with kindCategories(), and guesses a kind from the item's data, pasteboard types and text
 * with kindOf(). setLink() and setFiledHere() are always called as a pair, so the link table and
 * the SyncKind row of an item change together. Every query runs on the journal's connection,
 * inside the caller's transaction.
 */
#include "core/sync/SyncKinds.h"

#include "core/PBDefaultCategory.h"
#include "core/PBFileItemProvider.h"
#include "core/StringExtensions.h"
#include "core/store/PBItemRecord.h"
#include "core/store/SqlIdentifier.h"
#include "platform/Log.h"
#include "platform/UniformType.h"

#include <QMap>
#include <QStringList>

namespace {
// Item row numbers go into a literal IN list at most this many per query, so the SQL text stays
// bounded however many items are passed.
constexpr int kRowsPerQuery = 500;

// Each content kind's raw value is single-quoted and the values are joined with commas, ready to
// sit inside an SQL IN (...) clause.
QString contentKinds()
{
    QStringList kinds;
    for (const PBDefaultCategory kind : PBDefaultCategories::allCases())
        if (isContentKind(kind))
            kinds << QLatin1Char('\'') + rawValue(kind) + QLatin1Char('\'');
    return kinds.join(QLatin1Char(','));
}

// Each item with the number of its links to a kind's category and the category it was filed
// under here, if any.
struct Filed {
    // The item's own row key ("pk"), used for links and for reporting changed rows.
    qint64 row = 0;
    // The item's global id ("uuid"), which is the key of its SyncKind row.
    QString id;
    // Count of this item's links to categories whose type is a content kind; a link made here is
    // counted too.
    int kinds = 0;
    // Category id from the item's SyncKind row; empty when the item was never filed here.
    QString filedHere;
};

// The outer WHERE drops items that already sit under a kind by their own links and were not filed
// here. `where` is pasted into the inner query as raw SQL and refers to the item table as alias i.
QList<Filed> read(SyncJournal &journal, const QString &where)
{
    const RelationshipDescription &link = PBItemRecord::categoriesLink();
    const QString sql =
        QStringLiteral(
            "SELECT * FROM (SELECT i.\"pk\", i.\"uuid\", (SELECT count(*) FROM %1 l JOIN "
            "\"PBCategoryRecord\" c ON c.\"pk\" = l.%3 WHERE l.%2 = i.\"pk\" AND c.\"type\" IN (%4)) AS kinds, "
            "k.\"category\" AS filed FROM \"PBItemRecord\" i LEFT JOIN \"SyncKind\" k ON k.\"gid\" = "
            "i.\"uuid\" WHERE %5) WHERE kinds = 0 OR filed IS NOT NULL")
            .arg(quoted(link.linkTable), quoted(link.ownColumn), quoted(link.targetColumn), contentKinds(), where);
    // A one-off statement rather than a cached one, since the IN list makes the SQL text different
    // on nearly every call.
    SQLite::Statement query(journal.database(), sql.toStdString());
    QList<Filed> rows;
    while (query.executeStep())
        rows.append({query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()),
                     query.getColumn(2).getInt(), QString::fromStdString(query.getColumn(3).getString())});
    return rows;
}

// The kind an item's content tells, as the capture would have filed it.
PBDefaultCategory kindOf(SyncJournal &journal, qint64 row)
{
    // Checks run in a fixed order and the first match wins: a local file in the data, then any
    // image pasteboard type, then email, then URL, then plain text. For example, an item whose
    // text is a URL but which has an image pasteboard is filed as image.
    SQLite::Statement item(journal.database(), "SELECT \"text\", \"data\" FROM \"PBItemRecord\" WHERE \"pk\" = ?");
    item.bind(1, int64_t(row));
    // An item row that is not found is treated as other.
    if (!item.executeStep())
        return PBDefaultCategory::other;
    // Text is read as raw bytes and decoded as UTF-8, so a null text column gives empty text.
    const QString text =
        QString::fromUtf8(static_cast<const char *>(item.getColumn(0).getBlob()), item.getColumn(0).getBytes());
    if (!item.getColumn(1).isNull()) {
        const QByteArray data(static_cast<const char *>(item.getColumn(1).getBlob()), item.getColumn(1).getBytes());
        if (const std::optional<PBFileItemProvider> file = PBFileItemProvider::restore(data);
            file && file->url().isLocalFile())
            return PBDefaultCategory::file;
    }
    // Any one image-conforming pasteboard type is enough to make the item an image.
    SQLite::Statement types(journal.database(), "SELECT \"type\" FROM \"PBPasteboardDataRecord\" WHERE \"item\" = ?");
    types.bind(1, int64_t(row));
    while (types.executeStep())
        if (UniformType::conformsTo(QString::fromStdString(types.getColumn(0).getString()), UniformType::image))
            return PBDefaultCategory::image;
    if (isEmail(text))
        return PBDefaultCategory::email;
    if (isURL(text))
        return PBDefaultCategory::link;
    // Empty text with no file or image falls through to other.
    return text.isEmpty() ? PBDefaultCategory::other : PBDefaultCategory::text;
}

// The category of each kind this history has: its built-in one, or another of that kind.
QMap<PBDefaultCategory, QString> kindCategories(SyncJournal &journal)
{
    // Rows are read in row-key order and categories without an id are skipped. The first category
    // of each content kind is kept, unless a later one carries that kind's built-in id, which
    // replaces it. For example, a custom category at pk 3 and the built-in one at pk 7, both of
    // kind link, give link → the built-in id.
    QMap<PBDefaultCategory, QString> categories;
    SQLite::Statement query(journal.database(), "SELECT \"type\", \"id\" FROM \"PBCategoryRecord\" WHERE \"id\" IS "
                                                "NOT NULL ORDER BY \"pk\"");
    while (query.executeStep()) {
        const std::optional<PBDefaultCategory> kind =
            categoryKind(QString::fromStdString(query.getColumn(0).getString()));
        const QString id = QString::fromStdString(query.getColumn(1).getString());
        if (kind && isContentKind(*kind) && (!categories.contains(*kind) || id == categoryId(*kind)))
            categories.insert(*kind, id);
    }
    return categories;
}

// The category is named by its global id. Linking inserts one row per category with that id, and
// INSERT OR IGNORE leaves an existing link unchanged. Unlinking removes only this item's links to
// those categories. An unknown id changes nothing either way.
void setLink(SyncJournal &journal, qint64 item, const QString &categoryId, bool linked)
{
    const RelationshipDescription &link = PBItemRecord::categoriesLink();
    const QString sql =
        linked ? QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) SELECT ?, \"pk\" FROM \"PBCategoryRecord\" WHERE "
                                "\"id\" = ?")
               : QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 IN (SELECT \"pk\" FROM \"PBCategoryRecord\" WHERE "
                                "\"id\" = ?)");
    SQLite::Statement &statement =
        journal.statement(sql.arg(quoted(link.linkTable), quoted(link.ownColumn), quoted(link.targetColumn)));
    statement.bind(1, int64_t(item));
    statement.bind(2, categoryId.toStdString());
    statement.exec();
    // Reset after each run so the cached statement can be bound again on the next call.
    statement.reset();
}

// An empty categoryId deletes the item's SyncKind row; any other value writes it.
void setFiledHere(SyncJournal &journal, const QString &id, const QString &categoryId)
{
    SQLite::Statement &statement = journal.statement(
        categoryId.isEmpty()
            ? QStringLiteral("DELETE FROM \"SyncKind\" WHERE \"gid\" = ?")
            : QStringLiteral("INSERT OR REPLACE INTO \"SyncKind\" (\"gid\", \"category\") VALUES (?, ?)"));
    statement.bind(1, id.toStdString());
    if (!categoryId.isEmpty())
        statement.bind(2, categoryId.toStdString());
    statement.exec();
    statement.reset();
}
} // namespace

namespace SyncKinds {

// With `everything`, the condition "1" matches every item row and `items` is ignored.
Settled settle(SyncJournal &journal, const QList<qint64> &items, bool everything)
{
    QList<Filed> rows;
    if (everything) {
        rows = read(journal, QStringLiteral("1"));
    } else {
        // For example, 1200 rows are read in three queries of 500, 500 and 200.
        for (qsizetype from = 0; from < items.size(); from += kRowsPerQuery) {
            QStringList numbers;
            for (qsizetype i = from; i < std::min(items.size(), from + kRowsPerQuery); ++i)
                numbers << QString::number(items[i]);
            rows += read(journal, QStringLiteral("i.\"pk\" IN (%1)").arg(numbers.join(QLatin1Char(','))));
        }
    }
    Settled settled;
    QList<qint64> &changed = settled.changed;
    int filed = 0, released = 0;
    // Categories are read only when there is at least one row to settle.
    const QMap<PBDefaultCategory, QString> categories =
        rows.isEmpty() ? QMap<PBDefaultCategory, QString>() : kindCategories(journal);
    for (const Filed &item : std::as_const(rows)) {
        // Because kinds counts the link made here, more than one means at least one link of the
        // item's own now exists. Link and record go together.
        if (!item.filedHere.isEmpty() && item.kinds > 1) {
            // A kind of its own arrived: the one given here goes.
            setLink(journal, item.row, item.filedHere, false);
            setFiledHere(journal, item.id, QString());
            changed << item.row;
            ++released;
        } else if (item.kinds == 0) {
            const QString id = categories.isEmpty() ? QString() : categories.value(kindOf(journal, item.row));
            // No category for the item's kind: it stays under no kind and is reported in unfiled
            // for a later try.
            if (id.isEmpty()) {
                settled.unfiled << item.row;
                continue;
            }
            setLink(journal, item.row, id, true);
            setFiledHere(journal, item.id, id);
            changed << item.row;
            ++filed;
        }
    }
    const int unfiled = int(settled.unfiled.size());
    // Only logged when a link actually changed; unfiled items alone produce no message.
    if (filed + released > 0)
        LOG_INFO("SyncKinds::settle()",
                 QStringLiteral("items from other devices under no kind this history has: %1 filed by their "
                                "content, %2 with no category of their kind; %3 have their own kind now")
                     .arg(filed)
                     .arg(unfiled)
                     .arg(released));
    return settled;
}
} // namespace SyncKinds
