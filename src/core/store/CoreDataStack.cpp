#include "core/store/CoreDataStack.h"

#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "core/store/DebugOutput.h"
#include "core/store/PBCategoryRecord.h"
#include "core/store/PBItemRecord.h"
#include "core/store/PBPasteboardDataRecord.h"
#include "platform/DispatchQueue.h"
#include "platform/Analytics.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QThread>

#include <utility>

namespace {
QMutex g_sharedMutex;
// Never destroyed: what a stack's destructor stops (the mirror, the event subscription) lives in
// other process-wide objects, which may be gone at exit. shutDownShared() stops it in time.
std::unique_ptr<CoreDataStack> &sharedInstance()
{
    static auto *stack = new std::unique_ptr<CoreDataStack>;
    return *stack;
}

QString defaultStorePath() { return Paths::dataDirectory() + QLatin1Char('/') + PersistentStore::kFileName; }

QString describe(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + it.value().toString();
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}

// The object is the error, if any; nothing reads more of it.
void postCloudSyncStateChanged(const CloudError *error)
{
    NotificationCenter::defaultCenter().post(NotificationName::cloudSyncStateChanged, error);
}

// Mirroring goes off: the cloud key-value store is told first, then the store is saved and rebuilt.
void switchMirroringOff(CoreDataStack &stack)
{
    TaviSettings::shared().setEnableCloudSync(false);
    stack.managedContext()->saveContext();
    stack.setupContainer();
}
} // namespace

CoreDataStack &CoreDataStack::shared()
{
    QMutexLocker lock(&g_sharedMutex);
    if (sharedInstance())
        return *sharedInstance();
    sharedInstance() = std::make_unique<CoreDataStack>();
    return *sharedInstance();
}

void CoreDataStack::resetShared()
{
    CoreDataStack *old = nullptr;
    {
        QMutexLocker lock(&g_sharedMutex);
        // Kept alive: managers made earlier may still point at the old stack's context.
        static auto *retired = new std::vector<std::unique_ptr<CoreDataStack>>;
        if (sharedInstance()) {
            old = sharedInstance().get();
            retired->push_back(std::move(sharedInstance()));
        }
    }
    // Never destroyed either: its mirror stops now.
    if (old)
        old->shutDown();
}

void CoreDataStack::shutDownShared()
{
    CoreDataStack *stack = nullptr;
    {
        QMutexLocker lock(&g_sharedMutex);
        stack = sharedInstance().get();
    }
    if (!stack)
        return;
    stack->shutDown();
    // No thread of the store runs on while the process ends.
    std::shared_ptr<PersistentStore> store;
    {
        std::lock_guard lock(stack->m_managedContext->mutex());
        store = stack->m_managedContext->store();
    }
    if (store)
        store->stopIndexing();
}

CoreDataStack::CoreDataStack(const QString &storePath)
    : m_storePath(storePath.isEmpty() ? defaultStorePath() : storePath),
      m_managedContext(std::make_shared<ManagedObjectContext>(nullptr))
{
    setupContainer();
    m_managedContext->setStoreCheck([this](StoreError *error) { return keepHistoryIfStoreReplaced(error); });
    watchStoreFolder();
}

void CoreDataStack::watchStoreFolder()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return; // no event loop here to deliver the folder's changes
    m_keeper = std::make_unique<SerialQueue>(QStringLiteral("com.tavi.storeKeeper"));
    m_folderWatcher = new QFileSystemWatcher(this);
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Looked into off this thread: a copy of the history takes as long as the disk.
        if (!m_keeperAsked.exchange(true)) {
            m_keeper->async([this] {
                m_keeperAsked = false;
                keepHistoryIfStoreReplaced();
            });
        }
    });
    m_folderWatcher->addPath(QFileInfo(m_storePath).absolutePath());
}

CoreDataStack::~CoreDataStack()
{
    shutDown();
    m_managedContext->setStoreCheck({}); // the context may outlive the stack
}

