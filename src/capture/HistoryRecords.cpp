/*
 * Owns the stored history records and their two fetched lists (pinned, and the rest newest first
 * by default), and converts between records and PBItems. add and update mark the lists stale
 * through refreshLists, and callers call changed() to schedule a save. Readers call
 * ensureListsFresh before using the lists, so a burst of captures costs at most one rebuild. The
 * item and pasteboard storages are built on the category manager's context, and category records
 * are fetched from the manager's storage. recordFor and loadFullItem can report a failed read
 * separately from a missing record through an optional flag.
 */
#include "capture/HistoryRecords.h"

#include "capture/PBItemRecordConversion.h"
#include "core/PBCategoryManager.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"

#include <QSet>

#include <algorithm>

const QString kIsSticky = QStringLiteral("is_sticky");
const QString kModifiedAt = QStringLiteral("modifiedAt");
const QString kUuid = QStringLiteral("uuid");

// Selects the unpinned rows; this is the predicate of the main list.
Predicate notSticky() { return Predicate::equal(kIsSticky, false); }

namespace {
// Texts, links and addresses are read back from their text alone: a payload that only repeats
// it is not stored a second time.
bool repeatsItsText(const PBItemProvider &provider, const QByteArray &payload)
{
    // Images are excluded from the test, so their payload is stored even when it matches their
    // text.
    return !provider.is<PBImageItemProvider>() && repeatsOwnContent(provider, PasteboardType::string, payload);
}
} // namespace

Predicate exactly(const QList<std::shared_ptr<PBItemRecord>> &records)
{
    // The records are widened to ManagedObjectPtr for a predicate that matches exactly these
    // objects.
    QList<ManagedObjectPtr> objects;
    objects.reserve(records.size());
    for (const auto &record : records)
        objects.append(record);
    return Predicate::selfIn(objects);
}

HistoryRecords::HistoryRecords(PBCategoryManager &categoryManager, SaveScheduler &saveScheduler)
    : m_categoryManager(categoryManager),
      m_saveScheduler(saveScheduler),
      m_storage(categoryManager.context()),
      m_pasteboardStorage(categoryManager.context())
{
}

void HistoryRecords::refreshLists()
{
    // The lists are rebuilt, in their default order, when they are next read: a capture costs
    // the same at any size of history.
    m_listsStale.store(true);
}

void HistoryRecords::ensureListsFresh()
{
    // exchange(false) means only one caller rebuilds for each stale mark. The rebuild always uses
    // newest first, so an order set by reloadLists is lost after the next refreshLists.
    if (!m_listsStale.exchange(false))
        return;
    m_storage.setupStickyFetchedResultsController();
    m_storage.setupFetchedResultsController(notSticky(), {{kModifiedAt, false}});
}

void HistoryRecords::reloadLists(const SortKey &order)
{
    // The flag is cleared so that the next ensureListsFresh does not replace this order with the
    // default.
    m_listsStale.store(false);
    m_storage.setupStickyFetchedResultsController();
    m_storage.setupFetchedResultsController(notSticky(), {order});
}

void HistoryRecords::changed() { m_saveScheduler.schedule(); }

HistoryRecords::RecordPtr HistoryRecords::recordFor(const PBItem &item, bool *readFailed)
{
    // A failed fetch sets *readFailed; no match leaves it false and returns null. With several
    // matches, the first one fetched is returned.
    const auto records = m_storage.fetch(Predicate::equal(kUuid, item.uuid()));
    if (readFailed)
        *readFailed = !records;
    if (!records || records->isEmpty())
        return nullptr;
    return records->first();
}

std::shared_ptr<PBCategoryRecord> HistoryRecords::categoryRecord(const QString &id)
{
    const auto records = m_categoryManager.storage().fetch(Predicate::equal(QStringLiteral("id"), id));
    // Null both when the read fails and when no category has the id.
    if (!records || records->isEmpty())
        return nullptr;
    return records->first();
}

