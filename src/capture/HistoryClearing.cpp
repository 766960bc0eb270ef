/*
 * Removes items from the history: single items, a list's selection given by ids or by row runs,
 * whole categories minus spared kinds, and the auto-clean by count or age. Each path builds an
 * optional Predicate, where an absent one adds no condition. It deletes under one performAndWait
 * on the storage context and drops the bookmarks of removed file items only afterwards. Then it
 * refreshes the lists, signals a change and posts through m_announcements. The background variants
 * and the auto-clean count run as jobs on m_clearQueue. When a bulk removal fails in the store,
 * nothing after it runs: no bookmarks are dropped, there is no refresh and nothing is posted.
 */
#include "capture/HistoryClearing.h"

#include "capture/HistoryAnnouncements.h"
#include "capture/HistoryQueries.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TPBookMarkCacher.h"
#include "core/TaviSettings.h"
#include "platform/Log.h"

namespace {
// Ands two optional conditions, and an absent one adds nothing: (none, p) gives p, and (none,
// none) gives none, which selects every record.
std::optional<Predicate> both(const std::optional<Predicate> &a, const std::optional<Predicate> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a && *b;
}
} // namespace

HistoryClearing::HistoryClearing(TaviSettings &settings, HistoryRecords &records, HistoryQueries &queries,
                                 UnreadableSettingNotice &unreadableSettings)
    : m_settings(settings),
      m_records(records),
      m_queries(queries),
      m_unreadableSettings(unreadableSettings)
{
}

// Collects the urls of the items whose provider is a file provider, skipping items with no
// provider or of another kind. It then asks the bookmark cacher once for the whole batch; an empty
// batch makes no call.
void HistoryClearing::removeBookmarks(const QList<PBItem> &items)
{
    QList<QUrl> urls;
    for (const PBItem &item : items) {
        if (item.dataProvider()) {
            if (const PBFileItemProvider *file = item.dataProvider()->as<PBFileItemProvider>())
                urls.append(file->url());
        }
    }
    if (!urls.isEmpty())
        TPBookMarkCacher::shared().deleteBookMarks(urls);
}

void HistoryClearing::deleteItem(const PBItem &item)
{
    const char *const function = "deleteItem(item:)";
    LOG_DEBUG(function, QStringLiteral("[-] -> delete item"));
    LOG_DEBUG(function, QStringLiteral("[-] item: ")
                            + (item.dataProvider() ? Log::redacted(item.dataProvider()->representedText())
                                                   : QStringLiteral("nil")));
    // An item with no stored record is only logged: nothing is deleted, refreshed or posted.
    const RecordPtr record = m_records.recordFor(item);
    if (!record) {
        LOG_DEBUG(function, QStringLiteral("[-] ! no item found"));
        return;
    }
    m_records.storage().deleteRecord(record);
    m_records.refreshLists();
    // The bookmark goes only after the record is deleted, the same order as in the bulk paths.
    removeBookmarks({item});
    m_records.changed();
    LOG_DEBUG(function, QStringLiteral("[-] <- delete done"));
    // A single deletion is announced as historyItemDidDelete carrying the item itself.
    m_announcements.post(NotificationName::historyItemDidDelete.make(item));
}

// A one-item list goes through deleteItem so it is announced as itself. Any other size, empty
// included, goes by uuid to the bulk path; an empty list ends there with zero deleted and no
// announcement.
void HistoryClearing::deleteItems(const QList<PBItem> &items)
{
    if (items.size() == 1) {
        deleteItem(items.first());
        return;
    }
    QList<QUuid> uuids;
    uuids.reserve(items.size());
    for (const PBItem &item : items)
        uuids.append(item.uuid());
    deleteItems(uuids);
}

// Only the uuids are filled, so no run or anchor is read and only the id lookup applies.
void HistoryClearing::deleteItems(const QList<QUuid> &uuids) { deleteItems(ListRows{{}, uuids, {}, {}}); }

