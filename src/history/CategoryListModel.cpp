/*
 * Serves history items to a list view by reading them from the store in pages of kPageSize rows on
 * background serial queues: page reads and single-item loads on m_queue, the row count on
 * m_countQueue and rich titles on m_titleQueue, each result posted back to the main queue. fetch
 * starts a new list by bumping m_generation and the shared m_latest, so older background work
 * cancels its reads and older results are dropped. Pages read are cached in m_pages with m_recent
 * as least-recently-used order, and rows the view asks for are queued in m_wanted. placeItems,
 * removals, inserts and moves renumber the cached pages through relayout, which also bumps
 * m_layout so that page reads still in flight are discarded.
 */
#include "history/CategoryListModel.h"

#include "core/PBDefaultCategory.h"
#include "core/store/ReadCancellation.h"
#include "history/PasteItemRow.h"
#include "platform/DispatchQueue.h"
#include "platform/Strings.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

CategoryListModel::CategoryListModel(TaviPBManager &manager, QObject *parent)
    : QAbstractListModel(parent),
      m_manager(manager)
{
}

CategoryListModel::~CategoryListModel()
{
    // Work still queued sees a newer request and stops before reading the store.
    m_latest->store(~quint64(0));
    m_queue.shutdown();
    m_countQueue.shutdown();
    m_titleQueue.shutdown();
}

// Loads the full item on m_queue, behind any page reads queued there, and hands it to done on the
// main queue; no generation check applies, so done runs even after a newer fetch.
void CategoryListModel::readStoredItem(const PBItem &listed, std::function<void(const PBItem &)> done)
{
    TaviPBManager *manager = &m_manager;
    m_queue.async([manager, listed, done = std::move(done)] {
        const PBItem stored = manager->loadFullItem(listed);
        MainQueue::async([done, stored] { done(stored); });
    });
}

void CategoryListModel::fetch(const TaviPBManager::ListQuery &query, std::function<void()> done)
{
    // m_latest is shared with the background closures, so they can tell they are stale without
    // touching the model.
    const quint64 generation = ++m_generation;
    m_latest->store(generation);
    m_fetching = true;
    m_counting = true;
    // Whether rich titles are read is fixed for the whole list here; a change to m_readRichTitles
    // shows from the next fetch on.
    m_latestReadsRichTitles = m_readRichTitles;
    TaviPBManager *manager = &m_manager;
    // The main-queue closures check this pointer, so a model destroyed meanwhile is never touched.
    const QPointer<CategoryListModel> self(this);
    const auto latest = m_latest;
    SerialQueue *counts = &m_countQueue;
    m_queue.async([self, manager, query, generation, done, latest, counts] {
        if (latest->load() != generation)
            return;
        // A later request stops this one's reads at once.
        const ReadCancellation cancellation([latest, generation] { return latest->load() != generation; });
        QList<PBItem> first = manager->getItemsPage(query, 0, kPageSize);
        // A short first page means the list has exactly those rows and no count is needed; a full
        // one means more rows may follow.
        const bool complete = first.size() < kPageSize;
        MainQueue::async([self, query, generation, done, first, complete] {
            // Dropped when another fetch has started since this one was posted.
            if (!self || self->m_generation != generation)
                return;
            self->beginResetModel();
            self->m_query = query;
            self->m_pages.clear();
            self->m_richTitles.clear();
            self->m_takenAsNew.clear();
            self->m_recent.clear();
            self->m_requested.clear();
            self->m_wanted.clear();
            self->m_reading = false;
            // The count starts at the first page's size and grows when the count read arrives.
            self->m_count = int(first.size());
            if (!first.isEmpty())
                self->m_pages.insert(0, first);
            self->m_recent.append(0);
            self->m_fetching = false;
            // m_counting stays set until the count arrives.
            self->m_counting = !complete;
            self->endResetModel();
            self->readRichTitles(generation, first);
            if (done)
                done();
            Q_EMIT self->fetched();
        });
        if (complete || latest->load() != generation)
            return;
        // Counting a large category takes a while: on its own queue, so that the next list's first
        // page does not wait behind it.
        counts->async([self, manager, query, generation, latest] {
            if (latest->load() != generation)
                return;
            const ReadCancellation cancellation([latest, generation] { return latest->load() != generation; });
            const qsizetype count = manager->itemCount(query);
            MainQueue::async([self, generation, count] {
                if (!self || self->m_generation != generation)
                    return;
                self->m_counting = false;
                // A count no larger than the rows already shown inserts nothing, e.g. when rows
                // were lost from the store since the first page.
                if (count <= self->m_count)
                    return;
                // Rows are appended after the first page; with pages of 50 and a count of 120,
                // rows 50 to 119 are inserted and their data is read only when the view asks for
                // it.
                self->beginInsertRows({}, self->m_count, int(count) - 1);
                self->m_count = int(count);
                self->endInsertRows();
                Q_EMIT self->countChanged(self->m_count);
            });
        });
    });
}

int CategoryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_count; }

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Rich titles and accessible text come from memory only and never ask for a page.
    if (role == RichTitleRole) {
        const PBItem *item = inMemory(index.row());
        const auto found = item ? m_richTitles.constFind(item->uuid()) : m_richTitles.constEnd();
        return found != m_richTitles.constEnd() ? QVariant::fromValue(*found) : QVariant();
    }
    if (role == Qt::AccessibleTextRole) {
        const PBItem *item = inMemory(index.row());
        if (!item)
            return {};
        const std::optional<PBCategory> kind = item->primaryCategory();
        const QString title = PasteItemRow::describe(*item, true).title;
        return kind ? L("List.Row.accessibleName").arg(title, localizedName(kind->type())) : title;
    }
    if (role != ItemRole)
        return {};
    // An item not in memory yields an empty value while its page is requested; pageArrived later
    // emits dataChanged so the view asks again.
    if (const auto found = cachedItem(index.row()))
        return QVariant::fromValue(*found);
    return {};
}

Qt::ItemFlags CategoryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

const PBItem *CategoryListModel::inMemory(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const auto found = m_pages.constFind(row / kPageSize);
    // With pages of 50 rows, row 123 is entry 23 of page 2; a page may hold fewer rows than
    // kPageSize.
    return found != m_pages.constEnd() && row % kPageSize < found->size() ? &found->at(row % kPageSize) : nullptr;
}

// Const, yet it requests missing pages and marks found ones as recently used.
std::optional<PBItem> CategoryListModel::cachedItem(int row) const
{
    if (row < 0 || row >= m_count)
        return std::nullopt;
    const PBItem *item = inMemory(row);
    if (!item) {
        requestPage(row / kPageSize);
        return std::nullopt;
    }
    touch(row / kPageSize);
    return *item;
}

PBItem CategoryListModel::item(int row)
{
    if (row < 0 || row >= m_count)
        return {};
    if (auto cached = cachedItem(row))
        return *cached;
    // Falls back to a synchronous store read on the calling thread; a default item is returned
    // when the store gives nothing back.
    const QList<PBItem> one = m_manager.getItemsPage(m_query, row, 1);
    return one.value(0);
}

// Only cached pages are searched: -1 also for an item that is in the list but not in memory.
int CategoryListModel::rowOf(const QUuid &uuid) const
{
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if (it->at(i).uuid() == uuid)
                return it.key() * kPageSize + i;
        }
    }
    return -1;
}

void CategoryListModel::removeRowAt(int row) { removeRange(row, row); }

void CategoryListModel::removeRows(QList<int> rows)
{
    // Bottom-most run first, so the rows of the runs above keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // Example: rows {2, 3, 4, 9, 3} become 9, 4, 3, 2 and are removed as the runs 9 to 9 and then
    // 2 to 4.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    qsizetype at = 0;
    while (at < rows.size()) {
        const int last = rows.at(at);
        int first = last;
        while (++at < rows.size() && rows.at(at) == first - 1)
            first = rows.at(at);
        removeRange(first, last);
    }
}

void CategoryListModel::removeRange(int first, int last)
{
    // The range is clamped to the list; an empty or wholly outside range changes nothing.
    first = std::max(first, 0);
    last = std::min(last, m_count - 1);
    if (first > last)
        return;
    const int removed = last - first + 1;
    beginRemoveRows({}, first, last);
    // The rows in memory move up past the removed ones.
    relayout([first, removed](int at) { return at < first ? at : at + removed; }, removed);
    m_count -= removed;
    endRemoveRows();
}

