/*
 * Builds the history components and forwards each public call to one of them: HistoryRecords holds
 * the items, PasteboardCapture records copies, HistoryQueries lists them, HistoryCopyOut turns
 * items back into pasteboard data, and HistoryEdits, HistoryClearing and HistoryNotes change them.
 * The constructor hands each component references to the settings, problems, saver and save
 * scheduler and to components built before it, and every save goes through one scheduler whose
 * function also trims memory. Copy-outs reach the pasteboard only through writeCopyOut, which
 * checks that the write took. The asynchronous copy and drag variants read on the copy-out queue
 * and finish on the main thread through a weak reference.
 */
#include "capture/TaviPBManager.h"

#include "capture/HistoryAnnouncements.h"
#include "capture/HistoryClearing.h"
#include "capture/HistoryCopyOut.h"
#include "capture/HistoryEdits.h"
#include "capture/HistoryNotes.h"
#include "capture/HistoryQueries.h"
#include "capture/HistoryRecords.h"
#include "capture/PasteboardCapture.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "platform/DispatchQueue.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QThread>

TaviPBManager &TaviPBManager::shared()
{
    // Never destroyed: its destructor would reach the pasteboard and the store, other
    // process-wide objects that may be gone at exit.
    static auto *manager = new TaviPBManager(Pasteboard::general(), Workspace::shared(), PBCategoryManager::shared());
    return *manager;
}

TaviPBManager::TaviPBManager(Pasteboard &pasteboard, Workspace &workspace, PBCategoryManager &categoryManager)
    : m_pasteboard(pasteboard),
      m_workspace(workspace),
      m_categoryManager(categoryManager),
      m_settings(TaviSettings::shared()),
      m_saver(categoryManager.context(), m_problems),
      m_saveScheduler([this] {
          // The scheduler calls this on its own thread, or on the caller's for flush() and
          // finish(), so the trim below must pick a thread.
          const bool saved = m_saver.save();
          // What the saved payloads took goes back to the system. The trim walks every heap and
          // holds each one meanwhile: a save the GUI thread runs leaves it to a worker.
          if (MainQueue::isCurrent())
              GlobalQueue::async(&Memory::trim);
          else
              Memory::trim();
          // The saver's result is returned untouched by the trim: false keeps the save pending and
          // the scheduler retries it later.
          return saved;
      }),
      m_unreadableSettings(std::make_unique<UnreadableSettingNotice>(m_problems)),
      m_records(std::make_unique<HistoryRecords>(categoryManager, m_saveScheduler)),
      m_capture(std::make_unique<PasteboardCapture>(pasteboard, workspace, m_settings, *m_records, m_saveScheduler,
                                                    m_problems, *m_unreadableSettings)),
      m_queries(std::make_unique<HistoryQueries>(m_settings, *m_records)),
      m_copyOut(std::make_unique<HistoryCopyOut>(m_settings, *m_records, m_problems)),
      m_edits(std::make_unique<HistoryEdits>(*m_records)),
      m_clearing(std::make_unique<HistoryClearing>(m_settings, *m_records, *m_queries, *m_unreadableSettings)),
      m_notes(std::make_unique<HistoryNotes>(m_settings, *m_records))
{
}

// Runs only for managers built directly; the shared one is never destroyed.
TaviPBManager::~TaviPBManager() { shutDown(); }

void TaviPBManager::shutDown()
{
    stopCapture();
    // Flushed last, after capture and confirmed clears have stopped, so their final changes are in
    // the save; flush() writes only when a save is pending.
    m_saveScheduler.flush();
}

void TaviPBManager::stopCapture()
{
    // Detached first so no new change enters while the confirmed clears finish, then drained so
    // capture work already queued still runs before its queue stops.
    m_capture->detach();
    m_clearing->finishBackgroundClears(); // finishes a clear the user confirmed
    m_capture->drain();
    m_copyOutQueue.shutdown(); // a copy-out still reading is not written
}

// ---------------------------------------------------------------------------------------------
// State

