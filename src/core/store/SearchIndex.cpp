/*
 * Keeps a full-text index of the PBItemRecord items' text and application name beside the items
 * table, and turns keyword searches into SQL that uses it. The owning instance checks the index on
 * opening. On a store with a connection factory it builds the index on a background thread, in
 * IMMEDIATE transactions of kBuildRows rows, recording progress in the state table's indexedUpTo
 * until that holds kComplete. Without a factory it builds at once on the caller's connection.
 * Readers made by readerOf share the owner's failure flag and leave rebuilding to it. Items the
 * index keeps out sit in the _long table and are matched by the caller's scan condition, as are
 * candidates from inexact matches.
 */
#include "core/store/SearchIndex.h"

#include "core/store/SearchIndexQuery.h"
#include "core/store/SearchIndexSchema.h"
#include "core/store/SearchTokenizer.h"
#include "core/store/StoreFailure.h"
#include "core/store/StoreStatements.h"
#include "platform/Log.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QChar>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

namespace {
// Value of indexedUpTo once every item is indexed; buildStep writes the same number as a literal.
constexpr qint64 kComplete = std::numeric_limits<qint64>::max();
// Rows indexed per background transaction: each holds the write lock for a few tens of ms.
constexpr int kBuildRows = 2000;
void appendAll(std::vector<StoreValue> &to, const std::vector<StoreValue> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Binds the values to parameters 1, 2, ... in vector order, so callers must collect bindings in
// the order their placeholders appear in the SQL.
void bindAll(SQLite::Statement &statement, const std::vector<StoreValue> &values)
{
    for (size_t i = 0; i < values.size(); ++i)
        StoreStatements::bindValue(statement, int(i) + 1, values[i]);
}

// Runs a single-value query and returns its result as a 64-bit integer.
qint64 countOf(SQLite::Database &database, const char *sql) { return database.execAndGet(sql).getInt64(); }
} // namespace

namespace {
// These are shared by every SearchIndex in the process. tuning() and patience() hand out copies
// taken under this lock.
std::mutex g_tuningMutex;
SearchIndex::Tuning g_tuning;
SearchIndex::Patience g_patience;

// Another connection holds the write lock (or, in shared-cache mode, a table lock).
bool isBusy(const std::exception &error)
{
    // The low byte of the extended code is the primary result code, so every BUSY and LOCKED
    // variant counts. Exceptions that are not SQLite::Exception never do.
    const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error);
    const int code = sqlite ? (sqlite->getExtendedErrorCode() & 0xff) : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}
} // namespace

SearchIndex::Tuning SearchIndex::tuning()
{
    std::lock_guard lock(g_tuningMutex);
    return g_tuning;
}

void SearchIndex::setTuning(Tuning tuning)
{
    std::lock_guard lock(g_tuningMutex);
    g_tuning = tuning;
}

SearchIndex::Patience SearchIndex::patience()
{
    std::lock_guard lock(g_tuningMutex);
    return g_patience;
}

void SearchIndex::setPatience(Patience patience)
{
    std::lock_guard lock(g_tuningMutex);
    g_patience = patience;
}

void SearchIndex::registerFunctions(SQLite::Database &database) { SearchIndexSchema::registerFunctions(database); }

void SearchIndex::createSchema(SQLite::Database &database) { SearchIndexSchema::create(database); }

SearchIndex::SearchIndex(SQLite::Database &database, ConnectionFactory openConnection)
    : m_database(database),
      m_openConnection(std::move(openConnection))
{
    // verifySchema may already have switched the index off and set m_rebuild. Either the
    // synchronous build below or the background thread acts on it.
    verifySchema(database);
    if (!m_openConnection) {
        // A store without a file: small, built here and now.
        try {
            // The index is built synchronously until buildStep reports Done. Any failure leaves
            // m_failed set, so isReady answers false for this store.
            if (m_rebuild)
                reset(database);
            m_rebuild = false;
            while (buildStep(database, kBuildRows) == Step::More) {}
        } catch (const std::exception &error) {
            LOG_ERROR("SearchIndex::SearchIndex()",
                      QStringLiteral("search index not built: %1").arg(storeFailureKind(error)));
            m_failed = true;
        }
        return;
    }
    // The builder thread starts last, once every member it uses is set; stopBuilding joins it.
    m_builder = std::thread([this] { run(); });
}