void HistoryClearing::deleteItems(const ListRows &rows)
{
    const char *const function = "deleteItems(items:)";
    // Counts the rows named: the ids plus each run's length, with negative lengths counted as
    // zero. For example, 2 ids and runs of 3 and -1 give 5.
    qsizetype named = rows.uuids.size();
    for (const auto &run : rows.runs)
        named += std::max(run.second, 0);
    LOG_DEBUG(function, QStringLiteral("[x] -> clear items with count:") + QString::number(named));
    // Only a lone id with no positive run takes the single-item path. Its record is fetched and
    // turned into an item for deleteItem; if the record is gone, nothing happens.
    if (named == 1 && rows.uuids.size() == 1) {
        // One item is announced as itself.
        const RecordPtr record = m_records.storage()
                                     .fetch(Predicate::equal(kUuid, rows.uuids.first()))
                                     .value_or(QList<RecordPtr>())
                                     .value(0);
        const QList<PBItem> item = record ? m_records.itemsOf({record}) : QList<PBItem>();
        if (!item.isEmpty())
            deleteItem(item.first());
        return;
    }
    bool moved = false;
    const std::optional<qsizetype> deleted = removeRows(rows, moved);
    if (!deleted) {
        LOG_ERROR(function, QStringLiteral("[x] ! delete failed, the history is unchanged"));
        return;
    }
    // When the list moved, removeRows returned before removing anything, so there is nothing to
    // refresh or announce.
    if (moved) {
        LOG_WARNING(function, QStringLiteral("[x] ! the list changed under the selection; nothing deleted"));
        return;
    }
    // Zero deletions skip the refresh and the announcement.
    if (*deleted == 0)
        return;
    m_records.refreshLists();
    m_records.changed();
    LOG_DEBUG(function, QStringLiteral("[x] <- deleted: ") + QString::number(*deleted));
    // A bulk delete posts one historyItemsDidClear without a category, not one notification per
    // item.
    m_announcements.post(NotificationName::historyItemsDidClear.make(std::nullopt));
}

std::optional<qsizetype> HistoryClearing::removeRows(const ListRows &rows, bool &moved)
{
    // The records are found by id and by position, never built into items (only the file items
    // are, for their bookmarks). Reading and deleting hold the context, so nothing can change
    // in between.
    return m_records.storage().context()->performAndWait([&]() -> std::optional<qsizetype> {
        QList<RecordPtr> records;
        if (!rows.uuids.isEmpty()) {
            QVariantList ids;
            ids.reserve(rows.uuids.size());
            for (const QUuid &uuid : rows.uuids)
                ids.append(uuid);
            records += m_records.storage().fetch(Predicate::in(kUuid, ids)).value_or(QList<RecordPtr>());
        }
        for (qsizetype i = 0; i < rows.runs.size(); ++i) {
            const auto &[first, count] = rows.runs.at(i);
            const auto [before, after] = rows.anchors.value(i);
            // lead is 1 when a before-anchor is known and the run does not start at row 0, so the
            // page starts one row earlier. tail is 1 when an after-anchor is known. Example: run
            // (10, 3) with both anchors reads 5 rows from row 9: the before-neighbour, the three
            // rows and the after-neighbour.
            const int lead = !before.isNull() && first > 0 ? 1 : 0;
            const int tail = after.isNull() ? 0 : 1;
            // Only the neighbours' ids are read; the rest is deleted unread.
            QList<RecordPtr> page = m_queries.listRecordsPage(rows.query, first - lead, count + lead + tail,
                                                              HistoryQueries::RecordValues::OnFirstUse);
            // An item came or went since the list showed these rows: by position, a neighbour
            // of the selection would go.
            if ((lead && (page.isEmpty() || page.first()->uuid() != before))
                || (tail && (page.size() != count + lead + tail || page.last()->uuid() != after))) {
                // One moved run cancels the whole call before any deletion, including the records
                // already gathered by id.
                moved = true;
                return 0;
            }
            // Keeps only the run's own rows and drops the neighbours read for the check.
            records += page.mid(lead, count);
        }
        if (records.isEmpty())
            return 0;
        // The file items are gathered while their records still exist. Their bookmarks are dropped
        // only once removeRecords has succeeded.
        const QList<PBItem> files = fileItemsAmong(exactly(records));
        if (!m_records.removeRecords(records))
            return std::nullopt;
        removeBookmarks(files);
        return records.size();
    });
}

// Lists the kinds a clear must leave alone: the type of each locked category when locks are
// spared, custom once per custom category when custom is spared, and note when notes are spared.
// The list may hold duplicates.
QList<PBDefaultCategory> HistoryClearing::sparedKinds(bool includeLock, bool includeCustom, bool includeNotes) const
{
    QList<PBDefaultCategory> spared;
    for (const PBCategory &category : m_records.categoryManager().categories()) {
        if (!includeLock && category.isLocked())
            spared.append(category.type());
        if (!includeCustom && category.type() == PBDefaultCategory::custom)
            spared.append(PBDefaultCategory::custom);
    }
    if (!includeNotes)
        spared.append(PBDefaultCategory::note);
    return spared;
}