// source maps a row of the new layout to its row in the old one, -1 standing for placed, which
// goes at placedAt; reach bounds how far any row moves.
void CategoryListModel::relayout(const std::function<int(int row)> &source, int reach, const PBItem *placed,
                                 int placedAt)
{
    // A row moved by `reach` at most: a page is made of rows of the pages that near its number.
    QHash<int, QList<PBItem>> old = std::exchange(m_pages, {});
    QList<int> numbers;
    if (placed)
        numbers.append(placedAt / kPageSize);
    for (auto it = old.constBegin(); it != old.constEnd(); ++it) {
        // Example with pages of 50 and reach 1: old page 2 covers rows 100 to 149, which may land
        // on rows 99 to 150, so pages 1 to 3 are built.
        const int first = std::max(it.key() * kPageSize - reach, 0) / kPageSize;
        for (int number = first; number <= (it.key() * kPageSize + kPageSize - 1 + reach) / kPageSize; ++number)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QHash<int, QList<PBItem>> pages;
    for (const int number : numbers) {
        QList<PBItem> page;
        // Rows mapped past the end of the list find no old page and end the page there.
        for (int at = number * kPageSize; at < (number + 1) * kPageSize; ++at) {
            const int from = source(at);
            if (from < 0 && placed) {
                page.append(*placed);
                continue;
            }
            const auto found = from < 0 ? old.end() : old.find(from / kPageSize);
            if (found == old.end() || from % kPageSize >= found->size())
                break;                                          // a page keeps the run of rows it has from its start
            page.append(std::move((*found)[from % kPageSize])); // each row is taken once
        }
        if (!page.isEmpty())
            pages.insert(number, std::move(page));
    }
    setPages(std::move(pages));
}

// m_recent runs from least to most recently used: pages no longer cached leave it, new ones join
// at its end and the oldest are evicted above kMaxCachedPages.
void CategoryListModel::setPages(QHash<int, QList<PBItem>> pages)
{
    m_pages = std::move(pages);
    m_recent.removeIf([&](int page) { return !m_pages.contains(page); });
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        if (!m_recent.contains(it.key()))
            m_recent.append(it.key());
    }
    while (m_pages.size() > kMaxCachedPages && !m_recent.isEmpty())
        forgetPage(m_recent.takeFirst());
    // Pages read before no longer line up.
    m_requested.clear();
    m_wanted.clear();
    // pageArrived compares this against the layout a read started with.
    ++m_layout;
}

// Places changed or new items straight into the cached rows. false means they could not be placed
// from memory alone; items before the one that failed have already been applied.
bool CategoryListModel::placeItems(const QList<PBItem> &items, bool areNew)
{
    const bool newestFirst = m_query.order.key == QLatin1String("modifiedAt") && !m_query.order.ascending;
    // Only a newest-modified-first list without a search is ordered in a way this code can
    // reproduce.
    if (m_fetching || m_query.search || !newestFirst)
        return false;
    for (const PBItem &item : items) {
        // Recounted for each item, as each placement changes the rows.
        const int known = rowsInMemoryFromTop();
        const bool wholeList = known == m_count;
        const int old = rowOf(item.uuid());
        // A changed item not in memory may be among the rows that are not.
        if (old < 0 && !areNew && !wholeList)
            return false;
        // An item no longer in the list's category leaves its row if shown.
        if (!takes(item)) {
            if (old >= 0)
                removeRange(old, old);
            continue;
        }
        if (item.isSticky()) {
            // A pinned item keeps its time, so its place.
            if (old < 0)
                return false;
            replaceRow(old, item);
            continue;
        }
        // Below the pinned rows, above the first older row. The store lists the item stored last
        // first among those of one time: a new item goes above them, a changed one below those
        // taken in as new.
        int place = -1;
        // Scans the rows from the top for the first unpinned row older than the item, skipping the
        // item's own row. Example: times 10, 8, 5 below the pins and a new item of time 8 give
        // place 1, above the row of the same time.
        for (int row = 0; row < known && place < 0; ++row) {
            const PBItem *shown = inMemory(row);
            if (row == old || shown->isSticky())
                continue;
            if (shown->modifiedTime() < item.modifiedTime() || (areNew && shown->modifiedTime() == item.modifiedTime()))
                place = row;
            else if (shown->modifiedTime() == item.modifiedTime() && !m_takenAsNew.contains(shown->uuid()))
                return false; // which of the two was stored first is not known here
        }
        // Remembered so that a later changed item with the same time knows it sorts below this
        // one.
        if (areNew)
            m_takenAsNew.insert(item.uuid());
        // No older row among those in memory: the item goes last, but only when the whole list is
        // in memory.
        if (place < 0) {
            if (!wholeList)
                return false;
            place = m_count;
        }
        // place counts in the current numbering; place == old + 1 is where the item already is.
        if (old < 0)
            insertRow(place, item);
        else if (place == old + 1)
            replaceRow(old, item);
        else
            moveRow(old, place, item);
    }
    return true;
}