// A reader on its own connection has no schema check, no builder and no connection factory.
// isReady also consults the owner's m_failed.
SearchIndex::SearchIndex(SQLite::Database &database, SearchIndex *owner) : m_database(database), m_owner(owner) {}

std::unique_ptr<SearchIndex> SearchIndex::readerOf(SQLite::Database &database, SearchIndex &owner)
{
    return std::unique_ptr<SearchIndex>(new SearchIndex(database, &owner));
}

SearchIndex::~SearchIndex() { stopBuilding(); }

void SearchIndex::stopBuilding()
{
    {
        // m_stop is set under m_mutex, so no waiter in run() or waitWhileBusy can miss it between
        // its check and its wait. Readers and stores without a file never start the thread, so
        // join is skipped for them.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_builder.joinable())
        m_builder.join();
}

void SearchIndex::verifySchema(SQLite::Database &database)
{
    try {
        int present = 0;
        // Each named part must appear in sqlite_master, and present counts how many do.
        for (const char *part : SearchIndexSchema::parts()) {
            SQLite::Statement query(database, "SELECT count(*) FROM sqlite_master WHERE name = ?");
            query.bind(1, part);
            query.executeStep();
            present += query.getColumn(0).getInt() > 0 ? 1 : 0;
        }
        if (present == int(SearchIndexSchema::parts().size())) {
            SQLite::Statement state(database, R"sql(SELECT count(*), max("fold") FROM "PBItemRecord_search_state")sql");
            state.executeStep();
            // The state table must hold exactly one row whose fold matches the current
            // foldVersion; an index folded another way is built anew.
            if (state.getColumn(0).getInt() == 1
                && state.getColumn(1).getString() == SearchIndexSchema::foldVersion().toStdString())
                return;
        }
        LOG_WARNING("SearchIndex::verifySchema()",
                    QStringLiteral("[-] search index incomplete or folded otherwise; building it anew"));
    } catch (const std::exception &error) {
        LOG_WARNING("SearchIndex::verifySchema()",
                    QStringLiteral("[-] search index unreadable (%1); building it anew").arg(storeFailureKind(error)));
    }
    // Reached for a missing part, a wrong state or an unreadable schema. The triggers go off at
    // once, and the rebuild is left to the constructor or the builder.
    disable(database);
    m_rebuild = true;
}

void SearchIndex::disable(SQLite::Database &database)
{
    // The triggers go at once (cheap), so no write can fail on a broken index; the builder drops
    // the rest and starts over.
    m_failed = true;
    // Only the triggers and the state table go. Without the state table, isReady and deferInserts
    // both treat the index as off. A failure here is only logged, and m_failed stays set either
    // way.
    try {
        SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
        database.exec(R"sql(
DROP TRIGGER IF EXISTS "PBItemRecord_search_insert";
DROP TRIGGER IF EXISTS "PBItemRecord_search_delete";
DROP TRIGGER IF EXISTS "PBItemRecord_search_update";
DROP TABLE IF EXISTS "PBItemRecord_search_state";)sql");
        transaction.commit();
    } catch (const std::exception &error) {
        LOG_ERROR("SearchIndex::disable()",
                  QStringLiteral("could not switch the search index off: %1").arg(storeFailureKind(error)));
    }
}

void SearchIndex::reset(SQLite::Database &database)
{
    // Drops every index object and recreates the schema in one IMMEDIATE transaction. Unlike
    // disable it throws, so each caller decides what a failure means.
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    database.exec(R"sql(
DROP TRIGGER IF EXISTS "PBItemRecord_search_insert";
DROP TRIGGER IF EXISTS "PBItemRecord_search_delete";
DROP TRIGGER IF EXISTS "PBItemRecord_search_update";
DROP TABLE IF EXISTS "PBItemRecord_search_state";
DROP TABLE IF EXISTS "PBItemRecord_search_long";
DROP TABLE IF EXISTS "PBItemRecord_search_grams";
DROP TABLE IF EXISTS "PBItemRecord_search";)sql");
    createSchema(database);
    transaction.commit();
}

SearchIndex::Step SearchIndex::buildStep(SQLite::Database &database, int rows)
{
    // Holds the write lock for the whole step. Returning Done early leaves the transaction
    // uncommitted, and SQLiteCpp then rolls it back with nothing written.
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    const qint64 upTo =
        database.execAndGet(R"sql(SELECT "indexedUpTo" FROM "PBItemRecord_search_state")sql").getInt64();
    if (upTo == kComplete)
        return Step::Done;
    // Finds the highest pk among the next rows items after upTo. Worked example: with upTo 0, rows
    // 2000 and pks 1 to 5000, through is 2000, then 4000, then 5000; the fourth step finds none
    // and writes kComplete.
    SQLite::Statement last(
        database,
        R"sql(SELECT max("pk") FROM (SELECT "pk" FROM "PBItemRecord" WHERE "pk" > ? ORDER BY "pk" LIMIT ?))sql");
    last.bind(1, int64_t(upTo));
    last.bind(2, rows);
    last.executeStep();
    if (last.getColumn(0).isNull()) {
        database.exec(R"sql(UPDATE "PBItemRecord_search_state" SET "indexedUpTo" = 9223372036854775807)sql");
        transaction.commit();
        return Step::Done;
    }
    const int64_t through = last.getColumn(0).getInt64();
    last.reset();
    // through is also the watermark, so the state advances exactly as far as the rows just
    // indexed, in the same transaction.
    indexRows(database, upTo, through, through);
    transaction.commit();
    return Step::More;
}

void SearchIndex::indexRows(SQLite::Database &database, qint64 upTo, qint64 through, qint64 watermark)
{
    // Indexes the items with pk in (upTo, through]. Indexable ones go into both full-text tables:
    // the combined text into the main table, and text and app name apart into the grams table.
    // Those flagged by tavi_unindexed go into the long table. Then watermark is written to
    // indexedUpTo. Only the UPDATE names ?3, so only it reports three parameters and gets the
    // watermark bound.
    for (const char *sql : {
             R"sql(INSERT INTO "PBItemRecord_search" (rowid, t) SELECT "pk", tavi_search_text("text", "appName")
                   FROM "PBItemRecord" WHERE "pk" > ?1 AND "pk" <= ?2 AND NOT tavi_unindexed("text", "appName"))sql",
             R"sql(INSERT INTO "PBItemRecord_search_grams" (rowid, t, a)
                   SELECT "pk", tavi_search_text("text"), tavi_search_text("appName")
                   FROM "PBItemRecord" WHERE "pk" > ?1 AND "pk" <= ?2 AND NOT tavi_unindexed("text", "appName"))sql",
             R"sql(INSERT INTO "PBItemRecord_search_long" ("pk") SELECT "pk" FROM "PBItemRecord"
                   WHERE "pk" > ?1 AND "pk" <= ?2 AND tavi_unindexed("text", "appName"))sql",
             R"sql(UPDATE "PBItemRecord_search_state" SET "indexedUpTo" = ?3)sql"}) {
        SQLite::Statement statement(database, sql);
        statement.bind(1, int64_t(upTo));
        statement.bind(2, int64_t(through));
        if (statement.getBindParameterCount() >= 3)
            statement.bind(3, int64_t(watermark));
        statement.exec();
    }
}

