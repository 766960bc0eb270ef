/*
 * Answers the history's read queries: whole lists, pages and counts, by category and by search
 * text, over the records held by HistoryRecords. Plain lists go through HistoryRecords' fetched
 * lists after ensureListsFresh. Searches and list queries build FetchRequests whose predicate
 * matches the first keyword in text or appName. Page and count reads first run on a reader through
 * readOnReader and fall back to the main context unless ReadCancellation reports the read as no
 * longer wanted. The search filter is shared state behind a mutex, and filter() hands out a copy.
 */
#include "capture/HistoryQueries.h"

#include "core/TaviSettings.h"
#include "core/store/ReadCancellation.h"
#include "platform/Log.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace {
bool hasKind(const PBItem &item, PBDefaultCategory kind)
{
    // True when any of the item's categories has the given default type.
    return std::any_of(item.categories().cbegin(), item.categories().cend(),
                       [&](const PBCategory &category) { return category.type() == kind; });
}

std::optional<Predicate> searchPredicate(const std::optional<PBSearchFilter> &filter)
{
    // Only the first keyword is used. A missing filter, an empty keyword list or an empty first
    // keyword gives no predicate, and callers turn that into an empty list or a count of zero.
    if (!filter || filter->keywords.isEmpty() || filter->keywords.first().isEmpty())
        return std::nullopt;
    const QString keyword = filter->keywords.first();
    return Predicate::search({QStringLiteral("text"), QStringLiteral("appName")}, keyword);
}

FetchRequest<PBItemRecord> searchRequest(const Predicate &predicate)
{
    auto request = PBItemRecord::fetchRequest();
    request.predicate = predicate;
    request.sortDescriptors = PBItemRecord::pinnedThenNewest();
    return request;
}

// What a read on a reader could not answer: the caller reads through the main context instead.
struct ReaderReadFailed : std::runtime_error {
    ReaderReadFailed() : std::runtime_error("a read on a reader failed") {}
};

// A read no longer wanted stops here too, before its records are turned into items.
template <class T>
T answered(std::optional<T> value)
{
    // A failed fetch (nullopt) and a cancelled read both throw, so the reader callback is left
    // before its result variable is assigned and that variable keeps its initial value.
    if (!value || ReadCancellation::isCancelled())
        throw ReaderReadFailed();
    return std::move(*value);
}

std::shared_ptr<PBCategoryRecord> categoryIn(ManagedObjectContext &context, const QString &id)
{
    auto request = PBCategoryRecord::fetchRequest();
    request.predicate = Predicate::equal(QStringLiteral("id"), id);
    // Returns the first record with the id, or null when there is none. A failed fetch throws
    // through answered, so this is only called from inside reader callbacks.
    request.fetchLimit = 1;
    const QList<std::shared_ptr<PBCategoryRecord>> records = answered(context.fetch(request));
    return records.isEmpty() ? nullptr : records.first();
}

} // namespace

HistoryQueries::HistoryQueries(TaviSettings &settings, HistoryRecords &records)
    : m_settings(settings),
      m_records(records)
{
}

std::optional<PBSearchFilter> HistoryQueries::filter() const
{
    std::lock_guard lock(m_filterMutex);
    // Returns a copy taken under the lock, so callers test and use one consistent value while
    // setFilter may run.
    return m_filter;
}

void HistoryQueries::setFilter(std::optional<PBSearchFilter> filter)
{
    std::lock_guard lock(m_filterMutex);
    m_filter = std::move(filter);
}

void HistoryQueries::reloadRecords(RecordSorter sorter, bool ascending)
{
    // Rebuilds both lists now in the chosen order and clears the stale flag. The order holds until
    // the next refreshLists, after which ensureListsFresh rebuilds the lists newest first.
    m_records.reloadLists({sortKey(sorter), ascending});
}