std::optional<PBSearchFilter> TaviPBManager::filter() const { return m_queries->filter(); }
void TaviPBManager::setFilter(std::optional<PBSearchFilter> filter) { m_queries->setFilter(std::move(filter)); }
bool TaviPBManager::isPaused() const { return m_capture->isPaused(); }
void TaviPBManager::setPaused(bool paused) { m_capture->setPaused(paused); }
bool TaviPBManager::isProcessing() const { return m_capture->isProcessing(); }
qint64 TaviPBManager::lastChangeCount() const { return m_capture->lastChangeCount(); }
qint64 TaviPBManager::lostCopyCount() const { return m_capture->lostCopyCount(); }

CoreDataManager<PBItemRecord> &TaviPBManager::storage()
{
    // Brings the records' lists up to date before the caller works on the raw storage.
    m_records->ensureListsFresh();
    return m_records->storage();
}

void TaviPBManager::setFolderAuthorizationCheck(
    std::function<std::optional<QString>(const QList<PasteboardItem> &)> check)
{
    // Per the capture's contract this is set on the main thread before monitoring starts.
    m_capture->setFolderAuthorizationCheck(std::move(check));
}

// ---------------------------------------------------------------------------------------------
// Capture

void TaviPBManager::startMonitoring(std::chrono::milliseconds fallback) { m_capture->startMonitoring(fallback); }
void TaviPBManager::stopMonitoring() { m_capture->stopMonitoring(); }
bool TaviPBManager::isPolling() const { return m_capture->isPolling(); }
void TaviPBManager::retreivePasteboardInfo() { m_capture->retreivePasteboardInfo(); }
std::optional<RunningApplication> TaviPBManager::getCurrentActiveApp() { return m_capture->getCurrentActiveApp(); }

void TaviPBManager::processPasteboardItem(const PasteboardItem &item, const std::optional<RunningApplication> &app,
                                          const std::function<void(const PasteboardProcessResult &)> &resultCompletion)
{
    m_capture->processPasteboardItem(item, app, resultCompletion);
}

std::optional<PBItem> TaviPBManager::findItem(const QString &hash) { return m_records->findItem(hash); }

// ---------------------------------------------------------------------------------------------
// Storing and saving

bool TaviPBManager::add(const PBItem &item) { return m_records->add(item); }

bool TaviPBManager::update(const PBItem &item, const std::optional<PBCategory> &activeCategory)
{
    // Stamped with the current time here, so callers cannot date the update themselves.
    return m_records->update(item, activeCategory, QDateTime::currentDateTime());
}

// Forced: saves on the calling thread even with nothing pending; false when that save failed, with
// a retry left scheduled.
bool TaviPBManager::saveNow() { return m_saveScheduler.flush(true); }

// ---------------------------------------------------------------------------------------------
// Queries

void TaviPBManager::reloadRecords(RecordSorter sorter, bool ascending) { m_queries->reloadRecords(sorter, ascending); }
QList<PBItem> TaviPBManager::getAllItems() { return m_queries->getAllItems(); }
QList<PBItem> TaviPBManager::getItemsPage(qsizetype offset, qsizetype limit)
{
    return m_queries->getItemsPage(offset, limit);
}
qsizetype TaviPBManager::itemCount() { return m_queries->itemCount(); }
qsizetype TaviPBManager::itemCount(const PBCategory &category) { return m_queries->itemCount(category); }

void TaviPBManager::getItems(PBDefaultCategory categoryType, bool useFilter, const ItemsCompletion &completion)
{
    m_queries->getItems(categoryType, useFilter, completion);
}

void TaviPBManager::getItems(const PBCategory &category, bool useFilter, const ItemsCompletion &completion)
{
    m_queries->getItems(category, useFilter, completion);
}

QList<PBItem> TaviPBManager::getFilterItemsPage(const PBSearchFilter &filter, qsizetype offset, qsizetype limit)
{
    return m_queries->getFilterItemsPage(filter, offset, limit);
}

qsizetype TaviPBManager::filterItemCount(const PBSearchFilter &filter) { return m_queries->filterItemCount(filter); }

QList<PBItem> TaviPBManager::getItemsPage(const ListQuery &query, qsizetype offset, qsizetype limit)
{
    return m_queries->getItemsPage(query, offset, limit);
}