std::optional<qint64> SearchIndex::deferInserts(SQLite::Database &database)
{
    // No state table: the index is switched off while it is built anew.
    if (database.execAndGet(R"sql(SELECT count(*) FROM sqlite_master WHERE "name" = 'PBItemRecord_search_state')sql")
            .getInt()
        == 0)
        return std::nullopt;
    // Only a complete index is deferred. A build in progress, or an index switched off, gives
    // none.
    SQLite::Statement state(database, R"sql(SELECT "indexedUpTo" FROM "PBItemRecord_search_state")sql");
    if (!state.executeStep() || state.getColumn(0).getInt64() != kComplete)
        return std::nullopt;
    state.reset();
    // Lowers indexedUpTo to the current highest pk (0 when there are no items), which keeps
    // isReady false until indexDeferred runs with the returned value.
    const qint64 last = database.execAndGet(R"sql(SELECT coalesce(max("pk"), 0) FROM "PBItemRecord")sql").getInt64();
    SQLite::Statement defer(database, R"sql(UPDATE "PBItemRecord_search_state" SET "indexedUpTo" = ?)sql");
    defer.bind(1, int64_t(last));
    defer.exec();
    return last;
}

void SearchIndex::indexDeferred(SQLite::Database &database, qint64 deferredAfter)
{
    // Indexes every row added after deferredAfter and sets indexedUpTo back to kComplete in the
    // same pass.
    indexRows(database, deferredAfter, kComplete, kComplete);
}