QList<PBItem> HistoryQueries::getAllItems()
{
    m_records.ensureListsFresh();
    // A failed read gives an empty list.
    return m_records.itemsOf(m_records.storage().objects().value_or(QList<RecordPtr>()));
}

QList<PBItem> HistoryQueries::getItemsPage(qsizetype offset, qsizetype limit)
{
    m_records.ensureListsFresh();
    // The lists are freshened before the arguments are checked. A negative offset or a limit of
    // zero or less gives an empty page.
    if (offset < 0 || limit <= 0)
        return {};
    return m_records.itemsOf(m_records.storage().objectsPage(offset, limit).value_or(QList<RecordPtr>()));
}

qsizetype HistoryQueries::itemCount()
{
    m_records.ensureListsFresh();
    // A failed count reads as zero.
    return m_records.storage().objectCount().value_or(0);
}

qsizetype HistoryQueries::itemCount(const PBCategory &category)
{
    ListQuery query;
    // Goes through the ListQuery count. Without a search, that count uses the category's links.
    query.category = category;
    return itemCount(query);
}

void HistoryQueries::getItems(PBDefaultCategory categoryType, bool useFilter, const ItemsCompletion &completion)
{
    // With useFilter set and a filter present, completion is handed to the storage's asyncFetch
    // callback instead of being called here.
    if (useFilter && filter()) {
        getFilterItems(categoryType, completion);
        return;
    }
    QList<PBItem> items = getAllItems();
    // The all type keeps every item. Any other type drops items that have no category of that
    // type.
    if (categoryType != PBDefaultCategory::all)
        items.removeIf([&](const PBItem &item) { return !hasKind(item, categoryType); });
    completion(items);
}

void HistoryQueries::getItems(const PBCategory &category, bool useFilter, const ItemsCompletion &completion)
{
    if (useFilter && filter()) {
        getFilterItems(category, completion);
        return;
    }
    // The all category skips the membership test and returns every item.
    if (category.type() == PBDefaultCategory::all) {
        completion(getAllItems());
        return;
    }
    m_records.ensureListsFresh();
    const QList<RecordPtr> records = m_records.storage().objects().value_or(QList<RecordPtr>());
    // Members are matched by record pointer, so the result keeps the order of storage().objects(),
    // not the category's link order. A category with no stored record gives an empty list.
    QSet<const PBItemRecord *> members;
    if (const auto categoryRow = m_records.categoryRecord(category.id())) {
        for (const auto &member : categoryRow->records())
            members.insert(member.get());
    }
    QList<RecordPtr> kept;
    for (const RecordPtr &record : records) {
        if (members.contains(record.get()))
            kept.append(record);
    }
    completion(m_records.itemsOf(kept));
}

QList<PBItem> HistoryQueries::getFilterItemsPage(const PBSearchFilter &filter, qsizetype offset, qsizetype limit)
{
    const std::optional<Predicate> predicate = searchPredicate(filter);
    // No predicate, a negative offset or a limit of zero or less gives an empty page without
    // reading the store.
    if (!predicate || offset < 0 || limit <= 0)
        return {};
    FetchRequest<PBItemRecord> request = searchRequest(*predicate);
    request.fetchOffset = offset;
    request.fetchLimit = limit;
    const std::shared_ptr<ManagedObjectContext> &context = m_records.storage().context();
    QList<PBItem> items;
    // If the reader read fails and is not cancelled, the same request runs on the main context. If
    // it is cancelled, items is returned, and it stays empty when answered threw.
    if (context->readOnReader(
            [&](ManagedObjectContext &reader) { items = m_records.itemsOf(answered(reader.fetch(request))); })
        || ReadCancellation::isCancelled())
        return items;
    return m_records.itemsOf(context->fetch(request).value_or(QList<RecordPtr>()));
}

