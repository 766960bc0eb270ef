/*
 * Runs the launch steps in a fixed order: the installation id and analytics, logging, shortcuts,
 * history problems and cleanup, bookmarks, remote configuration, the welcome window, the tray,
 * quick selection, monitoring and observers, the login helper, and the update check. Alerts go
 * through the main queue or queued connections, so they appear after run() returns instead of
 * holding up the launch. Every signal connection made here uses m_listeners as its context, so
 * stopListening() cuts them all at once. Notification observers go into the shared ObserverBag and
 * forward to AppDelegate handlers.
 */
#include "shell/StartUpSequence.h"

#include "capture/HistoryProblems.h"
#include "capture/TaviPBManager.h"
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "core/TPBookMarkCacher.h"
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "platform/Analytics.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchAtLogin.h"
#include "shell/LaunchReport.h"
#include "shell/ShellSeams.h"

#include <QGuiApplication>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUuid>

namespace {

const char *const kLaunching = "applicationDidFinishLaunching(_:)";
// The reporting service's secret for this application.
const QString kAppSecret = QStringLiteral("6d0c3f0e-8a47-4b7e-9a61-2f3c5d7e9b10");

QString languageCode(const QLocale &locale)
{
    // The C and "any" locales give an empty code; a locale such as en_US gives "en".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToCode(locale.language());
}

QString regionCode(const QLocale &locale)
{
    // An unknown territory gives an empty code, which is reported as "na" below.
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}

} // namespace

StartUpSequence::StartUpSequence(AppDelegate &delegate, TaviPBManager &pbManager, TaviSettings &settings,
                                 ObserverBag &observers)
    : m_delegate(delegate),
      m_pbManager(pbManager),
      m_settings(settings),
      m_observers(observers),
      m_listeners(std::make_unique<QObject>())
{
}

StartUpSequence::~StartUpSequence() = default;

// Deleting the context object disconnects every connection made with it; observers in m_observers
// are not affected.
void StartUpSequence::stopListening() { m_listeners.reset(); }

void StartUpSequence::run()
{
    const QLocale locale;
    auto &seams = ShellSeams::shared();

    // The id is made once, as upper-case text without braces, and is then kept across launches.
    if (m_settings.installationUUID().isEmpty())
        m_settings.setInstallationUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());

    Analytics::setCountryCode(languageCode(locale));
    // A non-empty result from Analytics::start is taken to mean that the last run crashed.
    const bool lastRunCrashed =
        !Analytics::start(kAppSecret, {Analytics::Service::Analytics, Analytics::Service::Crashes}).isEmpty();
    Analytics::trackEvent(QStringLiteral("APP_Launch"));
    Analytics::trackEvent(QStringLiteral("Device_Info"),
                          {{QStringLiteral("ScreenCount"), QString::number(QGuiApplication::screens().size())}});
    const QString region = regionCode(locale);
    Analytics::trackEvent(QStringLiteral("Region"),
                          {{QStringLiteral("region"), region.isEmpty() ? QStringLiteral("na") : region}});

    Log::setup();
    LOG_DEBUG(kLaunching, QStringLiteral("--> App launching..."));
    LaunchReport::reportInstallEvent();
    m_delegate.registerDefaultShortcuts();
    m_delegate.observeApplicationDeactivation();

    LOG_DEBUG(kLaunching, QStringLiteral("Loading data..."));
    if (lastRunCrashed) // told once: the report is marked as reported
        MainQueue::async([intact = !CoreDataStack::shared().storeProblem()] {
            showAlert(L("Crash.LastRun.title"),
                      L(intact ? "Crash.LastRun.HistoryIntact" : "Crash.LastRun.HistoryNotOpened"),
                      L("Store.Problem.OK"), std::nullopt, nullptr, AlertStyle::warning);
        });
    tellHistoryProblems();
    // Old history is cleaned in the background only when the setting allows it.
    if (m_settings.enableAutoCleanHistory())
        m_pbManager.autoCleanHistoryInBackground();
    TPBookMarkCacher::shared().loadBookMarks();
    // The lists load lazily: only the pages shown are ever read.
    LaunchReport::sendFirstInstallGAEvent();
    if (seams.startRemoteConfiguration)
        seams.startRemoteConfiguration();
    // Only a welcome window that was shown counts: without one the next launch tries again.
    if (!m_settings.alreadyShowTutorial() && m_delegate.showWelcomeWindow())
        m_settings.setAlreadyShowTutorial(true);

    LOG_DEBUG(kLaunching, QStringLiteral("Updating menubar..."));
    m_delegate.updateStatusItem();
    // A tray host may start after this program at login: its absence is judged a moment later.
    QTimer::singleShot(AppDelegate::noTrayGraceMs, &m_delegate, &AppDelegate::tellMenuPlacesIfNoTray);
    if (m_settings.enableQuickSelection())
        m_delegate.refreshQuickSelection(m_pbManager.getItemsPage(TaviPBManager::ListQuery{}, 0, 9));

    LOG_DEBUG(kLaunching, QStringLiteral("Starting working..."));
    if (m_settings.barScreenOption() == PBColorBarDisplayScreenOption::active && seams.startScreenMonitoring)
        seams.startScreenMonitoring();
    // Stopping first keeps monitoring from being started twice if it is already running.
    m_pbManager.stopMonitoring();
    m_pbManager.startMonitoring();
    registerObservers();
    m_delegate.checkLaunchAtLogin();

    // A login helper still running is told to end, with this program's identifier as the object.
    if (m_delegate.isLoginHelperRunning() && seams.postDistributedNotification)
        seams.postDistributedNotification(NotificationName::killLauncher, LaunchAtLogin::ownBundleIdentifier());

    LOG_DEBUG(kLaunching, QStringLiteral("<-- App did launch"));
    LOG_INFO(kLaunching, QStringLiteral("TaviPaste is running"));
    if (seams.checkForUpdate)
        seams.checkForUpdate();
}