bool SearchIndex::isConsistent(SQLite::Database &database)
{
    // A deferred read transaction, so the three counts come from one snapshot.
    SQLite::Transaction snapshot(database, SQLite::TransactionBehavior::DEFERRED);
    const qint64 indexed = countOf(database, R"sql(SELECT count(*) FROM "PBItemRecord_search_docsize")sql");
    const qint64 items = countOf(database, R"sql(SELECT count(*) FROM "PBItemRecord")sql");
    const qint64 kept = countOf(database, R"sql(SELECT count(*) FROM "PBItemRecord_search_long")sql");
    // Every item needs a docsize row in the main full-text table unless it is kept in the long
    // table. For example, 100 items with 3 long ones need 97 docsize rows.
    return indexed == items - kept;
}

int SearchIndex::waitWhileBusy(void *index, int attempts)
{
    // Serves as SQLite's busy handler: returning 1 retries the lock, while 0 lets SQLITE_BUSY
    // reach the caller. Each call waits up to one 10 ms slice, so with a busyWait of 500 ms the
    // 50th attempt gives up. A stop ends the wait at once.
    constexpr std::chrono::milliseconds kSlice(10);
    auto &self = *static_cast<SearchIndex *>(index);
    std::unique_lock lock(self.m_mutex);
    if (self.m_stop || attempts * kSlice >= patience().busyWait)
        return 0;
    self.m_wake.wait_for(lock, kSlice, [&self] { return self.m_stop; });
    return self.m_stop ? 0 : 1;
}

void SearchIndex::run()
{
    std::unique_ptr<SQLite::Database> database;
    bool checked = false;
    bool waiting = false; // for another connection's write lock
    // Since when steps fail for other reasons than a busy store; none while they go through.
    std::optional<std::chrono::steady_clock::time_point> failingSince;
    for (;;) {
        bool rebuild = false;
        {
            // The flags are read under the lock and the work then runs without it, so setting
            // m_rebuild or m_stop never waits on a build step.
            std::unique_lock lock(m_mutex);
            if (m_stop)
                return;
            rebuild = m_rebuild;
        }
        try {
            if (!database) {
                // The connection is opened lazily, and again after a non-busy failure dropped it.
                // The busy handler gets this index so it can honour m_stop.
                database = m_openConnection();
                sqlite3_busy_handler(database->getHandle(), &SearchIndex::waitWhileBusy, this);
            }
            if (rebuild) {
                LOG_INFO("SearchIndex::run()", QStringLiteral("[+] building the search index anew"));
                // If reset throws, m_rebuild stays set, so the next pass tries the rebuild again.
                reset(*database);
                {
                    std::lock_guard lock(m_mutex);
                    m_rebuild = false;
                }
                // m_failed clears once the empty schema exists, but isReady still waits for
                // indexedUpTo to reach kComplete.
                m_failed = false;
            }
            const Step step = buildStep(*database, kBuildRows);
            failingSince.reset();
            // The recovery message is logged only for the first success after a busy wait.
            if (std::exchange(waiting, false))
                LOG_INFO("SearchIndex::run()",
                         QStringLiteral("[+] the store's write lock is free; the search index is built on"));
            if (step == Step::More) {
                // Leaves a moment for the writes of the program between two steps.
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stop; });
                continue;
            }
            // checked is never reset, so the count check runs once in the thread's life, after the
            // first complete build it sees.
            if (!checked) {
                checked = true;
                if (!isConsistent(*database)) {
                    LOG_WARNING("SearchIndex::run()", QStringLiteral("[-] search index out of step with the items"));
                    std::lock_guard lock(m_mutex);
                    // An index out of step with the items is rebuilt from scratch on the next
                    // pass.
                    m_rebuild = true;
                    continue;
                }
                LOG_INFO("SearchIndex::run()", QStringLiteral("[+] search index complete"));
            }
            std::unique_lock lock(m_mutex);
            // The thread idles until it is stopped, asked to rebuild, or told by willDeleteMostOf
            // to resume, and m_resume is consumed here.
            m_wake.wait(lock, [this] { return m_stop || m_rebuild || m_resume; });
            m_resume = false;
        } catch (const std::exception &error) {
            const auto now = std::chrono::steady_clock::now();
            // Busy errors keep the connection and clear the failure clock, so a long-held lock
            // never leads to giving up.
            if (isBusy(error)) {
                // A passing state of a store that works: waited out, the connection kept.
                failingSince.reset();
                if (!std::exchange(waiting, true))
                    LOG_WARNING("SearchIndex::run()",
                                QStringLiteral("[-] the store is locked by another connection; the search "
                                               "index waits for it while searches scan"));
            } else {
                LOG_WARNING("SearchIndex::run()",
                            QStringLiteral("search index build step failed: ") + storeFailureKind(error));
                // Other failures drop the connection and start the clock at the first of a run of
                // them. Once giveUpAfter has passed since then, the thread returns and the index
                // stays unfinished.
                database.reset();
                if (!failingSince)
                    failingSince = now;
                if (now - *failingSince >= patience().giveUpAfter) {
                    LOG_ERROR("SearchIndex::run()", QStringLiteral("search index not built; searches scan"));
                    return;
                }
            }
            std::unique_lock lock(m_mutex);
            // Each failed pass pauses for retryPause, cut short only by a stop.
            m_wake.wait_for(lock, patience().retryPause, [this] { return m_stop; });
        }
    }
}