qsizetype HistoryQueries::filterItemCount(const PBSearchFilter &filter)
{
    const std::optional<Predicate> predicate = searchPredicate(filter);
    if (!predicate)
        return 0;
    const std::shared_ptr<ManagedObjectContext> &context = m_records.storage().context();
    const FetchRequest<PBItemRecord> request = searchRequest(*predicate);
    qsizetype count = 0;
    // As with pages: the reader's count is used, a cancelled read returns count as it stands, and
    // otherwise the main context counts again, with zero on failure.
    if (context->readOnReader([&](ManagedObjectContext &reader) { count = answered(reader.count(request)); })
        || ReadCancellation::isCancelled())
        return count;
    return context->count(request).value_or(0);
}

std::optional<FetchRequest<PBItemRecord>> HistoryQueries::listRequest(const ListQuery &query, bool sticky,
                                                                      const CategoryLookup &categoryRecord)
{
    // Each request covers one list only: sticky true for the pinned rows, false for the others. A
    // category with no stored record, or a search with no usable keyword, gives nullopt, and that
    // list is then skipped.
    QList<Predicate> parts{Predicate::equal(kIsSticky, sticky)};
    if (query.category && query.category->type() != PBDefaultCategory::all) {
        const auto record = categoryRecord(query.category->id());
        if (!record)
            return std::nullopt;
        parts.append(Predicate::relationshipContains(QStringLiteral("categories"), record));
    }
    if (query.search) {
        const std::optional<Predicate> search = searchPredicate(query.search);
        if (!search)
            return std::nullopt;
        parts.append(*search);
    }
    auto request = PBItemRecord::fetchRequest();
    request.predicate = Predicate::andPredicate(parts);
    // Pinned rows keep the pinned list's order; the others take the query's (newest first without one).
    const bool ordered = !sticky && !query.order.key.isEmpty();
    // For example, an unpinned request with order {kModifiedAt, true} sorts oldest first, while a
    // pinned request, or an empty order key, always sorts by kModifiedAt descending.
    request.sortDescriptors = {ordered ? query.order : SortDescriptor{kModifiedAt, false}};
    return request;
}

HistoryQueries::CategoryLookup HistoryQueries::mainLookup()
{
    // Category records are read through HistoryRecords, on the main side.
    return [this](const QString &id) { return m_records.categoryRecord(id); };
}

QList<PBItem> HistoryQueries::getItemsPage(const ListQuery &query, qsizetype offset, qsizetype limit)
{
    // A search in every category, newest first: pinned and other items in one read of the search
    // index, in the same order, as itemCount(query) counts them.
    if (query.search && (!query.category || query.category->type() == PBDefaultCategory::all)
        && query.order.key == kModifiedAt && !query.order.ascending)
        return getFilterItemsPage(*query.search, offset, limit);
    // The argument check comes after the search shortcut, because getFilterItemsPage does its own
    // check.
    if (offset < 0 || limit <= 0)
        return {};
    // On a reader, with the unsaved changes.
    QList<PBItem> items;
    if (m_records.storage().context()->readOnReader([&](ManagedObjectContext &reader) {
            // recordsPage reports failed reads through this flag instead of returning nullopt.
            // Throwing leaves the callback, so a partial page read is never turned into items.
            bool failed = false;
            const QList<RecordPtr> records =
                recordsPage(reader, readerLookup(reader), query, offset, limit, RecordValues::WithFetch, &failed);
            if (failed)
                throw ReaderReadFailed();
            items = m_records.itemsOf(records);
        })
        || ReadCancellation::isCancelled())
        return items;
    return m_records.itemsOf(listRecordsPage(query, offset, limit));
}

QList<HistoryQueries::RecordPtr> HistoryQueries::listRecordsPage(const ListQuery &query, qsizetype offset,
                                                                 qsizetype limit, RecordValues values)
{
    if (offset < 0 || limit <= 0)
        return {};
    // Passing nullptr for failed means a failed read on the main context counts as empty and is
    // not reported.
    return recordsPage(*m_records.storage().context(), mainLookup(), query, offset, limit, values, nullptr);
}

