// CategoryListModel: the rows a user action names, taken from memory and read from the store in
// runs of consecutive rows.

#include "history/CategoryListModel.h"

#include <QPointer>

#include <algorithm>

namespace {
// Sorted rows as runs of consecutive rows: (first row, count).
QList<std::pair<int, int>> runsOf(const QList<int> &sorted)
{
    QList<std::pair<int, int>> runs;
    qsizetype at = 0;
    while (at < sorted.size()) {
        const int first = sorted.at(at);
        int last = first;
        while (++at < sorted.size() && sorted.at(at) <= last + 1)
            last = sorted.at(at);
        runs.append({first, last - first + 1});
    }
    return runs;
}
} // namespace

void CategoryListModel::splitByMemory(const QList<int> &rows, QList<int> &inRange, QList<int> &missing,
                                      const std::function<void(int row, const PBItem &item)> &known) const
{
    // Looks into memory without asking for pages: the rows named may be far from those shown.
    for (const int row : rows) {
        if (row < 0 || row >= m_count)
            continue;
        inRange.append(row);
        if (const PBItem *item = inMemory(row))
            known(row, *item);
        else
            missing.append(row);
    }
    std::sort(missing.begin(), missing.end());
}

std::function<QList<PBItem>()> CategoryListModel::itemsReader(const QList<int> &rows) const
{
    QHash<int, PBItem> known;
    QList<int> inRange;
    QList<int> missing;
    splitByMemory(rows, inRange, missing, [&](int row, const PBItem &item) { known.insert(row, item); });
    TaviPBManager *manager = &m_manager;
    return [manager, query = m_query, known = std::move(known), runs = runsOf(missing), inRange = std::move(inRange)] {
        // Rows not in memory are read in runs of consecutive rows, one store query per run.
        QHash<int, PBItem> read = known;
        for (const auto &[first, count] : runs) {
            const QList<PBItem> run = manager->getItemsPage(query, first, count);
            for (int i = 0; i < run.size(); ++i)
                read.insert(first + i, run.at(i));
        }
        QList<PBItem> result;
        result.reserve(inRange.size());
        for (const int row : inRange) {
            if (read.contains(row))
                result.append(read.value(row));
        }
        return result;
    };
}

void CategoryListModel::readItems(const QList<int> &rows, std::function<void(const QList<PBItem> &)> done)
{
    QList<int> inRange;
    QList<int> missing;
    splitByMemory(rows, inRange, missing, [](int, const PBItem &) {});
    std::function<QList<PBItem>()> reader = itemsReader(rows);
    if (missing.isEmpty()) {
        done(reader()); // reads nothing from the store
        return;
    }
    // A selection of thousands of rows takes a while to read: never on the GUI thread.
    ++m_itemReads;
    const QPointer<CategoryListModel> self(this);
    m_queue.async([self, generation = m_generation, reader = std::move(reader), done = std::move(done)] {
        QList<PBItem> read = reader();
        MainQueue::async([self, generation, read = std::move(read), done] {
            if (!self)
                return;
            --self->m_itemReads;
            if (self->m_generation == generation)
                done(read);
        });
    });
}

TaviPBManager::ListRows CategoryListModel::listRows(const QList<int> &rows) const
{
    TaviPBManager::ListRows named{m_query, {}, {}};
    QList<int> inRange;
    QList<int> missing;
    splitByMemory(rows, inRange, missing, [&](int, const PBItem &item) {
        if (!item.uuid().isNull())
            named.uuids.append(item.uuid());
    });
    named.runs = runsOf(missing);
    const auto known = [this](int row) {
        const PBItem *item = inMemory(row);
        return item ? item->uuid() : QUuid();
    };
    for (const auto &[first, count] : std::as_const(named.runs))
        named.anchors.append({known(first - 1), known(first + count)});
    return named;
}

QList<int> CategoryListModel::rowsOf(const QSet<QUuid> &uuids) const
{
    QList<int> rows;
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        for (int i = 0; i < it->size(); ++i) {
            if (uuids.contains(it->at(i).uuid()))
                rows.append(it.key() * kPageSize + i);
        }
    }
    return rows;
}