bool SearchIndex::isReady()
{
    // Returns false at once when this index, or a reader's owner, is marked failed; otherwise the
    // state row decides.
    if (m_failed || (m_owner && m_owner->m_failed))
        return false;
    try {
        SQLite::Statement state(m_database, R"sql(SELECT "indexedUpTo", "fold" FROM "PBItemRecord_search_state")sql");
        return state.executeStep() && state.getColumn(0).getInt64() == kComplete
               && state.getColumn(1).getString() == SearchIndexSchema::foldVersion().toStdString();
    } catch (const std::exception &) {
        // Any error, such as the state table being gone during a rebuild, counts as not ready.
        return false;
    }
}

bool SearchIndex::waitUntilReady(int timeoutMs)
{
    // Polls every 5 ms; a timeout of 0 or less still checks once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!isReady()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SearchIndex::canAnswer(const EntityDescription &entity, const QStringList &keys, const QString &keyword)
{
    // The index holds the text and the application name together.
    if (entity.name != QStringLiteral("PBItemRecord") || keys.size() != 2 || !keys.contains(QStringLiteral("text"))
        || !keys.contains(QStringLiteral("appName")))
        return false;
    // The keyword can be answered only when indexQuery can express it.
    return indexQuery(keyword).has_value();
}

namespace {
// SELECT `what` of the query's table's rows that match the bound expression.
QString matchSql(const IndexQuery &query, const char *what)
{
    // The table comes from the query, so one shape serves whichever table the query names. Its
    // MATCH expression is a single parameter.
    return QStringLiteral(R"sql(SELECT %1 FROM "%2" WHERE "%2" MATCH ?)sql")
        .arg(QLatin1String(what), QLatin1String(query.table));
}

// Ends with an open parenthesis, which callers close after appending the scan condition.
const char *const kLongItems =
    R"sql(SELECT "pk" FROM "PBItemRecord" WHERE "pk" IN (SELECT "pk" FROM "PBItemRecord_search_long") AND ()sql";

// SELECT of the ids of the matching items: the index's matches (checked by scan when they are
// only candidates) and the long items that the scan finds.
QString matchingSelect(const QString &keyword, const QString &scan, const std::vector<StoreValue> &scanBindings,
                       std::vector<StoreValue> &bindings)
{
    // value() relies on canAnswer having held for this keyword; otherwise it throws
    // std::bad_optional_access.
    const IndexQuery query = indexQuery(keyword).value();
    const QString indexed = matchSql(query, "rowid");
    bindings.push_back(query.match);
    QString sql;
    // An inexact match only nominates candidates, so each one is also tested by the scan; an exact
    // match is taken as it is.
    if (!query.exact) {
        sql += QStringLiteral(R"sql(SELECT "pk" FROM "PBItemRecord" WHERE "pk" IN ()sql") + indexed
               + QStringLiteral(") AND (") + scan + QLatin1Char(')');
        appendAll(bindings, scanBindings);
    } else {
        sql += indexed;
    }
    // The bindings follow placeholder order: the match, then the scan's values if the index part
    // used them, then the scan's values again for the long items.
    sql += QStringLiteral(" UNION ALL ") + QString::fromUtf8(kLongItems) + scan + QLatin1Char(')');
    appendAll(bindings, scanBindings);
    return sql;
}
} // namespace

void SearchIndex::appendCondition(const QStringList &, const QString &keyword, const QString &scan,
                                  const std::vector<StoreValue> &scanBindings, bool inOrder, QString &sql,
                                  std::vector<StoreValue> &bindings, const Matches *matches)
{
    if (matches) {
        // The ids drive the query (or, in order, each row walked is tested against them), each
        // item read once and tested by scan where the ids are only candidates; the long items, if
        // any, are tested by scan.
        const QString pk = inOrder ? QStringLiteral("+\"pk\"") : QStringLiteral("\"pk\"");
        const QString ids = pk + QStringLiteral(R"sql( IN (SELECT value FROM json_each(?)))sql");
        const QString kept = pk + QStringLiteral(R"sql( IN (SELECT "pk" FROM "PBItemRecord_search_long"))sql");
        bindings.push_back(matches->ids);
        // There are four shapes. With no long items and exact ids, the ids alone. With no long
        // items and inexact ids, the ids and the scan. With long items and exact ids, the ids, or
        // a long item passing the scan. With long items and inexact ids, either kind, and then the
        // scan.
        if (!matches->kept)
            sql += matches->exact ? ids : QStringLiteral("(%1 AND (%2))").arg(ids, scan);
        else if (matches->exact)
            sql += QStringLiteral("(%1 OR (%2 AND (%3)))").arg(ids, kept, scan);
        else
            sql += QStringLiteral("((%1 OR %2) AND (%3))").arg(ids, kept, scan);
        // The scan values are bound only when the scan text was added, once, after the ids.
        if (matches->kept || !matches->exact)
            appendAll(bindings, scanBindings);
        return;
    }
    // Without precomputed ids, matchingSelect computes the matching set inside the query.
    sql += (inOrder ? QStringLiteral("+\"pk\" IN (") : QStringLiteral("\"pk\" IN ("))
           + matchingSelect(keyword, scan, scanBindings, bindings) + QLatin1Char(')');
}

qint64 SearchIndex::count(const QStringList &, const QString &keyword, const QString &scan,
                          const std::vector<StoreValue> &scanBindings)
{
    const IndexQuery query = indexQuery(keyword).value();
    std::vector<StoreValue> bindings{query.match};
    QString sql;
    if (query.exact) {
        // Exact matches are counted straight from the index; otherwise only candidates passing the
        // scan are counted.
        sql = QStringLiteral("SELECT (") + matchSql(query, "count(*)") + QLatin1Char(')');
    } else {
        sql = QStringLiteral(R"sql(SELECT (SELECT count(*) FROM "PBItemRecord" WHERE "pk" IN ()sql")
              + matchSql(query, "rowid") + QStringLiteral(") AND (") + scan + QStringLiteral("))");
        appendAll(bindings, scanBindings);
    }
    // The long items passing the scan are added, since they are never in the index. For example,
    // 40 index matches passing the scan plus 2 long items passing it give 42.
    sql += QStringLiteral(" + (SELECT count(*) FROM (") + QString::fromUtf8(kLongItems) + scan + QStringLiteral(")))");
    appendAll(bindings, scanBindings);
    SQLite::Statement statement(m_database, sql.toStdString());
    bindAll(statement, bindings);
    statement.executeStep();
    return statement.getColumn(0).getInt64();
}

std::optional<SearchIndex::Matches> SearchIndex::matchingIds(const QString &keyword, qint64 cap)
{
    // The long items are always included through the scan, so they use up the cap first; more of
    // them than cap gives none.
    const qint64 kept = countOf(m_database, R"sql(SELECT count(*) FROM "PBItemRecord_search_long")sql");
    if (kept > cap)
        return std::nullopt;
    const IndexQuery query = indexQuery(keyword).value();
    SQLite::Statement statement(m_database,
                                QString(matchSql(query, "rowid") + QStringLiteral(" LIMIT ?")).toStdString());
    qint64 size = 0;
    const auto found = [&](const QString &match) -> std::optional<QString> {
        statement.reset();
        statement.bind(1, match.toStdString());
        // Asks for one row more than the room left, so an overflow shows. The min keeps cap - kept
        // + 1 from passing the largest qint64. Worked example: cap 1000 and kept 10 give LIMIT
        // 991, and a 991st row makes the list none.
        statement.bind(2, int64_t(std::min(cap - kept, std::numeric_limits<qint64>::max() - 1)) + 1);
        // The ids are collected as a JSON array such as [3,8,21], which appendCondition reads
        // through json_each.
        QByteArray ids("[");
        qint64 rows = 0;
        while (statement.executeStep()) {
            if (++rows > cap - kept)
                return std::nullopt;
            if (rows > 1)
                ids += ',';
            ids += QByteArray::number(qint64(statement.getColumn(0).getInt64()));
        }
        size = rows;
        return QString::fromLatin1(ids + ']');
    };
    // The words query is tried first, with its own exactness. If it is too broad, the full match
    // query is tried, unless it is the same expression.
    if (auto ids = found(query.words))
        return Matches{*ids, size, query.wordsExact, kept > 0};
    if (query.words == query.match)
        return std::nullopt;
    if (auto ids = found(query.match))
        return Matches{*ids, size, query.exact, kept > 0};
    return std::nullopt;
}

void SearchIndex::willDeleteMostOf(SQLite::Database &database, const EntityDescription &entity)
{
    // Only the owner with a background builder acts, and only for PBItemRecord while the index is
    // complete.
    if (m_owner || !m_openConnection || entity.name != QStringLiteral("PBItemRecord") || !isReady())
        return;
    // In the caller's transaction: the index restarts empty (the remaining items, if any, to be
    // built), so the delete triggers find nothing to do.
    database.exec(R"sql(
DROP TRIGGER "PBItemRecord_search_insert"; DROP TRIGGER "PBItemRecord_search_delete";
DROP TRIGGER "PBItemRecord_search_update"; DROP TABLE "PBItemRecord_search_state";
DROP TABLE "PBItemRecord_search_long"; DROP TABLE "PBItemRecord_search"; DROP TABLE "PBItemRecord_search_grams";)sql");
    // This runs inside the caller's transaction, so a rollback brings back the old index together
    // with the items. The statements carry no IF EXISTS, so a missing object makes this throw to
    // the caller.
    createSchema(database);
    {
        std::lock_guard lock(m_mutex);
        // m_resume wakes the idle builder so it indexes whatever items remain after the delete.
        m_resume = true;
    }
    m_wake.notify_all();
}

bool SearchIndex::isIndexFailure(const std::exception &error)
{
    const QString message = QString::fromUtf8(error.what());
    // Judged by the message text (any mention of fts5, the index tables or tavi_unindexed), or by
    // the extended code SQLITE_CORRUPT_VTAB.
    if (message.contains(QStringLiteral("fts5")) || message.contains(QStringLiteral("PBItemRecord_search"))
        || message.contains(QStringLiteral("tavi_unindexed")))
        return true;
    const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error);
    return sqlite && sqlite->getExtendedErrorCode() == SQLITE_CORRUPT_VTAB;
}

