/*
 * Runs the quit steps in a fixed order. Each ShellSeams entry is called only when it is filled.
 * Monitoring stops and the settings, bookmarks and cloud values are flushed before the final
 * history save; the store is stopped after it. The result of the save and the store's report
 * decide what the user hears. With nobody there, messages are kept in the settings for the next
 * start. With the user quitting, they are shown in alerts. Both paths log the outcome through
 * logOutcome.
 */
#include "shell/ShutdownSequence.h"

#include "capture/TaviPBManager.h"
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "core/TPBookMarkCacher.h"
#include "core/TaviSettings.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/LaunchAtLogin.h"
#include "shell/ShellSeams.h"

ShutdownSequence::ShutdownSequence(TaviPBManager &pbManager, TaviSettings &settings)
    : m_pbManager(pbManager),
      m_settings(settings)
{
}

bool ShutdownSequence::run(Attendance attendance)
{
    auto &seams = ShellSeams::shared();
    // The login helper is told to end, with this program's identifier as the object.
    if (seams.postDistributedNotification)
        seams.postDistributedNotification(NotificationName::killHelper, LaunchAtLogin::ownBundleIdentifier());
    TPBookMarkCacher::shared().stopAccessingResource();
    if (seams.endWebPages)
        seams.endWebPages();
    if (seams.stopRemoteConfiguration)
        seams.stopRemoteConfiguration();
    // Clipboard monitoring stops before the final save below.
    m_pbManager.stopMonitoring();
    if (seams.stopScreenMonitoring)
        seams.stopScreenMonitoring();
    m_settings.setLastVersion(appVersion());
    // The stored launch count goes up by one on each run of the sequence.
    m_settings.setLaunchTime(m_settings.launchTime() + 1);
    // The GUI thread's settings changes are written by a worker, bookmarks by a queue of their
    // own: on disk before the end.
    m_settings.flush();
    TPBookMarkCacher::shared().waitUntilIdle();
    CloudKeyValueStore::shared().storage().flush();
    // The last save: a failed one is not tried again after the outcome is told.
    const bool saved = m_pbManager.finishSaving();
    // Without a stopStore entry the record is empty, which logOutcome and the alerts treat as
    // nothing replaced and nothing untold.
    const ShellSeams::StoreAtQuit store = seams.stopStore ? seams.stopStore() : ShellSeams::StoreAtQuit{};
    // The unsaved count is asked for only after a failed save; for example, a failed save with 3
    // items left gives 3.
    const int unsaved = saved ? 0 : m_pbManager.unsavedItemCount();
    if (attendance == Attendance::Unattended) {
        // Nobody may be there to read a dialog (the session ends): the quit ends.
        tellAtNextStart(m_settings, store, unsaved);
        // tellAtNextStart runs before logOutcome so that the outcome stays the last log line.
        logOutcome(saved, unsaved, store);
        return saved;
    }
    logOutcome(saved, unsaved, store);
    // A termination signal closes these: they hold no quit up.
    if (!store.untold.isEmpty())
        showAlert(L("Store.Problem.title"), store.untold, L("Store.Problem.OK"), std::nullopt, nullptr,
                  AlertStyle::critical);
    // One lost item uses the singular text; five use the plural text with 5 filled in.
    if (unsaved > 0)
        showAlert(L("Save.Problem.title"),
                  unsaved == 1 ? L("Save.Problem.UnsavedOne") : L("Save.Problem.UnsavedMany").arg(unsaved),
                  L("Store.Problem.OK"), std::nullopt, nullptr, AlertStyle::critical);
    return saved;
}

void ShutdownSequence::tellAtNextStart(TaviSettings &settings, const ShellSeams::StoreAtQuit &store, int unsavedItems)
{
    // New messages are appended to those already pending, so an earlier message that was never
    // shown is kept.
    QStringList untold = settings.untoldAtQuit();
    if (!store.untoldAtNextStart.isEmpty())
        untold << store.untoldAtNextStart;
    if (unsavedItems > 0)
        untold << (unsavedItems == 1 ? L("Save.Problem.UnsavedAtLastQuitOne")
                                     : L("Save.Problem.UnsavedAtLastQuitMany").arg(unsavedItems));
    // When nothing was added, for example after a good save with nothing untold, the settings are
    // neither written nor flushed.
    if (untold == settings.untoldAtQuit())
        return;
    settings.setUntoldAtQuit(untold);
    // Flushed at once because the process is ending.
    settings.flush();
}

void ShutdownSequence::logOutcome(bool saved, int unsavedItems, const ShellSeams::StoreAtQuit &store)
{
    // A failed save takes precedence over a kept-elsewhere history, so "History saved" appears
    // only when the save succeeded and keptAt is empty.
    if (!saved)
        LOG_ERROR("applicationWillTerminate(_:)",
                  QStringLiteral("History not saved: %1 items could not be written").arg(unsavedItems));
    else if (!store.keptAt.isEmpty())
        LOG_WARNING("applicationWillTerminate(_:)",
                    QStringLiteral("History kept in %1: another program replaced or removed %2")
                        .arg(store.keptAt, store.replacedPath));
    else
        LOG_INFO("applicationWillTerminate(_:)", QStringLiteral("History saved"));
}
