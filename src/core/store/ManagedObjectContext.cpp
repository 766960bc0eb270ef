/*
 * Holds a unit of work over one store. Records read from the store are registered by entity and
 * row id as weak references, and inserts, edits and deletes wait in their own sets until save
 * writes them in one transaction. Reads on other connections can overlay unsaved or in-flight
 * changes through snapshots. m_mutex guards the context's state, m_storeMutex guards the store
 * pointer and the store check, and m_saveMutex with m_saveChanged publishes a running save to
 * readers. Fetching, counting, batch deletes and writing are handed to ContextFetcher,
 * StoreDeletions and ChangeWriter, each built on this context.
 */
#include "core/store/ManagedObjectContext.h"

#include "core/store/ChangeWriter.h"
#include "core/store/ContextFetcher.h"
#include "core/store/StoreDeletions.h"
#include "core/store/StoreFailure.h"
#include "core/store/StoreStatements.h"
#include "platform/Log.h"

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>

namespace {
// Mask of one attribute's flag in the 64-bit dirty and lazy-loaded sets: index 3 gives binary
// 1000.
quint64 bit(int index) { return quint64(1) << index; }

// Copies the strong references of m_updated or m_deleted into a list, in the hash map's order,
// which is unspecified.
QList<ManagedObjectPtr> objectsOf(const std::unordered_map<ManagedObject *, ManagedObjectPtr> &changed)
{
    QList<ManagedObjectPtr> objects;
    objects.reserve(qsizetype(changed.size()));
    for (const auto &entry : changed)
        objects.append(entry.second);
    return objects;
}
} // namespace

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStore> store) : m_store(std::move(store)) {}

// A context that refuses insert, edit and delete through refusesChange. readOnReader wraps each
// borrowed reader connection in one of these.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStore> store, ReadOnly)
    : m_store(std::move(store)),
      m_readOnly(true)
{
}

// Detaches every live registered object and every pending insert, so that none keeps pointing at a
// destroyed context. Weak entries whose objects are already gone are skipped by lock().
ManagedObjectContext::~ManagedObjectContext()
{
    std::lock_guard lock(m_mutex);
    for (auto &[entity, rows] : m_registered)
        for (const auto &weak : std::as_const(rows.rows))
            if (auto object = weak.lock())
                object->m_context = nullptr;
    for (const auto &object : std::as_const(m_inserted))
        object->m_context = nullptr;
}

std::shared_ptr<PersistentStore> ManagedObjectContext::store() const
{
    std::lock_guard lock(m_mutex);
    return m_store;
}

// Takes both locks: m_mutex for the context's state, and m_storeMutex because save and
// readOnReader read m_store under that lock alone. noteChange moves the generation, so a read that
// began on the old store is checked again with readsMatchStore.
void ManagedObjectContext::setStore(std::shared_ptr<PersistentStore> store)
{
    std::lock_guard lock(m_mutex);
    {
        std::lock_guard storeLock(m_storeMutex);
        m_store = std::move(store);
    }
    noteChange();
}

// Needs only m_storeMutex, because save copies the check under it and calls it with no lock held.
// An empty function removes the check.
void ManagedObjectContext::setStoreCheck(StoreCheck check)
{
    std::lock_guard storeLock(m_storeMutex);
    m_storeCheck = std::move(check);
}

// The caller holds m_mutex. m_unsaved follows the three pending sets. m_generation grows on every
// change, a swap of store included, and readOnReader compares it before and after its read.
void ManagedObjectContext::noteChange()
{
    m_unsaved = !m_inserted.isEmpty() || !m_updated.empty() || !m_deleted.empty();
    ++m_generation;
}

// On a read-only context this logs the operation's name and returns true, and callers then return
// without changing anything.
bool ManagedObjectContext::refusesChange(const char *operation) const
{
    if (m_readOnly)
        LOG_ERROR("ManagedObjectContext",
                  QStringLiteral("%1 refused: the context only reads").arg(QLatin1String(operation)));
    return m_readOnly;
}