HistoryQueries::CategoryLookup HistoryQueries::readerLookup(ManagedObjectContext &reader)
{
    // The lambda holds the reader by reference, so it is only usable while that reader is, inside
    // a readOnReader callback.
    return [&reader](const QString &id) { return categoryIn(reader, id); };
}

QList<HistoryQueries::RecordPtr> HistoryQueries::recordsPage(ManagedObjectContext &context,
                                                             const CategoryLookup &categoryRecord,
                                                             const ListQuery &query, qsizetype offset, qsizetype limit,
                                                             RecordValues values, bool *failed)
{
    // Unwraps an optional read result. On failure it sets *failed when a flag is given and returns
    // a default value: zero for counts, an empty list for fetches.
    const auto got = [failed](auto value) {
        if (!value && failed)
            *failed = true;
        return value.value_or(typename decltype(value)::value_type());
    };
    QList<RecordPtr> records;
    // Pinned rows come before the others in one combined sequence. Example: with 3 pinned rows,
    // offset 2 and limit 5, the pinned fetch returns 1 row, mainOffset becomes max(0, 2-3) = 0,
    // and the rest fetch takes 4 rows from offset 0. With offset 10, no pinned fetch runs and
    // mainOffset is 7.
    qsizetype mainOffset = offset;
    if (auto pinned = listRequest(query, true, categoryRecord)) {
        const qsizetype pinnedCount = got(context.count(*pinned));
        if (offset < pinnedCount) {
            pinned->fetchOffset = offset;
            pinned->fetchLimit = limit;
            pinned->includesPropertyValues = values == RecordValues::WithFetch;
            records = got(context.fetch(*pinned));
        }
        mainOffset = std::max<qsizetype>(0, offset - pinnedCount);
    }
    // The unpinned list is read only when the pinned rows have not filled the page.
    if (records.size() < limit) {
        if (auto rest = listRequest(query, false, categoryRecord)) {
            rest->fetchOffset = mainOffset;
            rest->fetchLimit = limit - records.size();
            rest->includesPropertyValues = values == RecordValues::WithFetch;
            records += got(context.fetch(*rest));
        }
    }
    return records;
}

qsizetype HistoryQueries::itemCount(const ListQuery &query)
{
    // A search in every category counts pinned and other items at once, in the search index.
    if (query.search && (!query.category || query.category->type() == PBDefaultCategory::all))
        return filterItemCount(*query.search);
    const std::shared_ptr<ManagedObjectContext> &context = m_records.storage().context();
    qsizetype count = 0;
    // Without a search, one request covers pinned and unpinned items together.
    if (!query.search) {
        if (context->readOnReader([&](ManagedObjectContext &reader) {
                // A category with no stored record leaves count at zero, and the reader path
                // returns it.
                if (const auto request = categoryRequest(query, readerLookup(reader)))
                    count = answered(reader.count(*request));
            })
            || ReadCancellation::isCancelled())
            return count;
        // countOnReader: a whole category takes long to count, other reads go on meanwhile.
        const auto request = categoryRequest(query, mainLookup());
        return request ? context->countOnReader(*request).value_or(0) : 0;
    }
    // A search in a category: its pinned and other items.
    const auto countIn = [&](ManagedObjectContext &in, const CategoryLookup &lookup, bool onReader) {
        // Adds the pinned and unpinned counts. On a reader a failed count throws; on the main
        // context it counts as zero.
        qsizetype sum = 0;
        for (const bool sticky : {true, false}) {
            if (const auto request = listRequest(query, sticky, lookup))
                sum += onReader ? answered(in.count(*request)) : in.count(*request).value_or(0);
        }
        return sum;
    };
    if (context->readOnReader(
            [&](ManagedObjectContext &reader) { count = countIn(reader, readerLookup(reader), true); })
        || ReadCancellation::isCancelled())
        return count;
    return countIn(*context, mainLookup(), false);
}