void CategoryListModel::insertRow(int row, const PBItem &item)
{
    beginInsertRows({}, row, row);
    // Rows before row keep their number, row takes the new item, and the rest move down by one.
    relayout([row](int at) { return at < row ? at : at == row ? -1 : at - 1; }, 1, &item, row);
    touch(row / kPageSize);
    ++m_count;
    endInsertRows();
    // The current generation, so titles read for it are dropped once another fetch starts.
    readRichTitles(m_generation, {item});
}

void CategoryListModel::moveRow(int from, int before, const PBItem &item)
{
    // A selected row stays selected where it goes.
    beginMoveRows({}, from, from, {}, before);
    // before counts in the old numbering: from 2 before 6 puts the item at row 5, and old rows 3
    // to 5 become rows 2 to 4.
    const int to = before > from ? before - 1 : before;
    relayout(
        [from, to](int at) {
            if (at == to)
                return -1;
            const int without = at < to ? at : at - 1; // its row in the list without the moved one
            return without < from ? without : without + 1;
        },
        1, &item, to);
    endMoveRows();
    // The moved item may have changed, so its title is read anew.
    m_richTitles.remove(item.uuid());
    readRichTitles(m_generation, {item});
}

void CategoryListModel::replaceRow(int row, const PBItem &item)
{
    const auto page = m_pages.find(row / kPageSize);
    // A row not in memory is left alone; its page brings the new item when read.
    if (page == m_pages.end() || row % kPageSize >= page->size())
        return;
    (*page)[row % kPageSize] = item;
    m_richTitles.remove(item.uuid());
    Q_EMIT dataChanged(index(row), index(row), {ItemRole, RichTitleRole});
    readRichTitles(m_generation, {item});
}

bool CategoryListModel::takes(const PBItem &item) const
{
    // A list with no category or the all category takes every item; otherwise an item belongs when
    // any of its categories has the list's id.
    if (!m_query.category || m_query.category->type() == PBDefaultCategory::all)
        return true;
    const QString id = m_query.category->id();
    return std::any_of(item.categories().cbegin(), item.categories().cend(),
                       [&](const PBCategory &category) { return category.id() == id; });
}

// Counts the rows cached without a gap from row 0: pages 0 and 1 full and page 2 absent give two
// pages' rows, capped at the row count.
int CategoryListModel::rowsInMemoryFromTop() const
{
    int rows = 0;
    for (int page = 0;; ++page) {
        const auto found = m_pages.constFind(page);
        if (found == m_pages.constEnd())
            return std::min(rows, m_count);
        rows += int(found->size());
        if (found->size() < kPageSize || rows >= m_count)
            return std::min(rows, m_count);
    }
}

void CategoryListModel::reloadRow(int row)
{
    if (row < 0 || row >= m_count)
        return;
    const int page = row / kPageSize;
    // Clearing the mark lets the page be read again though it was requested before; its cached
    // rows stay until the new read replaces them.
    m_requested.remove(page);
    requestPage(page);
}

void CategoryListModel::requestPage(int page) const
{
    // While fetching, the coming reset replaces every page, so nothing is asked for.
    if (m_fetching || m_requested.contains(page))
        return;
    m_requested.insert(page);
    m_wanted.append(page);
    // Beyond kMaxWantedPages the longest-waiting page is dropped and unmarked, so the view can ask
    // for it again.
    while (m_wanted.size() > kMaxWantedPages)
        m_requested.remove(m_wanted.takeFirst());
    loadNext();
}