void CoreDataStack::shutDown()
{
    // Nothing is looked into after the last check below.
    if (m_keeper)
        m_keeper->shutdown();
    std::optional<CloudMirrorEvents::Token> subscription;
    std::shared_ptr<PersistentContainer> container;
    {
        std::lock_guard lock(m_managedContext->mutex());
        if (std::exchange(m_shutDown, true))
            return;          // once: the quit's outcome may be logged after the first
        m_mirroring = false; // late events of the mirror are ignored
        subscription = std::exchange(m_eventSubscription, std::nullopt);
        container = m_storeContainer;
    }
    // Without the context's lock: an event being delivered, or an import being taken into the
    // context, takes it while the mirror waits for them to end.
    if (subscription)
        CloudMirrorEvents::shared().unsubscribe(*subscription);
    if (container)
        container->stopMirroring();
    keepHistoryIfStoreReplaced();
    // The last save is done: the store file alone then holds the history, as a backup copy of
    // it expects.
    std::lock_guard lock(m_managedContext->mutex());
    if (const std::shared_ptr<PersistentStore> store = m_managedContext->store())
        store->finishWriting();
}

std::shared_ptr<ManagedObjectContext> CoreDataStack::backgroundContext()
{
    std::lock_guard lock(m_managedContext->mutex());
    if (!m_backgroundContext) {
        bool temporary = !m_managedContext->store() || m_managedContext->store()->isTemporary();
        // Never on a file that replaced the store's: the next save moves the history off it first.
        temporary = temporary || m_managedContext->store()->isReplaced();
        m_backgroundContext = std::make_shared<ManagedObjectContext>(
            temporary ? PersistentStore::openTemporary() : PersistentStore::open(m_storePath).store);
    }
    return m_backgroundContext;
}

std::shared_ptr<PersistentContainer> CoreDataStack::storeContainer() const
{
    std::lock_guard lock(m_managedContext->mutex());
    return m_storeContainer;
}

bool CoreDataStack::isMirroring() const
{
    std::lock_guard lock(m_managedContext->mutex());
    return m_mirroring;
}

std::optional<StoreProblem> CoreDataStack::storeProblem() const
{
    std::lock_guard lock(m_managedContext->mutex());
    return m_storeProblem;
}

QString CoreDataStack::storePath() const
{
    std::lock_guard lock(m_managedContext->mutex());
    return m_storePath;
}

std::optional<StoreProblem> CoreDataStack::storeReplacement() const
{
    std::lock_guard lock(m_managedContext->mutex());
    return m_replacement;
}

QString CoreDataStack::takeUntoldReplacement()
{
    std::lock_guard lock(m_managedContext->mutex());
    if (!m_replacement || std::exchange(m_replacementTold, true))
        return {};
    return m_replacement->message();
}

bool CoreDataStack::keepHistoryIfStoreReplaced(StoreError *error)
{
    std::shared_ptr<PersistentContainer> container;
    {
        std::lock_guard lock(m_managedContext->mutex());
        const std::shared_ptr<PersistentStore> store = m_managedContext->store();
        if (!store || !store->isReplaced())
            return true;
        container = m_storeContainer;
    }
    // Sync writes through connections of its own: it stops before the history is copied and
    // starts again on the copy. Without the lock, which its thread may be waiting for.
    if (container)
        container->stopMirroring();
    {
        std::lock_guard lock(m_managedContext->mutex());
        const std::shared_ptr<PersistentStore> store = m_managedContext->store();
        if (!store || !store->isReplaced())
            return true; // kept by another thread meanwhile
        const QString path = store->path();
        LOG_ERROR(
            "CoreDataStack::keepHistoryIfStoreReplaced()",
            QStringLiteral("[-] another program replaced the store file %1; keeping the history beside it").arg(path));
        const QString aside = store->keepAside(error);
        if (aside.isEmpty())
            return false; // sync stays stopped: it would write on into the replaced file
        PersistentStore::OpenResult kept = PersistentStore::open(aside);
        if (kept.problem || kept.store->isTemporary()) {
            LOG_ERROR("CoreDataStack::keepHistoryIfStoreReplaced()",
                      QStringLiteral("The history copied to %1 could not be opened").arg(aside));
            if (error) {
                error->description = kept.problem ? kept.problem->message() : QString();
                error->failureKind = QStringLiteral("copy of a replaced store not opened");
            }
            return false;
        }
        LOG_WARNING("CoreDataStack::keepHistoryIfStoreReplaced()",
                    QStringLiteral("[+] the history is kept at %1 from now on; %2 is left to the file that replaced it")
                        .arg(aside, path));
        m_storePath = aside;
        m_backgroundContext.reset();
        const bool removed = !QFileInfo::exists(path);
        m_replacement =
            StoreProblem{removed ? StoreProblem::Kind::Removed : StoreProblem::Kind::Replaced, path, aside, {}, 0};
        m_replacementTold = false;
        std::optional<StoreProblem> ignored;
        if (m_shutDown)
            m_managedContext->setStore(kept.store);
        else
            buildContainer(kept.store, ignored);
    }
    Q_EMIT storeReplaced();
    return true;
}