qsizetype TaviPBManager::itemCount(const ListQuery &query) { return m_queries->itemCount(query); }

void TaviPBManager::getFilterItems(PBDefaultCategory categoryType, const ItemsCompletion &completion)
{
    m_queries->getFilterItems(categoryType, completion);
}

void TaviPBManager::getFilterItems(const PBCategory &category, const ItemsCompletion &completion)
{
    m_queries->getFilterItems(category, completion);
}

PBItem TaviPBManager::loadFullItem(const PBItem &item, bool *readFailed)
{
    return m_records->loadFullItem(item, readFailed);
}

// ---------------------------------------------------------------------------------------------
// Copy-out

bool TaviPBManager::copy(const QList<PBItem> &items, const std::optional<PBCategory> &category)
{
    // What is on the clipboard stays when an item could not be read.
    const std::optional<QList<PasteboardItem>> written = m_copyOut->pasteboardItems(items, category);
    // A read failure yields no items and short-circuits, so writeCopyOut never runs and the
    // clipboard keeps its contents.
    return written && writeCopyOut(*written);
}

void TaviPBManager::copy(const QList<PBItem> &items, const std::optional<PBCategory> &category,
                         std::function<void(bool copied)> done)
{
    // A large item's stored data take long to read: never on the GUI thread.
    const std::weak_ptr<TaviPBManager *> self = m_self;
    // Raised on the caller's thread before the read is queued and lowered in the main-thread step,
    // after `done` has run.
    ++m_copyOutsInFlight;
    // Items and category are captured by value, so the caller's lists may change while the read
    // runs.
    m_copyOutQueue.async([copyOut = m_copyOut.get(), self, items, category, done = std::move(done)]() mutable {
        std::optional<QList<PasteboardItem>> written = copyOut->pasteboardItems(items, category);
        // The pasteboard write happens on the main thread, never on the copy-out queue.
        MainQueue::async([self, written = std::move(written), done = std::move(done)] {
            const std::shared_ptr<TaviPBManager *> manager = self.lock();
            // Once the weak reference no longer locks, the result is dropped: nothing is written
            // and `done` is not called.
            if (!manager)
                return;
            const bool copied = written && (*manager)->writeCopyOut(*written);
            if (done)
                done(copied);
            --(*manager)->m_copyOutsInFlight;
        });
    });
}

bool TaviPBManager::writeCopyOut(const QList<PasteboardItem> &items)
{
    // Written first, then checked: ownsContents() tells whether the desktop kept this program's
    // data on the clipboard.
    m_pasteboard.write(items);
    if (!m_pasteboard.ownsContents()) {
        // The desktop left the clipboard with another program: a paste now would paste its copy.
        m_problems.tell(L("Write.Problem.title"), L("Write.Problem.CopyOut"));
        return false;
    }
    // Counted only for writes that stayed on the clipboard.
    m_settings.setCopyOutTimes(m_settings.copyOutTimes() + 1);
    return true;
}

std::optional<PasteboardItem>
TaviPBManager::getPasteboardItem(const PBItem &item, const std::optional<PBCategory> &category, bool *readFailed)
{
    return m_copyOut->getPasteboardItem(item, category, readFailed);
}

std::unique_ptr<QMimeData> TaviPBManager::mimeDataForDrag(const QList<PBItem> &items,
                                                          const std::optional<PBCategory> &category)
{
    return m_copyOut->mimeDataForDrag(items, category);
}