// Fetches the category rows whose type is among the kinds' raw values and ors a
// categories-contains test for each row. No kinds, no matching row or a failed fetch give no
// predicate.
std::optional<Predicate> HistoryClearing::filedUnder(const QList<PBDefaultCategory> &kinds)
{
    if (kinds.isEmpty())
        return std::nullopt;
    QVariantList names;
    for (PBDefaultCategory kind : kinds)
        names.append(rawValue(kind));
    QList<Predicate> filed;
    const auto rows = m_records.categoryManager().storage().fetch(Predicate::in(QStringLiteral("type"), names));
    for (const auto &row : rows.value_or(QList<std::shared_ptr<PBCategoryRecord>>()))
        filed.append(Predicate::relationshipContains(QStringLiteral("categories"), row));
    if (filed.isEmpty())
        return std::nullopt;
    return Predicate::orPredicate(filed);
}

std::optional<Predicate> HistoryClearing::notFiledUnder(const QList<PBDefaultCategory> &kinds)
{
    // With no category of these kinds nothing can be filed there, so the absent result puts no
    // restriction on the records.
    if (const std::optional<Predicate> filed = filedUnder(kinds))
        return !*filed;
    return std::nullopt;
}

QList<PBItem> HistoryClearing::fileItemsAmong(const std::optional<Predicate> &predicate)
{
    // Only items of the file and image kinds can hold a file; the others are not read.
    const std::optional<Predicate> files = filedUnder({PBDefaultCategory::file, PBDefaultCategory::image});
    // Without any file or image category, nothing is read.
    if (!files)
        return {};
    // An absent predicate yields every item filed under a file or image category.
    return m_records.itemsOf(m_records.storage().fetch(both(predicate, *files)).value_or(QList<RecordPtr>()));
}

void HistoryClearing::clearAllItems(bool withNotes)
{
    const char *const function = "clearAllItems(withNotes:)";
    LOG_DEBUG(function, QStringLiteral("[x] -> clear all items"));
    // With notes there is no predicate and every record goes; without notes, only records not
    // filed under a note category go. File bookmarks are always dropped, and the clear is posted
    // with no category.
    removeAndAnnounce(function, withNotes ? std::nullopt : notFiledUnder({PBDefaultCategory::note}), true,
                      std::nullopt);
}

void HistoryClearing::removeAndAnnounce(const char *function, const std::optional<Predicate> &predicate, bool withFiles,
                                        const std::optional<PBCategory> &cleared)
{
    // What is removed is never read; the file items alone are, before their records go, for
    // their bookmarks. Both under one hold of the context, so nothing comes in between.
    const std::optional<qsizetype> removed =
        m_records.storage().context()->performAndWait([&]() -> std::optional<qsizetype> {
            const QList<PBItem> files = withFiles ? fileItemsAmong(predicate) : QList<PBItem>();
            const std::optional<qsizetype> count = m_records.removeWhere(predicate);
            if (count)
                removeBookmarks(files); // only once the records are gone
            return count;
        });
    if (!removed) {
        LOG_ERROR(function, QStringLiteral("[x] ! clear failed, the history is unchanged"));
        return;
    }
    // The count is what removeWhere reported.
    LOG_INFO(function, QStringLiteral("Trashing PBItemRecord of count: ") + QString::number(*removed));
    m_records.refreshLists();
    m_records.changed();
    LOG_DEBUG(function, QStringLiteral("[x] <- clear done"));
    m_announcements.post(NotificationName::historyItemsDidClear.make(cleared));
}

void HistoryClearing::clearAllItemsInBackground(bool withNotes)
{
    // Queued on m_clearQueue, so it takes its turn with the other clears and counts queued there.
    m_clearQueue.async([this, withNotes] { clearAllItems(withNotes); });
}

void HistoryClearing::clearItemsInBackground(const PBCategory &in, const ClearOptions &options,
                                             std::function<void()> done)
{
    // done runs on the clear queue right after the clear, not on the main thread; a null done is
    // skipped.
    m_clearQueue.async([this, in, options, done = std::move(done)] {
        clearItems(in, options);
        if (done)
            done();
    });
}