void CoreDataStack::setupContainer()
{
    // A container opened on a path another file has taken would read that file with the log of
    // the one still open.
    keepHistoryIfStoreReplaced();
    std::optional<StoreProblem> newProblem;
    {
        std::lock_guard lock(m_managedContext->mutex());
        if (m_shutDown)
            return; // nothing is rebuilt once the stack has shut down
        // A store that has no file (the fallback after a problem) is kept across rebuilds.
        std::shared_ptr<PersistentStore> current = m_managedContext->store();
        buildContainer(current && current->isTemporary() ? current : nullptr, newProblem);
    }
    if (newProblem) {
        LOG_ERROR("setupContainer()", newProblem->message());
        Q_EMIT storeProblemFound(newProblem->message());
    }
}

void CoreDataStack::buildContainer(std::shared_ptr<PersistentStore> adopt, std::optional<StoreProblem> &newProblem)
{
    const std::shared_ptr<PersistentContainer> previous = m_storeContainer;
    auto container = std::make_shared<PersistentContainer>(kModelName, m_storePath);
    if (container->persistentStoreDescriptions().isEmpty())
        qFatal("###setupContainer(): Failed to retrieve a persistent store description.");
    PersistentStoreDescription &description = container->persistentStoreDescriptions().first();
    description.persistentHistoryTracking = true;
    description.manualVacuum = true;
    description.remoteChangeNotificationPost = true;
    m_managedContext->setMergePolicy(ManagedObjectContext::MergePolicy::PropertyObjectTrump);

    const bool mirroring = TaviSettings::shared().enableCloudSync();
    if (mirroring) {
        description.cloudContainerIdentifier = kContainerIdentifier;
        container->setRemoteChangeHandler([this](const CloudRemoteChanges &changes) { storeRemoteChange(changes); });
    } else {
        description.cloudContainerIdentifier.reset();
    }
    // The old mirror stops before the new one may start on the same file.
    if (previous)
        previous->stopMirroring();

    container->loadPersistentStores(
        [&](const PersistentStoreDescription &loaded, const std::optional<StoreProblem> &problem) {
            if (problem) {
                DebugOutput::print(QStringLiteral("Unresolved error ") + problem->detail + QStringLiteral(", ")
                                   + problem->message());
                newProblem = problem;
            } else {
                DebugOutput::print(QStringLiteral("Store URL:") + loaded.url);
            }
        },
        adopt);
    m_storeContainer = container;
    m_managedContext->setStore(container->store());
    m_managedContext->setAutomaticallyMergesChangesFromParent(true);
    m_mirroring = mirroring && container->mirror();

    // One subscription to mirror events for the life of the stack.
    if (TaviSettings::shared().enableCloudSync() && !m_eventSubscription) {
        m_eventSubscription =
            CloudMirrorEvents::shared().subscribe([this](const CloudMirrorEvent &event, const QVariantMap &userInfo) {
                handleCloudKitEvent(event, userInfo);
            });
    }
    if (newProblem && !m_storeProblem)
        m_storeProblem = newProblem;
}

