#pragma once
// The one owner of the history store: its container (rebuilt when mirroring is switched) and the
// main context that every read and write goes through, which stays the same for the life of the
// process. Mirroring follows "enableCloudSync" of the cloud key-value store at each rebuild;
// quota and rate-limit errors of the mirror switch it off. Any thread; the work of a rebuild and
// of the cloud callbacks runs under the main context's lock.

#include "core/store/ManagedObjectContext.h"
#include "core/store/PersistentContainer.h"
#include "platform/CloudMirror.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class SerialQueue;

class CoreDataStack : public QObject {
    Q_OBJECT
public:
    static inline const QString kContainerIdentifier = QStringLiteral("TaviPaste.PBHistory");
    static inline const QString kModelName = QStringLiteral("PBHistory");

    // Made on first use and never destroyed: it is shut down explicitly before the program ends.
    static CoreDataStack &shared();
    // Drops the shared stack; the next shared() builds one on the current data folder (tests).
    static void resetShared();
    // Shuts the shared stack down, if one was made, and stops its store's threads (at quit, before
    // main returns).
    static void shutDownShared();

    // A stack on `storePath` (default: PBHistory.sqlite in the data folder); builds the container.
    explicit CoreDataStack(const QString &storePath = {});
    ~CoreDataStack();
    CoreDataStack(const CoreDataStack &) = delete;
    CoreDataStack &operator=(const CoreDataStack &) = delete;

    std::shared_ptr<ManagedObjectContext> managedContext() const { return m_managedContext; }
    // A second context on its own connection, made on first use.
    std::shared_ptr<ManagedObjectContext> backgroundContext();
    std::shared_ptr<PersistentContainer> storeContainer() const;

    // (Re)builds the container from the current "enableCloudSync"; nothing after shutDown().
    void setupContainer();
    // Stops the mirror for good and drops the subscription to mirror events, and empties the
    // store's log into its file. The store stays open for the contexts that still use it. Once;
    // the destructor calls it.
    void shutDown();
    bool isMirroring() const;

    // The store's remote-change notification: records "lastSyncDate", takes the imported rows
    // into the main context and posts "remoteDataChanged" on the main queue.
    void storeRemoteChange(const CloudRemoteChanges &changes = {});
    // Reaction to one event of the mirror.
    void handleCloudKitEvent(const CloudMirrorEvent &event, const QVariantMap &userInfo);

    // The problem found when the store was first opened, if any (for the shell to show).
    std::optional<StoreProblem> storeProblem() const;

    // When another program has replaced the store's file (renamed another file over it: a backup
    // restore, rsync, a file-sync service) or removed it, copies the session's history from the
    // file still open to a new file beside it and goes on there, sync included; the file at the
    // path is left untouched. Before each save of the main context, before a rebuild, at quit, and
    // soon after the store's folder changes. False, with `error` set, when the history could not
    // be copied: nothing is written until it can be. Any thread, without the context's lock.
    bool keepHistoryIfStoreReplaced(StoreError *error = nullptr);
    // The replacement this session met, if any: the store's own path and where the history is.
    std::optional<StoreProblem> storeReplacement() const;
    // What the user is to be told of it: once, to whoever asks first (empty after that).
    QString takeUntoldReplacement();

    // The file the history is in now (another file than the one it started with after a
    // replacement).
    QString storePath() const;

Q_SIGNALS:
    // A rebuild of the container could not use the store as it was found; the text to show the
    // user. On the thread of the rebuild, with no lock held.
    void storeProblemFound(const QString &message);
    // The store's file was replaced and the history kept beside it (takeUntoldReplacement() says
    // what to tell). On the thread of the save, with no lock held.
    void storeReplaced();

private:
    // Builds a container on m_storePath around `adopt` (when given) or a store opened there, and
    // moves the main context onto it. With the context's lock.
    void buildContainer(std::shared_ptr<PersistentStore> adopt, std::optional<StoreProblem> &newProblem);
    // Has the store's folder watched, so that a replaced file is noticed at once (a connection
    // another program opens on the new file meanwhile would read the session's log as its own).
    void watchStoreFolder();

    QString m_storePath;
    std::shared_ptr<ManagedObjectContext> m_managedContext;
    std::shared_ptr<ManagedObjectContext> m_backgroundContext;
    std::shared_ptr<PersistentContainer> m_storeContainer;
    std::optional<CloudMirrorEvents::Token> m_eventSubscription;
    std::optional<StoreProblem> m_storeProblem;
    std::optional<StoreProblem> m_replacement;
    bool m_replacementTold = false;
    QFileSystemWatcher *m_folderWatcher = nullptr; // on the stack's thread
    std::unique_ptr<SerialQueue> m_keeper;         // where a change of the folder is looked into
    std::atomic<bool> m_keeperAsked{false};
    bool m_mirroring = false;
    bool m_shutDown = false;
};