void SearchIndex::reportFailure(const std::exception &error)
{
    // A reader's own trouble (its connection busy or failing) is no damage to the index: the read
    // fails, and the caller reads through the store's connection instead.
    if (m_owner && !isIndexFailure(error))
        throw;
    // The bare throw above rethrows the exception being handled, so reportFailure must be called
    // from inside a catch block.
    LOG_ERROR("SearchIndex::reportFailure()",
              QStringLiteral("[-] search index failed (%1); searches scan while it is built anew")
                  .arg(storeFailureKind(error)));
    if (m_owner) {
        // A reader cannot switch the triggers off: the builder drops them with the index.
        m_owner->rebuildInBackground();
        return;
    }
    // The owner turns the triggers off first, so further writes do not reach the broken index.
    disable(m_database);
    // A store without a file is rebuilt on the spot, and m_failed clears only if the whole build
    // succeeds.
    if (!m_openConnection) {
        try {
            reset(m_database);
            while (buildStep(m_database, kBuildRows) == Step::More) {}
            m_failed = false;
        } catch (const std::exception &again) {
            LOG_ERROR("SearchIndex::reportFailure()",
                      QStringLiteral("search index not rebuilt: %1").arg(storeFailureKind(again)));
        }
        return;
    }
    rebuildInBackground();
}

void SearchIndex::rebuildInBackground()
{
    // m_failed makes isReady answer false at once, before the builder reaches the rebuild; run()
    // clears it after reset.
    m_failed = true;
    {
        std::lock_guard lock(m_mutex);
        m_rebuild = true;
    }
    m_wake.notify_all();
}