void CoreDataStack::storeRemoteChange(const CloudRemoteChanges &changes)
{
    DebugOutput::print(QStringLiteral("---]]] notification fired"));
    // Saving the defaults waits for the disk: during a long import, at most twice a minute.
    const QDateTime now = QDateTime::currentDateTime();
    TaviSettings &settings = TaviSettings::shared();
    const QDateTime last = settings.lastSyncDate();
    if (!last.isValid() || last > now || last.secsTo(now) >= 30)
        settings.setLastSyncDate(now);
    if (changes.changedRows.isEmpty() && changes.deletedRows.isEmpty())
        return;
    // The import wrote through another connection: loaded records read again, deleted ones leave.
    for (const EntityDescription *entity : {&PBItemRecord::entityDescription(), &PBCategoryRecord::entityDescription(),
                                            &PBPasteboardDataRecord::entityDescription()}) {
        const QList<qint64> changed = changes.changedRows.value(entity->name);
        const QList<qint64> deleted = changes.deletedRows.value(entity->name);
        if (!changed.isEmpty() || !deleted.isEmpty())
            m_managedContext->mergeStoreChanges(*entity, changed, deleted);
    }
    MainQueue::async([] { NotificationCenter::defaultCenter().post(NotificationName::remoteDataChanged, nullptr); });
}

void CoreDataStack::handleCloudKitEvent(const CloudMirrorEvent &event, const QVariantMap &userInfo)
{
    if (!isMirroring())
        return; // a late event of a mirror that was stopped
    if (!event.endDate) {
        DebugOutput::print(QStringLiteral("Starting an event..."));
        return;
    }
    switch (event.type) {
    case CloudMirrorEvent::Type::Setup: DebugOutput::print(QStringLiteral("Setup finished!")); break;
    case CloudMirrorEvent::Type::Export: DebugOutput::print(QStringLiteral("An export finished!")); break;
    case CloudMirrorEvent::Type::Import:
        DebugOutput::print(QStringLiteral("An import finished!"));
        if (event.succeeded) {
            DebugOutput::print(QStringLiteral("And it succeeded!"));
            postCloudSyncStateChanged(nullptr);
        } else {
            DebugOutput::print(QStringLiteral("But it failed!"));
            Analytics::trackEvent(QStringLiteral("iCloudSyncEventFailed"),
                                  {{QStringLiteral("event"), event.description()}});
        }
        break;
    }
    if (!event.error)
        return;
    const CloudError &error = *event.error;
    Analytics::trackEvent(QStringLiteral("iCloudSyncFailed"),
                          {{QStringLiteral("code"), QString::number(error.code)},
                           {QStringLiteral("description"), error.localizedDescription},
                           {QStringLiteral("userInfo"), userInfo.isEmpty() ? QString() : describe(userInfo)}});
    postCloudSyncStateChanged(&error);
    if (!error.isCloudError())
        return;
    if (error.code == int(CloudErrorCode::PartialFailure)) {
        const QVariant partial = error.userInfo.value(QStringLiteral("CKPartialErrorsByItemIDKey"));
        if (partial.metaType().id() == QMetaType::QVariantMap) {
            Analytics::trackEvent(
                QStringLiteral("iCloudSyncPartialFailure"),
                {{QStringLiteral("description"), error.localizedDescription},
                 {QStringLiteral("userInfo"), QStringLiteral("partialErrors #") + describe(partial.toMap())}});
        } else {
            Analytics::trackEvent(QStringLiteral("iCloudSyncPartialFailure"),
                                  {{QStringLiteral("description"), error.localizedDescription}});
        }
        return;
    }
    Analytics::trackEvent(
        QStringLiteral("iCloudSyncFailed"),
        {{QStringLiteral("code"), error.codeName()}, {QStringLiteral("description"), error.localizedDescription}});
    switch (static_cast<CloudErrorCode>(error.code)) {
    case CloudErrorCode::RequestRateLimited:
    case CloudErrorCode::QuotaExceeded:
        switchMirroringOff(*this);
        postCloudSyncStateChanged(&error);
        break;
    case CloudErrorCode::NetworkUnavailable:
    case CloudErrorCode::NetworkFailure: postCloudSyncStateChanged(&error); break;
    default: break;
    }
}