void HistoryClearing::autoCleanHistoryInBackground()
{
    m_clearQueue.async([this] { autoCleanHistory(); });
}

void HistoryClearing::finishBackgroundClears() { m_clearQueue.shutdown(); }

void HistoryClearing::clearItems(const PBCategory &in, const ClearOptions &options)
{
    const char *const function = "clearItems(in:includeSticky:includeNotes:includeLock:includeCustom:)";
    // Builds the predicate from up to three parts: not filed under a spared kind, not sticky
    // unless sticky items are included, and filed under `in` unless `in` is the all category. So
    // clearing a custom category with includeCustom false spares every item filed under it, and
    // none is removed.
    LOG_DEBUG(function, QStringLiteral("[x] -> clear items in category ") + in.id());
    const auto categoryRow = m_records.categoryRecord(in.id());
    // An unknown category id clears nothing and posts nothing.
    if (!categoryRow)
        return;
    std::optional<Predicate> predicate =
        notFiledUnder(sparedKinds(options.includeLock, options.includeCustom, options.includeNotes));
    if (!options.includeSticky)
        predicate = both(predicate, notSticky());
    if (in.type() != PBDefaultCategory::all)
        predicate = both(predicate, Predicate::relationshipContains(QStringLiteral("categories"), categoryRow));
    // Only the removed file items lose their bookmarks; spared ones keep their access.
    const bool withFiles = in.type() == PBDefaultCategory::file || in.type() == PBDefaultCategory::image
                           || in.type() == PBDefaultCategory::all;
    removeAndAnnounce(function, predicate, withFiles, in);
}

// Fetches the records of all the items at once and splits the items into those still stored and
// those already gone. The bookmarks of the gone items are dropped at once; the rest go to discard.
// With none stored, a historyItemsDidClear is still posted.
void HistoryClearing::clearHistoryItems(const QList<PBItem> &items)
{
    if (!items.isEmpty()) {
        QVariantList uuids;
        for (const PBItem &item : items)
            uuids.append(item.uuid());
        QHash<QUuid, RecordPtr> byUuid;
        for (const RecordPtr &record :
             m_records.storage().fetch(Predicate::in(kUuid, uuids)).value_or(QList<RecordPtr>()))
            byUuid.insert(record->uuid(), record);
        QList<RecordPtr> records;
        QList<PBItem> deleted;
        QList<PBItem> gone;
        for (const PBItem &item : items) {
            // take removes the entry, so an item listed twice matches its record once, and its
            // second copy counts as gone.
            if (const RecordPtr record = byUuid.take(item.uuid())) {
                records.append(record);
                deleted.append(item);
            } else {
                LOG_DEBUG("deleteItem(item:)", QStringLiteral("[-] ! no item found"));
                gone.append(item);
            }
        }
        // An item already gone from the history needs its file's bookmark no more.
        removeBookmarks(gone);
        if (records.isEmpty())
            m_announcements.post(NotificationName::historyItemsDidClear.make(std::nullopt));
        else
            discard(records, deleted);
    }
    LOG_DEBUG("clearHistoryItems(items:)", QStringLiteral("[xx] <- clear done"));
}

// All notifications are built before anything is posted: one historyItemDidDelete per item, then
// one historyItemsDidClear. They are handed to m_announcements as a single list, in that order.
void HistoryClearing::discard(const QList<RecordPtr> &records, const QList<PBItem> &items)
{
    if (records.isEmpty())
        return;
    if (!m_records.removeRecords(records))
        return; // still stored: nothing is announced as deleted
    QList<Notification> announcements;
    announcements.reserve(items.size() + 1);
    for (const PBItem &item : items)
        announcements.append(NotificationName::historyItemDidDelete.make(item));
    // Bookmarks go only after removeRecords succeeded.
    removeBookmarks(items);
    m_records.refreshLists();
    m_records.changed();
    announcements.append(NotificationName::historyItemsDidClear.make(std::nullopt));
    m_announcements.post(std::move(announcements));
}

// ---------------------------------------------------------------------------------------------
// Auto-clean