std::optional<FetchRequest<PBItemRecord>> HistoryQueries::categoryRequest(const ListQuery &query,
                                                                          const CategoryLookup &categoryRecord)
{
    // Pinned or not, every item of the category: counted from its links (or the whole table)
    // instead of testing each row of the two lists.
    auto request = PBItemRecord::fetchRequest();
    // An absent category or the all category gives a request with no predicate, so the whole item
    // table is counted. A named category with no stored record gives nullopt.
    if (query.category && query.category->type() != PBDefaultCategory::all) {
        const auto record = categoryRecord(query.category->id());
        if (!record)
            return std::nullopt;
        request.predicate = Predicate::relationshipContains(QStringLiteral("categories"), record);
    }
    return request;
}

void HistoryQueries::getFilterItems(PBDefaultCategory categoryType, const ItemsCompletion &completion)
{
    // filter() is read once here. Without a usable keyword, completion receives an empty list at
    // once.
    const std::optional<Predicate> predicate = searchPredicate(filter());
    if (!predicate) {
        completion({});
        return;
    }
    const QList<SortDescriptor> sort = PBItemRecord::pinnedThenNewest();
    m_records.storage().asyncFetch(
        predicate, sort, [this, categoryType, completion](const AsynchronousFetchResult<PBItemRecord> &result) {
            // A failed fetch and an empty one are both logged and reported as an empty list.
            if (!result.finalResult || result.finalResult->isEmpty()) {
                LOG_DEBUG("getFilterItems(categoryType:completion:)", QStringLiteral("[-] ! no item found"));
                completion({});
                return;
            }
            QList<PBItem> items = m_records.itemsOf(*result.finalResult);
            if (categoryType != PBDefaultCategory::all)
                items.removeIf([&](const PBItem &item) { return !hasKind(item, categoryType); });
            completion(items);
        });
}

void HistoryQueries::getFilterItems(const PBCategory &category, const ItemsCompletion &completion)
{
    const std::optional<Predicate> predicate = searchPredicate(filter());
    if (!predicate) {
        completion({});
        return;
    }
    // This is the sort key used after the pinned rows. Texts follow the text sort settings. Notes
    // follow the note sort settings: createAt maps to createdAt, title to text, anything else to
    // modifiedAt. Every other category is newest first.
    SortDescriptor second{kModifiedAt, false};
    if (category.type() == PBDefaultCategory::text) {
        second.key = sortKey(static_cast<RecordSorter>(rawValue(m_settings.textSortType())));
        second.ascending = m_settings.textOrderAscending();
    } else if (category.type() == PBDefaultCategory::note) {
        const NoteSorter sorter = m_settings.noteSortType();
        second.key = sorter == NoteSorter::createAt ? QStringLiteral("createdAt")
                     : sorter == NoteSorter::title  ? QStringLiteral("text")
                                                    : kModifiedAt;
        second.ascending = m_settings.noteOrderAscending();
    }
    const QList<SortDescriptor> sort = PBItemRecord::pinnedThen(second);
    m_records.storage().asyncFetch(
        predicate, sort, [this, category, completion](const AsynchronousFetchResult<PBItemRecord> &result) {
            if (!result.finalResult || result.finalResult->isEmpty()) {
                LOG_DEBUG("getFilterItems(category:completion:)", QStringLiteral("[-] ! no item found"));
                completion({});
                return;
            }
            // The all category takes every match. Other categories keep the records that have a
            // non-null category row with that id, in fetch order.
            if (category.type() == PBDefaultCategory::all) {
                completion(m_records.itemsOf(*result.finalResult));
                return;
            }
            QList<RecordPtr> kept;
            for (const RecordPtr &record : *result.finalResult) {
                const auto rows = record->categories();
                if (std::any_of(rows.cbegin(), rows.cend(),
                                [&](const auto &row) { return row && row->id() == category.id(); }))
                    kept.append(record);
            }
            completion(m_records.itemsOf(kept));
        });
}