void ManagedObjectContext::setMergePolicy(MergePolicy policy)
{
    std::lock_guard lock(m_mutex);
    m_mergePolicy = policy;
}

ManagedObjectContext::MergePolicy ManagedObjectContext::mergePolicy() const
{
    std::lock_guard lock(m_mutex);
    return m_mergePolicy;
}

void ManagedObjectContext::setAutomaticallyMergesChangesFromParent(bool merges)
{
    std::lock_guard lock(m_mutex);
    m_automaticallyMerges = merges;
}

bool ManagedObjectContext::automaticallyMergesChangesFromParent() const
{
    std::lock_guard lock(m_mutex);
    return m_automaticallyMerges;
}

// --- registration -------------------------------------------------------------------------

ManagedObjectPtr ManagedObjectContext::registeredObject(const EntityDescription &entity, qint64 rowId) const
{
    // Lookup only, with no entry created. Null when the entity has no table yet, when the row is
    // unknown, or when its object has been released.
    auto entityRows = m_registered.find(&entity);
    if (entityRows == m_registered.end())
        return nullptr;
    auto it = entityRows->second.rows.constFind(rowId);
    return it == entityRows->second.rows.cend() ? nullptr : it->lock();
}

ManagedObjectPtr ManagedObjectContext::objectForRow(const EntityDescription &entity, qint64 rowId)
{
    // Uniquing: while anyone holds it, there is one object per entity and row id. operator[]
    // creates the entity's table on first use, and a released object's row is given a fresh
    // object.
    EntityRows &entityRows = m_registered[&entity];
    auto it = entityRows.rows.find(rowId);
    if (it != entityRows.rows.end()) {
        if (auto object = it->lock())
            return object;
    }
    ManagedObjectPtr object = entity.make();
    object->m_context = this;
    object->m_rowId = rowId;
    entityRows.rows.insert(rowId, object);
    // Expired weak entries are swept only when the table outgrows sweepAt. The next sweep is then
    // set at twice the survivors, and at least 4096: after a sweep leaves 3000 live entries, the
    // next sweep comes past 6000.
    if (entityRows.rows.size() > entityRows.sweepAt) {
        entityRows.rows.removeIf([](const auto &entry) { return entry.value().expired(); });
        entityRows.sweepAt = std::max<qsizetype>(4096, entityRows.rows.size() * 2);
    }
    return object;
}

// True for this context's saved objects that are not pending delete, and for its pending inserts.
// A PendingDelete or Removed object is not alive.
bool ManagedObjectContext::isAlive(const ManagedObject &object) const
{
    return object.m_context == this
           && (object.m_state == ManagedObject::Registered || object.m_state == ManagedObject::PendingInsert);
}

void ManagedObjectContext::insert(const ManagedObjectPtr &object)
{
    if (!object)
        return;
    std::lock_guard lock(m_mutex);
    if (refusesChange("insert"))
        return;
    // An object of another context is refused with a log entry.
    if (object->m_context && object->m_context != this) {
        LOG_ERROR("ManagedObjectContext::insert()", QStringLiteral("record belongs to another context; not inserted"));
        return;
    }
    // Inserting an object that is pending delete here undoes the delete, and any unsaved edits it
    // carries are marked updated again. An object already here in any other state is left alone.
    if (object->m_context == this) {
        if (object->m_state == ManagedObject::PendingDelete) {
            m_deleted.erase(object.get());
            object->m_state = ManagedObject::Registered;
            if (object->m_dirty)
                markUpdated(*object);
            noteChange();
        }
        return;
    }
    // Only a fresh object goes on: no row id yet and still in the initial Registered state. A
    // Removed object, or one with a row, is ignored without a log.
    if (object->m_rowId != 0 || object->m_state != ManagedObject::Registered)
        return;
    const EntityDescription &entity = object->entity();
    object->m_values.resize(entity.attributes.size());
    // Attributes the caller has not set take their defaults. A lazy attribute counts as set when
    // its lazy-loaded bit is on, any other attribute when its dirty bit is. With only bit 1 dirty,
    // attribute 1 keeps its value and the others get defaults.
    for (size_t i = 0; i < entity.attributes.size(); ++i) {
        const bool set =
            entity.attributes[i].lazy ? bool(object->m_lazyLoaded & bit(int(i))) : bool(object->m_dirty & bit(int(i)));
        if (!set)
            object->m_values[i] = entity.attributes[i].defaultValue;
    }
    object->m_valuesLoaded = true;
    // Every lazy attribute counts as loaded, since a new object has no stored payload to read.
    object->m_lazyLoaded = ~quint64(0);
    object->m_context = this;
    object->m_state = ManagedObject::PendingInsert;
    object->m_insertSequence = m_nextSequence++;
    m_inserted.append(object);
    noteChange();
}