void StartUpSequence::registerObservers()
{
    AppDelegate *delegate = &m_delegate;
    // Each topic's handler is an AppDelegate member, called on the same delegate.
    const auto observe = [this, delegate](const auto &topic, void (AppDelegate::*handler)(const Notification &)) {
        m_observers.observe(
            topic, [delegate, handler](const Notification &notification) { (delegate->*handler)(notification); });
    };
    observe(NotificationName::historyDidAddNewItem, &AppDelegate::newItemHandler);
    observe(NotificationName::historyItemDidUpdate, &AppDelegate::updateItemHandler);
    observe(NotificationName::colorBarScreenOptionChanged, &AppDelegate::colorBarScreenOptionHandler);
    observe(NotificationName::needCheckAuthorize, &AppDelegate::checkAuthorizationHandler);
    observe(NotificationName::didChangedPasteEnableState, &AppDelegate::didChangedPasteEnableStateHandler);
    observe(NotificationName::historyItemDidDelete, &AppDelegate::historyShortenedHandler);
    observe(NotificationName::historyItemsDidClear, &AppDelegate::historyShortenedHandler);
    // A lost copy only refreshes the tray tooltip, and only when a tray icon exists.
    QObject::connect(&m_pbManager.problems(), &HistoryProblems::copiesLost, m_listeners.get(), [delegate] {
        if (QSystemTrayIcon *item = delegate->statusItem())
            item->setToolTip(delegate->statusToolTip());
    });
    // The shared cloud store is given as the sender, so only its external changes reach the
    // delegate.
    m_observers.observe(
        CloudKeyValueStore::kDidChangeExternally,
        [delegate](const CloudKeyValueStore::ExternalChange &change) {
            delegate->ubiquitousKeyValueStoreDidChange(change);
        },
        &CloudKeyValueStore::shared());
}

void StartUpSequence::tellHistoryProblems()
{
    // Each is told once the launch is done (or the reporter has moved on), so the dialog holds
    // up neither.
    const auto alert = [](const QString &title, const QString &text) {
        showAlert(title, text, L("Store.Problem.OK"), std::nullopt, nullptr, AlertStyle::critical);
    };
    const auto tellLater = [alert](const QString &title, const QString &text) {
        MainQueue::async([alert, title, text] { alert(title, text); });
    };
    CoreDataStack &stack = CoreDataStack::shared();
    // A problem found while opening the store is shown once the main queue runs again.
    if (const auto problem = stack.storeProblem())
        tellLater(L("Store.Problem.title"), problem->message());
    if (const QString aside = m_settings.keptAsidePath(); !aside.isEmpty())
        tellLater(L("Settings.Problem.title"), L("Settings.Problem.KeptAside").arg(aside));
    // What the last quit could not tell (the session was ending), once.
    if (const QStringList untold = m_settings.untoldAtQuit(); !untold.isEmpty()) {
        for (const QString &text : untold)
            tellLater(L("Store.Problem.title"), text);
        // The list is cleared as soon as its alerts are queued, so each message is shown at one
        // start only.
        m_settings.setUntoldAtQuit({});
    }
    // Queued connections show problems that arise later outside the emitting call.
    QObject::connect(&m_pbManager.problems(), &HistoryProblems::problemOccurred, m_listeners.get(), alert,
                     Qt::QueuedConnection);
    QObject::connect(
        &stack, &CoreDataStack::storeProblemFound, m_listeners.get(),
        [alert](const QString &message) { alert(L("Store.Problem.title"), message); }, Qt::QueuedConnection);
    QObject::connect(
        &stack, &CoreDataStack::storeReplaced, m_listeners.get(),
        [stack = &stack, alert] {
            // Empty text shows no alert.
            if (const QString text = stack->takeUntoldReplacement(); !text.isEmpty())
                alert(L("Store.Problem.title"), text);
        },
        Qt::QueuedConnection);
}