FetchRequest<PBItemRecord> HistoryClearing::autoCleanRequest(const TaviPBManager::ClearOptions &spared)
{
    // Applies the same spared-kind and sticky filters as clearItems, but over the whole history
    // with no category condition. It sorts pinned items first, then newest, so an offset keeps the
    // top ones.
    auto request = PBItemRecord::fetchRequest();
    request.predicate = notFiledUnder(sparedKinds(spared.includeLock, spared.includeCustom, spared.includeNotes));
    if (!spared.includeSticky)
        request.predicate = both(request.predicate, notSticky());
    request.sortDescriptors = PBItemRecord::pinnedThenNewest();
    return request;
}

FetchRequest<PBItemRecord> HistoryClearing::doomedRequest(const TaviPBManager::AutoCleanRule &rule)
{
    FetchRequest<PBItemRecord> request = autoCleanRequest(rule.options);
    if (rule.type == PBHistoryClearType::items) {
        // By count, skipping the first keep rows of that order leaves the ones to delete. For
        // example, keep 100 of 130 candidates deletes the last 30.
        request.fetchOffset = rule.keep;
    } else {
        // An item is N days old when its modification day is N or more calendar days before today.
        const QDate today = QDate::currentDate();
        // The cutoff is the start of the day keep-1 days before today. For example, keep 3 on the
        // 10th gives midnight of the 8th, so items modified on the 7th or earlier go.
        const QDateTime cutoff = today.addDays(1 - qint64(rule.keep)).startOfDay();
        request.predicate =
            both(request.predicate, Predicate::compare(kModifiedAt, Predicate::Comparison::Less, cutoff));
    }
    return request;
}

TaviPBManager::AutoCleanRule HistoryClearing::ruleInForce() const
{
    // Reads the current settings on each call; nothing is cached between calls.
    TaviPBManager::AutoCleanRule rule;
    rule.type = m_settings.clearType();
    rule.keep = m_settings.historyKeepLastCount();
    rule.options.includeSticky = m_settings.autoCleanIncludeSticky();
    rule.options.includeNotes = m_settings.autoCleanIncludeNote();
    rule.options.includeLock = m_settings.autoCleanIncludeLock();
    rule.options.includeCustom = m_settings.autoCleanIncludeCustom();
    return rule;
}

void HistoryClearing::getAutoCleanCandidates(const TaviPBManager::ItemsCompletion &completion)
{
    // Calls completion on the calling thread with every item auto-clean may consider under the
    // current settings, not only those the rule would delete. A failed fetch gives an empty list.
    completion(m_records.itemsOf(
        m_records.storage().context()->fetch(autoCleanRequest(ruleInForce().options)).value_or(QList<RecordPtr>())));
}

void HistoryClearing::countAutoClean(const TaviPBManager::AutoCleanRule &rule,
                                     std::function<void(std::optional<qsizetype>)> done)
{
    m_clearQueue.async([this, rule, done = std::move(done)] {
        std::optional<qsizetype> count;
        // By count, the store counts the candidates and keep is subtracted, clamped at zero. 130
        // candidates with keep 100 give 30, keep 200 gives 0, and a negative keep counts as 0. A
        // failed count stays absent.
        if (rule.type == PBHistoryClearType::items) {
            // The items past the first `keep`.
            if (const auto all = m_records.storage().context()->count(autoCleanRequest(rule.options)))
                count = std::max<qsizetype>(0, *all - std::max(0, rule.keep));
        } else {
            count = m_records.storage().context()->count(doomedRequest(rule));
        }
        // done gets the result on the main queue, whichever thread queued the count.
        MainQueue::async([done, count] { done(count); });
    });
}

void HistoryClearing::autoCleanHistory()
{
    // Both rules work on the whole history in its default order (pinned first, then newest),
    // whatever a list shows or searches; only what goes is read.
    // A rule read as its initial value because the stored one is unreadable must not delete.
    if (const std::optional<QString> unreadable = m_settings.unreadableAutoCleanSetting()) {
        m_unreadableSettings.tell(*unreadable, "Settings.Problem.AutoCleanIgnored");
        return;
    }
    const TaviPBManager::AutoCleanRule rule = ruleInForce();
    // A negative keep deletes nothing.
    if (rule.keep < 0)
        return;
    // A failed fetch gives an empty list, which discard returns on without posting.
    const QList<RecordPtr> doomed =
        m_records.storage().context()->fetch(doomedRequest(rule)).value_or(QList<RecordPtr>());
    discard(doomed, m_records.itemsOf(doomed));
    LOG_DEBUG("clearHistoryItems(items:)", QStringLiteral("[xx] <- clear done"));
}