void ManagedObjectContext::markUpdated(ManagedObject &object)
{
    if (object.m_context != this || refusesChange("edit"))
        return;
    // Only a saved, registered object (row id above 0) joins m_updated, because a pending insert
    // is already in m_inserted. The generation moves in both cases.
    if (object.m_state == ManagedObject::Registered && object.m_rowId > 0)
        m_updated.emplace(&object, object.shared_from_this());
    noteChange();
}

void ManagedObjectContext::remove(ManagedObject &object)
{
    // keep holds the object alive to the end, since erasing it from m_updated, m_deleted and
    // m_inserted may drop its last strong references.
    ManagedObjectPtr keep = object.shared_from_this();
    if (object.m_rowId > 0) {
        auto entityRows = m_registered.find(&object.entity());
        if (entityRows != m_registered.end()) {
            auto it = entityRows->second.rows.find(object.m_rowId);
            // The registry entry is erased only if it still points at this very object, not at a
            // newer object made for the same row.
            if (it != entityRows->second.rows.end() && it->lock().get() == &object)
                entityRows->second.rows.erase(it);
        }
    }
    m_updated.erase(&object);
    m_deleted.erase(&object);
    m_storeDeleted.erase(&object);
    m_inserted.removeOne(keep);
    // Removed and detached: isAlive, insert and deleteObject all ignore it from now on.
    object.m_state = ManagedObject::Removed;
    object.m_context = nullptr;
    noteChange();
}

void ManagedObjectContext::cutLinksTo(ManagedObject &target) { cutLinksTo(target.entity(), {&target}); }

void ManagedObjectContext::cutLinksTo(const EntityDescription &targetEntity,
                                      const std::unordered_set<const ManagedObject *> &targets)
{
    if (targets.empty())
        return;
    auto cut = [&](ManagedObject &holder) {
        if (!holder.m_links)
            return;
        for (size_t i = 0; i < holder.entity().relationships.size(); ++i) {
            const RelationshipDescription &relationship = holder.entity().relationships[i];
            // Only relationships already loaded in memory are pruned, since an unloaded one holds
            // no objects here.
            if (&relationship.target() == &targetEntity && holder.m_links->relationships[i].loaded)
                holder.m_links->relationships[i].objects.removeIf(
                    [&](const ManagedObjectPtr &member) { return targets.count(member.get()) > 0; });
        }
    };
    // Entities with no relationship to the target entity are skipped without walking their rows.
    for (auto &[entity, rows] : m_registered) {
        bool links = false;
        for (const RelationshipDescription &relationship : entity->relationships)
            links = links || &relationship.target() == &targetEntity;
        if (!links)
            continue;
        for (const auto &weak : std::as_const(rows.rows))
            if (auto holder = weak.lock())
                cut(*holder);
    }
    // Pending inserts are not in m_registered, so they are walked separately.
    for (const auto &holder : std::as_const(m_inserted))
        cut(*holder);
}