QList<PBItem> HistoryRecords::itemsOf(const QList<RecordPtr> &records, bool withPayload)
{
    QList<PBItem> items;
    items.reserve(records.size());
    const PayloadLoading loading =
        withPayload ? PayloadLoading::WithRepresentations : PayloadLoading::WithoutRepresentations;
    int unreadable = 0;
    for (const RecordPtr &record : records) {
        bool readFailed = false;
        // Records that yield no item without a read failure are dropped silently; only read
        // failures are counted and logged.
        if (auto item = pbItem(*record, loading, &readFailed))
            items.append(std::move(*item));
        else if (readFailed)
            ++unreadable;
    }
    // Left out rather than listed empty; they show again once the store can be read.
    if (unreadable > 0)
        LOG_ERROR("itemsOf()",
                  QStringLiteral("[-] %1 items could not be read from the store; left out").arg(unreadable));
    return items;
}

std::optional<PBItem> HistoryRecords::findItem(const QString &hash)
{
    // An indexed look-up of the hash over the whole history, whatever a list shows or searches.
    const auto records = m_storage.fetch(Predicate::equal(QStringLiteral("dataHash"), hash));
    // A failed read and an unknown hash both give nullopt.
    if (!records)
        return std::nullopt;
    std::shared_ptr<PBItemRecord> best;
    for (const auto &record : *records) {
        // The pairs compare is_sticky first and modifiedAt second, so a pinned record beats any
        // unpinned one. For example, (false, 10:00) loses to (true, 09:00).
        if (!best
            || std::pair(record->is_sticky(), record->modifiedAt()) > std::pair(best->is_sticky(), best->modifiedAt()))
            best = record;
    }
    for (const auto &record : *records) {
        // The best one first; another one with the hash serves when the best cannot be read.
        if (record != best)
            continue;
        if (auto item = pbItem(*record, PayloadLoading::WithoutRepresentations))
            return item;
    }
    // Falls back to the first readable record in fetch order. This may try the best record again.
    for (const auto &record : *records) {
        if (auto item = pbItem(*record, PayloadLoading::WithoutRepresentations))
            return item;
    }
    return std::nullopt;
}

PBItem HistoryRecords::loadFullItem(const PBItem &item, bool *readFailed)
{
    bool failed = false;
    PBItem result = item;
    // A missing record leaves the given item unchanged. A failure from either recordFor or pbItem
    // sets failed.
    if (const RecordPtr record = recordFor(item, &failed)) {
        if (auto full = pbItem(*record, PayloadLoading::WithRepresentations, &failed))
            result = std::move(*full);
    }
    if (failed)
        LOG_ERROR("loadFullItem()", QStringLiteral("[-] the stored data of an item could not be read"));
    if (readFailed)
        *readFailed = failed;
    return result;
}

bool HistoryRecords::add(const PBItem &item)
{
    CategoryRecords categoryRecords;
    // A fresh cache for a single add. add() returns false both when the store read fails and when
    // no category matches, and both cases are logged the same way.
    if (add(item, categoryRecords))
        return true;
    LOG_ERROR("add(item:)", QStringLiteral("Not matched category record!"));
    return false;
}