void TaviPBManager::mimeDataForDrag(const QList<PBItem> &items, const std::optional<PBCategory> &category,
                                    std::function<void(std::unique_ptr<QMimeData>)> done)
{
    // A large item's stored data take long to read: never on the GUI thread.
    const std::weak_ptr<TaviPBManager *> self = m_self;
    // Read on the calling thread; without an application it is null and the data keep the worker's
    // thread.
    QThread *main = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    ++m_copyOutsInFlight;
    m_copyOutQueue.async([copyOut = m_copyOut.get(), self, items, category, main, done = std::move(done)]() mutable {
        // Held through a shared_ptr so the main-thread step carries a copyable handle instead of
        // the move-only unique_ptr.
        auto mime = std::make_shared<std::unique_ptr<QMimeData>>(copyOut->mimeDataForDrag(items, category));
        if (*mime && main)
            (*mime)->moveToThread(main); // made here, used there
        MainQueue::async([self, mime, done = std::move(done)] {
            const std::shared_ptr<TaviPBManager *> manager = self.lock();
            if (!manager)
                return;
            // Unlike copy(), the count drops before `done` receives the data.
            --(*manager)->m_copyOutsInFlight;
            if (done)
                done(std::move(*mime));
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Edits

void TaviPBManager::updateComment(const PBItem &item, const std::optional<QString> &comment,
                                  const std::function<void()> &completion)
{
    m_edits->updateComment(item, comment, completion);
}

void TaviPBManager::updateText(const PBItem &item, const QString &text, const std::function<void()> &completion)
{
    m_edits->updateText(item, text, completion);
}

void TaviPBManager::stickItem(const PBItem &item, bool is_sticky, const std::function<void()> &completion)
{
    m_edits->stickItem(item, is_sticky, completion);
}

// Membership edits go to HistoryEdits; the item lists are not refreshed here.
void TaviPBManager::addItem(const PBItem &item, const PBCategory &to) { m_edits->addItem(item, to); }
void TaviPBManager::addItems(const QList<PBItem> &items, const PBCategory &to) { m_edits->addItems(items, to); }
void TaviPBManager::removeItem(const PBItem &item, const PBCategory &from) { m_edits->removeItem(item, from); }
void TaviPBManager::removeCategoryFromAllItems(const PBCategory &category)
{
    m_edits->removeCategoryFromAllItems(category);
}

// ---------------------------------------------------------------------------------------------
// Deleting, clearing and auto-clean

void TaviPBManager::deleteItem(const PBItem &item) { m_clearing->deleteItem(item); }
void TaviPBManager::deleteItems(const QList<PBItem> &items) { m_clearing->deleteItems(items); }
// The three overloads name the items by value, by identifier or by list rows; HistoryClearing
// resolves each.
void TaviPBManager::deleteItems(const QList<QUuid> &uuids) { m_clearing->deleteItems(uuids); }
void TaviPBManager::deleteItems(const ListRows &rows) { m_clearing->deleteItems(rows); }
void TaviPBManager::clearAllItems(bool withNotes) { m_clearing->clearAllItems(withNotes); }
void TaviPBManager::clearItems(const PBCategory &in, const ClearOptions &options)
{
    m_clearing->clearItems(in, options);
}
// Background clears run through HistoryClearing, which stopCapture() also asks to finish the
// clears the user confirmed.
void TaviPBManager::clearAllItemsInBackground(bool withNotes) { m_clearing->clearAllItemsInBackground(withNotes); }

void TaviPBManager::clearItemsInBackground(const PBCategory &in, const ClearOptions &options,
                                           std::function<void()> done)
{
    m_clearing->clearItemsInBackground(in, options, std::move(done));
}

void TaviPBManager::clearHistoryItems(const QList<PBItem> &items) { m_clearing->clearHistoryItems(items); }
void TaviPBManager::autoCleanHistory() { m_clearing->autoCleanHistory(); }
void TaviPBManager::autoCleanHistoryInBackground() { m_clearing->autoCleanHistoryInBackground(); }
void TaviPBManager::countAutoClean(const AutoCleanRule &rule, std::function<void(std::optional<qsizetype>)> done)
{
    // `done` gets an empty optional when HistoryClearing reports no count.
    m_clearing->countAutoClean(rule, std::move(done));
}
void TaviPBManager::getAutoCleanCandidates(const ItemsCompletion &completion)
{
    m_clearing->getAutoCleanCandidates(completion);
}

// ---------------------------------------------------------------------------------------------
// Notes

PBItem TaviPBManager::addNote(const QString &title, const QString &body) { return m_notes->addNote(title, body); }
// Notes are stored as ordinary history items, created and updated through HistoryNotes.
void TaviPBManager::updateNote(const PBItem &item) { m_notes->updateNote(item); }