void ManagedObjectContext::forgetInserted(ManagedObject &object)
{
    // An unsaved insert is dropped outright instead of being queued for deletion. Its owned
    // children are deleted first, then links to it are cut, then it leaves every set. The nested
    // deleteObject calls take m_mutex again while it is already held.
    ManagedObjectPtr keep = object.shared_from_this();
    const EntityDescription &entity = object.entity();
    for (size_t i = 0; i < entity.relationships.size(); ++i) {
        if (entity.relationships[i].kind != RelationshipDescription::Kind::OwnedMany)
            continue;
        // The children are copied first, because deleting each child cuts it out of this same
        // relationship list.
        const auto children = object.relationshipObjects(int(i));
        for (const auto &child : children)
            deleteObject(child);
    }
    cutLinksTo(object);
    remove(object);
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr &object)
{
    if (!object)
        return;
    std::lock_guard lock(m_mutex);
    if (object->m_context != this || refusesChange("delete"))
        return;
    // A pending insert never reached the store, so it is forgotten rather than queued for
    // deletion.
    if (object->m_state == ManagedObject::PendingInsert) {
        forgetInserted(*object);
        return;
    }
    // An object already pending delete or removed is left as it is, which also keeps the recursion
    // through owned children from queuing a record twice.
    if (object->m_state != ManagedObject::Registered)
        return;
    object->m_state = ManagedObject::PendingDelete;
    // The edits of a deleted record are dropped, so it is not written as an update too.
    m_updated.erase(object.get());
    m_deleted.emplace(object.get(), object);
    noteChange();
    const EntityDescription &entity = object->entity();
    // Owned (OwnedMany) children follow their owner into deletion, recursively. Each child list is
    // copied before the loop.
    for (size_t i = 0; i < entity.relationships.size(); ++i) {
        if (entity.relationships[i].kind != RelationshipDescription::Kind::OwnedMany)
            continue;
        const auto children = object->relationshipObjects(int(i));
        for (const auto &child : children)
            deleteObject(child);
    }
    // Last, every loaded relationship in this context that points at the record loses it.
    cutLinksTo(*object);
}

bool ManagedObjectContext::hasChanges() const
{
    std::lock_guard lock(m_mutex);
    return !m_inserted.isEmpty() || !m_updated.empty() || !m_deleted.empty();
}

QList<ManagedObjectPtr> ManagedObjectContext::insertedObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_inserted;
}

QList<ManagedObjectPtr> ManagedObjectContext::updatedObjects() const
{
    std::lock_guard lock(m_mutex);
    return objectsOf(m_updated);
}

QList<ManagedObjectPtr> ManagedObjectContext::deletedObjects() const
{
    std::lock_guard lock(m_mutex);
    return objectsOf(m_deleted);
}

int ManagedObjectContext::registeredObjectCount() const
{
    std::lock_guard lock(m_mutex);
    // Counts pending inserts plus registered objects still held somewhere. Expired weak entries
    // that wait for a sweep are not counted.
    int count = int(m_inserted.size());
    for (const auto &[entity, rows] : m_registered)
        for (const auto &weak : std::as_const(rows.rows))
            count += weak.expired() ? 0 : 1;
    return count;
}
// --- fetch --------------------------------------------------------------------------------

std::optional<QList<ManagedObjectPtr>> ManagedObjectContext::execute(const FetchRequestBase &request, StoreError *error)
{
    return ContextFetcher(*this).execute(request, error);
}

std::optional<qsizetype> ManagedObjectContext::count(const FetchRequestBase &request, StoreError *error)
{
    return ContextFetcher(*this).count(request, error, false);
}

std::optional<qsizetype> ManagedObjectContext::countOnReader(const FetchRequestBase &request, StoreError *error)
{
    // Differs from count only in the last argument, which is true here.
    return ContextFetcher(*this).count(request, error, true);
}