bool HistoryRecords::add(const PBItem &item, CategoryRecords &categoryRecords)
{
    const std::optional<PBItemProvider> &provider = item.dataProvider();
    const QString text = provider ? provider->representedText() : QString();
    // What is written is settled before the context is locked: comparing large payloads takes a
    // while, and the interface reads through the same context.
    std::optional<QByteArray> payload;
    QList<std::pair<QString, QByteArray>> representations;
    if (provider) {
        const QVariant associated = provider->accosicatedData();
        // The payload is stored only when it is a QByteArray that does not just repeat the item's
        // text. Representations that repeat their own content keep their type but are stored as
        // empty bytes.
        if (associated.typeId() == QMetaType::QByteArray && !repeatsItsText(*provider, associated.toByteArray()))
            payload = associated.toByteArray();
        const PasteboardDataMap &map = provider->pasteboardData();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            representations.append(
                {it.key(), repeatsOwnContent(*provider, it.key(), it.value()) ? QByteArray() : it.value()});
    }
    // The category records are looked up once for a whole batch.
    QVariantList missing;
    for (const PBCategory &category : item.categories()) {
        if (!categoryRecords.contains(category.id()))
            missing.append(category.id());
    }
    // One IN fetch covers every id not yet cached. For example, a first item in note and all
    // fetches both ids at once; a later item in all and text fetches only text.
    if (!missing.isEmpty()) {
        const auto found = m_categoryManager.storage().fetch(Predicate::in(QStringLiteral("id"), missing));
        if (!found)
            return false; // the store could not be read: nothing is remembered as missing
        for (const auto &record : *found)
            categoryRecords.insert(record->id(), record);
        for (const QVariant &id : std::as_const(missing)) {
            if (!categoryRecords.contains(id.toString()))
                categoryRecords.insert(id.toString(), nullptr); // no such category: not asked again
        }
    }
    QList<std::shared_ptr<PBCategoryRecord>> filedUnder;
    QSet<PBCategoryRecord *> seen;
    for (const PBCategory &category : item.categories()) {
        // A null entry marks an unknown category and is skipped, and seen removes duplicates. An
        // item whose categories are all unknown is not stored.
        for (const auto &record : categoryRecords.values(category.id())) {
            if (record && !seen.contains(record.get())) {
                seen.insert(record.get());
                filedUnder.append(record);
            }
        }
    }
    if (filedUnder.isEmpty())
        return false;
    // All fields and pasteboard rows are written in one performAndWait, so readers of the context
    // never see a half-built record.
    m_storage.context()->performAndWait([&] {
        const auto record = m_storage.newRecord();
        record->setUuid(item.uuid());
        record->setDataHash(item.hash());
        record->addCategories(filedUnder);
        record->setCreatedAt(item.createTime());
        record->setModifiedAt(item.modifiedTime());
        if (payload)
            record->setData(*payload);
        if (provider)
            record->setText(text);
        if (const std::optional<PBAppInfo> &app = item.sourceApp()) {
            record->setAppName(app->name);
            if (app->bundleId)
                record->setAppId(*app->bundleId);
            if (app->bundlePath)
                record->setAppPath(*app->bundlePath);
        }
        if (!representations.isEmpty()) {
            QList<std::shared_ptr<PBPasteboardDataRecord>> pasteboards;
            for (const auto &[type, bytes] : representations) {
                const auto pasteboard = m_pasteboardStorage.newRecord();
                pasteboard->setType(type);
                pasteboard->setData(bytes);
                pasteboards.append(pasteboard);
            }
            record->addPasteboards(pasteboards);
        }
    });
    refreshLists();
    return true;
}

bool HistoryRecords::update(const PBItem &item, const std::optional<PBCategory> &activeCategory, const QDateTime &at,
                            PBItem *stored)
{
    const RecordPtr record = recordFor(item);
    if (!record) {
        LOG_DEBUG("update(item:activeCategory:)", QStringLiteral("[-] ! no item found"));
        return false;
    }
    // Never back in time: a newer copy recorded first (while a large one was stored) keeps its place.
    if (!item.isSticky() && !record->is_sticky() && !(at <= record->modifiedAt()))
        record->setModifiedAt(at);
    // The active category is attached only if its record is found. attached then decides whether
    // the copy in *stored lists it.
    bool attached = false;
    if (activeCategory) {
        if (const auto category = categoryRecord(activeCategory->id())) {
            record->addCategoriesObject(category);
            attached = true;
        }
    }
    refreshLists();
    if (stored) {
        *stored = item;
        // *stored takes the record's modifiedAt, which stays unchanged for pinned items and when
        // at is not newer.
        stored->setModifiedTime(record->modifiedAt());
        QList<PBCategory> categories = item.categories();
        if (attached && std::none_of(categories.cbegin(), categories.cend(), [&](const PBCategory &c) {
                return c.id() == activeCategory->id();
            }))
            categories.append(*activeCategory);
        stored->setCategories(categories);
    }
    return true;
}

bool HistoryRecords::removeRecords(const QList<RecordPtr> &records)
{
    // An empty list succeeds without touching the store.
    if (records.isEmpty())
        return true;
    // One transaction and one pass over the loaded records, whatever the number.
    if (!m_storage.batchDelete(exactly(records)))
        return false;
    // The deleted records are merged into the context so that loaded copies leave it. The lists
    // are not marked stale here.
    m_storage.mergeDeletedObjects(records);
    return true;
}

std::optional<qsizetype> HistoryRecords::removeWhere(const std::optional<Predicate> &predicate)
{
    // Returns the number of deleted rows, or nullopt when the delete fails, in which case nothing
    // is merged.
    const std::optional<QList<qint64>> rows = m_storage.batchDelete(predicate);
    if (!rows)
        return std::nullopt;
    // Loaded records of the deleted rows leave the context.
    m_storage.context()->mergeStoreChanges(PBItemRecord::entityDescription(), {}, *rows);
    return rows->size();
}