void CategoryListModel::loadNext() const
{
    // One page is read at a time.
    if (m_reading || m_wanted.isEmpty())
        return;
    m_reading = true;
    // The page wanted last, usually the one the view scrolled to, is read first.
    const int page = m_wanted.takeLast();
    TaviPBManager *manager = &m_manager;
    const TaviPBManager::ListQuery query = m_query;
    const quint64 generation = m_generation;
    const quint64 layout = m_layout;
    const QPointer<CategoryListModel> self(const_cast<CategoryListModel *>(this));
    const auto latest = m_latest;
    m_queue.async([self, manager, query, generation, layout, page, latest] {
        if (latest->load() != generation)
            return;
        const ReadCancellation cancellation([latest, generation] { return latest->load() != generation; });
        const QList<PBItem> items = manager->getItemsPage(query, qsizetype(page) * kPageSize, kPageSize);
        MainQueue::async([self, generation, layout, page, items] {
            if (self)
                self->pageArrived(generation, layout, page, items);
        });
    });
}

void CategoryListModel::pageArrived(quint64 generation, quint64 layout, int page, const QList<PBItem> &items)
{
    if (generation != m_generation)
        return;
    m_reading = false;
    // Whatever this page brings, the next wanted one is read.
    const auto next = qScopeGuard([this] { loadNext(); });
    const int first = page * kPageSize;
    const int last = std::min(m_count, first + kPageSize) - 1;
    if (layout != m_layout) {
        // Read before a row was taken out: the view asks again for the rows it still shows.
        m_requested.remove(page);
        if (last >= first)
            Q_EMIT dataChanged(index(first), index(last), {ItemRole});
        return;
    }
    // A short page (the store lost rows since the count) is not asked for again until the next
    // request: its missing rows stay blank instead of asking in a loop.
    if (items.size() >= last - first + 1)
        m_requested.remove(page);
    // Drops the old copy of the page and the rich titles of its items before the new one is
    // stored.
    forgetPage(page);
    m_pages.insert(page, items);
    touch(page);
    while (m_pages.size() > kMaxCachedPages && !m_recent.isEmpty())
        forgetPage(m_recent.takeFirst());
    if (last >= first)
        Q_EMIT dataChanged(index(first), index(last), {ItemRole});
    readRichTitles(generation, items);
}

void CategoryListModel::forgetPage(int page)
{
    // Titles live only as long as their rows stay in memory.
    for (const PBItem &item : m_pages.take(page))
        m_richTitles.remove(item.uuid());
}

void CategoryListModel::readRichTitles(quint64 generation, const QList<PBItem> &items) const
{
    if (!m_latestReadsRichTitles || items.isEmpty())
        return;
    TaviPBManager *manager = &m_manager;
    const QPointer<CategoryListModel> self(const_cast<CategoryListModel *>(this));
    const auto latest = m_latest;
    m_titleQueue.async([self, manager, generation, items, latest] {
        if (latest->load() != generation)
            return;
        const ReadCancellation cancellation([latest, generation] { return latest->load() != generation; });
        const QHash<QUuid, RichTitle> titles = RichTitle::load(*manager, items);
        // Nothing is posted when no titles were found.
        if (titles.isEmpty())
            return;
        MainQueue::async([self, generation, titles] {
            if (self)
                self->richTitlesArrived(generation, titles);
        });
    });
}

void CategoryListModel::richTitlesArrived(quint64 generation, const QHash<QUuid, RichTitle> &titles)
{
    if (generation != m_generation)
        return;
    // Titles are kept only for the rows rowsOf finds; others are discarded.
    const QList<int> rows = rowsOf(QSet<QUuid>(titles.keyBegin(), titles.keyEnd()));
    for (const int row : rows) {
        const QUuid uuid = inMemory(row)->uuid();
        m_richTitles.insert(uuid, titles.value(uuid));
    }
    if (rows.isEmpty())
        return;
    const auto [first, last] = std::minmax_element(rows.cbegin(), rows.cend());
    // One signal spans the lowest to the highest changed row, rows between included.
    Q_EMIT dataChanged(index(*first), index(*last), {RichTitleRole});
}

void CategoryListModel::touch(int page) const
{
    const qsizetype at = m_recent.lastIndexOf(page);
    // Already the most recent: nothing moves.
    if (at == m_recent.size() - 1 && at >= 0)
        return;
    if (at >= 0)
        m_recent.removeAt(at);
    m_recent.append(page);
}