bool ManagedObjectContext::readOnReader(const std::function<void(ManagedObjectContext &reader)> &read)
{
    // The generation is read before the read, without m_mutex, and any change made during the read
    // moves it.
    const quint64 generation = m_generation;
    // A reader context is read-only, so a nested readOnReader from inside a read is refused.
    if (m_readOnly)
        return false;
    std::shared_ptr<PersistentStore> store;
    {
        std::lock_guard storeLock(m_storeMutex);
        store = m_store;
    }
    if (!store)
        return false;
    // The aliasing shared_ptr has an empty owner, so it points at the reader without owning it and
    // the temporary context never deletes the connection. beginRead opens the transaction that
    // fixes the snapshot and may return changes to overlay on it, and the COMMIT ends that read.
    // The result is true only if the reader answered and the context did not change meanwhile, or
    // still matches the store.
    const bool answered = store->withReader([&](PersistentStore &reader) {
        // The reader context borrows the connection for this read only.
        ManagedObjectContext context(std::shared_ptr<PersistentStore>(std::shared_ptr<PersistentStore>(), &reader),
                                     ReadOnly{});
        SQLite::Database &database = reader.database();
        if (const std::shared_ptr<const ChangeSnapshot> changes = beginRead(reader))
            changes->adoptInto(context);
        read(context);
        database.exec("COMMIT");
    });
    // Changes made meanwhile and not written yet would be missing from what was read.
    return answered && (m_generation == generation || readsMatchStore());
}

std::shared_ptr<const ChangeSnapshot> ManagedObjectContext::beginRead(PersistentStore &reader)
{
    SQLite::Database &database = reader.database();
    // The first read fixes the snapshot. A save commits under the save lock, or without it when
    // it inserted a row, which then tells whether the snapshot holds the commit; and changes are
    // copied under the context's lock, which a save holds until it has committed.
    const auto fix = [&] {
        // BEGIN is deferred, so the snapshot is fixed only by the first read: hence the query on
        // sqlite_master right after it.
        database.exec("BEGIN");
        database.exec("SELECT 1 FROM sqlite_master LIMIT 1");
    };
    // Under m_saveMutex the loop chooses what to overlay. It overlays nothing if a published save
    // has committed or the store already matches the context. It overlays the save's snapshot if
    // that save's commit cannot be in the snapshot, or a copy of the unsaved changes if m_mutex is
    // free. Otherwise it waits briefly and tries again.
    std::unique_lock saveLock(m_saveMutex);
    for (;;) {
        if (m_saving) {
            fix();
            if (m_savingCommitted)
                return nullptr;
            // No probe yet: the commit either runs in commitSave under this lock or has not begun,
            // so the snapshot cannot hold it.
            if (!m_savingProbe.entity)
                return m_saving; // the commit waits for this lock
            // The commit runs without the lock: the save's first new row tells whether the
            // snapshot holds it.
            const SaveProbe probe = m_savingProbe;
            std::shared_ptr<const ChangeSnapshot> saving = m_saving;
            saveLock.unlock();
            // The probe runs with the lock released. A save's transaction commits as a whole, so
            // if its first new row is visible the snapshot holds every change and there is nothing
            // to overlay.
            SQLite::Statement &row = reader.statement(StoreStatements::sqlFor(*probe.entity).selectValues);
            row.bind(1, int64_t(probe.rowId));
            const bool committed = row.executeStep();
            row.reset();
            return committed ? nullptr : saving;
        }
        if (readsMatchStore()) {
            fix();
            return nullptr;
        }
        // Unsaved changes that no save writes yet: copied under the context's lock. A save
        // about to write them takes it first and publishes them at once.
        std::unique_lock contextLock(m_mutex, std::try_to_lock);
        if (contextLock.owns_lock()) {
            fix();
            QList<ManagedObjectPtr> inserts, updates, deletes;
            collectChanges(inserts, updates, deletes);
            return std::make_shared<const ChangeSnapshot>(inserts, updates, deletes);
        }
        // wait_for releases m_saveMutex so that publishSave can run. The 1 ms bound also covers
        // any holder of m_mutex that never publishes.
        m_saveChanged.wait_for(saveLock, std::chrono::milliseconds(1));
    }
}

bool ManagedObjectContext::validate(const FetchRequestBase &request, StoreError *error)
{
    return ContextFetcher(*this).validate(request, error);
}

quint64 ManagedObjectContext::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// --- batch delete and merge ---------------------------------------------------------------

std::optional<QList<qint64>> ManagedObjectContext::executeBatchDelete(const EntityDescription &entity,
                                                                      const std::optional<Predicate> &predicate,
                                                                      StoreError *error)
{
    return StoreDeletions(*this).executeBatchDelete(entity, predicate, error);
}

void ManagedObjectContext::mergeDeletedObjects(const QList<ManagedObjectPtr> &objects)
{
    StoreDeletions(*this).mergeDeletedObjects(objects);
}

void ManagedObjectContext::mergeStoreChanges(const EntityDescription &entity, const QList<qint64> &changedRows,
                                             const QList<qint64> &deletedRows)
{
    StoreDeletions(*this).mergeStoreChanges(entity, changedRows, deletedRows);
}

// --- save ---------------------------------------------------------------------------------

bool ManagedObjectContext::save(StoreError *error)
{
    // Returns at once without the store check when nothing is pending.
    if (!hasChanges())
        return true;
    // The check is copied under m_storeMutex and called with no lock held, since CoreDataStack's
    // check may stop sync, whose thread may be waiting for this context's lock. A false check
    // fails the save, with error as the check left it.
    std::unique_lock checkLock(m_storeMutex);
    const StoreCheck check = m_storeCheck;
    checkLock.unlock();
    if (check && !check(error))
        return false;
    ChangeWriter::EncodedTexts texts = ChangeWriter::encodeLargeTexts(*this);
    // Another connection's write (a sync import) is waited for before the lock is taken, so that
    // lists go on reading through the context meanwhile.
    std::shared_ptr<PersistentStore> writer;
    {
        std::lock_guard storeLock(m_storeMutex);
        writer = m_store;
    }
    if (writer)
        writer->waitForWriter();
    // Set by writeChanges. The checkpoint runs only after m_mutex is released, because its first
    // step copies the log on another connection while the lock is free.
    bool large = false;
    {
        std::lock_guard lock(m_mutex);
        if (!writeChanges(error, texts, large))
            return false;
    }
    if (large)
        checkpoint();
    return true;
}

void ManagedObjectContext::collectChanges(QList<ManagedObjectPtr> &inserts, QList<ManagedObjectPtr> &updates,
                                          QList<ManagedObjectPtr> &deletes) const
{
    // Owners before the records they own, so owned rows can point at their owner's new row.
    for (const auto &object : std::as_const(m_inserted))
        if (object->entity().ownerColumn.isEmpty())
            inserts.append(object);
    for (const auto &object : std::as_const(m_inserted))
        if (!object->entity().ownerColumn.isEmpty())
            inserts.append(object);
    // Updates and then deletes follow in hash-map order.
    for (const auto &entry : m_updated)
        updates.append(entry.second);
    for (const auto &entry : m_deleted)
        deletes.append(entry.second);
}

void ManagedObjectContext::publishSave(std::shared_ptr<const ChangeSnapshot> changes)
{
    {
        // A new snapshot, or null at the end of a save, also resets the committed flag and the
        // probe. notify_all wakes readers waiting in beginRead.
        std::lock_guard saveLock(m_saveMutex);
        m_saving = std::move(changes);
        m_savingCommitted = false;
        m_savingProbe = {};
    }
    m_saveChanged.notify_all();
}

bool ManagedObjectContext::writeChanges(StoreError *error, ChangeWriter::EncodedTexts &texts, bool &large)
{
    // Checked again under m_mutex, since another save may have written everything between save's
    // own check and taking the lock.
    if (!hasChanges())
        return true;
    QList<ManagedObjectPtr> inserts, updates, deletes;
    collectChanges(inserts, updates, deletes);
    // Only the lazy payloads of inserted and updated records count toward kCheckpointAfterBytes.
    // Two inserts with 3 MB and 4 MB of payload give 7 MB, and deletes add nothing.
    qint64 payloadBytes = 0;
    for (const auto *changed : {&inserts, &updates}) {
        for (const auto &object : *changed)
            payloadBytes += object->lazyPayloadBytes();
    }
    // Readers take the changes in while the save writes them; taken back once it has settled its
    // records, or failed.
    publishSave(std::make_shared<const ChangeSnapshot>(inserts, updates, deletes));
    // The destructor runs publishSave(nullptr) on every way out of this function, so readers stop
    // overlaying a save once it has settled or failed.
    struct Publication {
        ManagedObjectContext &context;
        ~Publication() { context.publishSave(nullptr); }
    } publication{*this};
    // On failure this returns before anything is settled: records keep their states and dirty
    // bits, and the sets stay as they were for a later save.
    if (!ChangeWriter(*this, texts).write(inserts, updates, deletes, error))
        return false;

    // Clears the dirty bits, drops written lazy values together with their loaded bits, marks
    // relationships and the owner link clean, and takes the owner's row id, which is known once
    // the owner's row is written.
    auto settle = [](ManagedObject &object) {
        object.m_dirty = 0;
        // Written payloads are read again from the store when next asked for, not kept.
        const auto &attributes = object.entity().attributes;
        for (size_t i = 0; i < attributes.size() && i < object.m_values.size(); ++i) {
            if (attributes[i].lazy)
                object.m_values[i] = StoreValue();
        }
        object.m_lazyLoaded = 0;
        if (object.m_links) {
            for (auto &state : object.m_links->relationships)
                state.dirty = false;
            object.m_links->ownerDirty = false;
            if (auto owner = object.m_links->owner.lock())
                object.m_links->ownerRowId = owner->m_rowId;
        }
    };
    // New rows join the registry under the row id the write gave them, and become Registered.
    for (const auto &object : std::as_const(inserts)) {
        object->m_state = ManagedObject::Registered;
        m_registered[&object->entity()].rows.insert(object->m_rowId, object);
        settle(*object);
    }
    for (const auto &object : std::as_const(updates))
        settle(*object);
    // Deleted records leave the registry and every set, and are detached.
    for (const auto &object : std::as_const(deletes))
        remove(*object);
    m_inserted.clear();
    m_updated.clear();
    noteChange();
    large = payloadBytes >= kCheckpointAfterBytes;
    return true;
}

void ManagedObjectContext::commitSave(SQLite::Transaction &transaction, const ManagedObject *firstInsert)
{
    std::unique_lock saveLock(m_saveMutex);
    // When the first insert has a row id, its entity and row become the probe and the commit runs
    // with m_saveMutex released. Otherwise the commit runs under the lock, so a reader in
    // beginRead sees it either fully done or not begun.
    if (firstInsert && firstInsert->m_rowId > 0) {
        // Readers tell by this row whether their snapshot holds the commit: it runs without the
        // lock (the commit of a large copy rewrites much of the log's frames).
        m_savingProbe = {&firstInsert->entity(), firstInsert->m_rowId};
        saveLock.unlock();
        transaction.commit();
        saveLock.lock();
    } else {
        transaction.commit();
    }
    // Set under the lock in both branches, after which beginRead overlays nothing for this save.
    m_savingCommitted = true;
}

void ManagedObjectContext::checkpoint()
{
    // A large write leaves a write-ahead log as large. Its pages are copied into the store on a
    // connection of their own while the lock is free; then this connection empties the log, which
    // takes little once it is copied. Emptied here: emptying it from another connection would
    // leave a read open here on a log that is gone, and its next write would fail as locked.
    const std::shared_ptr<PersistentStore> copied = store();
    if (copied)
        copied->copyLogIntoStore();
    // The lock is taken and m_store checked again, since the store may have been swapped or
    // dropped since store() was read.
    std::lock_guard lock(m_mutex);
    if (!m_store)
        return;
    try {
        m_store->database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception &error) {
        LOG_WARNING("ManagedObjectContext::checkpoint()",
                    QStringLiteral("Checkpoint failed. ") + storeFailureKind(error));
    }
}

void ManagedObjectContext::saveContext()
{
    // Not under the lock: the store check may stop sync, whose thread may be waiting for it.
    if (!hasChanges())
        return;
    // Failures are only logged, and callers get no result.
    StoreError error;
    if (!save(&error)) {
        LOG_ERROR("saveContext()", QStringLiteral("Unresolved error ") + error.text());
    }
}
