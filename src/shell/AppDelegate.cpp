/*
 * Builds the shell's long-lived parts and routes the application's life events, notifications and
 * status-icon queries to them. The constructor makes those parts in an order where each exists
 * before the one that takes it, and records this instance as the shared one. Launch and
 * termination each run at most once, guarded by flags. terminate() only queues the quit, which an
 * open note editor can still cancel, and applicationWillTerminate() then stops the inputs and runs
 * the shutdown. The About window, the welcome window, the open panel and the search tip are each
 * made on first use.
 */
#include "shell/AppDelegate.h"

#include "capture/TaviPBManager.h"
#include "controls/SceneRegistry.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "core/PBCategoryManager.h"
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/Log.h"
#include "platform/ShortcutBinder.h"
#include "platform/Strings.h"
#include "shell/ActiveWindowWatcher.h"
#include "shell/AppIcon.h"
#include "shell/AuthorizerManager.h"
#include "shell/OperationFeedback.h"
#include "shell/PBPageController.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "shell/ShellSeams.h"
#include "shell/ShutdownSequence.h"
#include "shell/StartUpSequence.h"
#include "shell/StatusIcon.h"
#include "shell/TaviMenuBarController.h"
#include "shell/WelcomeWindowController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// The instance shared() returns: set by the constructor, and cleared by the destructor only while
// it still names that same instance.
AppDelegate *g_shared = nullptr;

} // namespace

AppDelegate::AppDelegate(TaviPBManager &pbManager, QObject *parent) : QObject(parent), pbManager(pbManager)
{
    g_shared = this;
    auto &settings = TaviSettings::shared();
    // Every window made from here on carries the program's icon.
    AppIcon::install();
    // Before copying items out, the manager asks this check which folder, if any, still needs the
    // user's authorization; the answer comes from AuthorizerManager.
    pbManager.setFolderAuthorizationCheck([](const QList<PasteboardItem> &items) {
        return AuthorizerManager::shared().folderNeedingAuthorization(items);
    });
    // statusBarMenu is still empty when the status icon is made; it is set from the menu bar
    // controller just below.
    m_statusIcon = std::make_unique<StatusIcon>(pbManager, settings, statusBarMenu, statusItemIndex, currentFrame);
    // The feedback takes the status icon, so the icon has to be made first.
    m_feedback = std::make_unique<OperationFeedback>(settings, *m_statusIcon);

    m_menuBarController = std::make_unique<TaviMenuBarController>(*this);
    statusBarMenu = m_menuBarController->statusBarMenu();

    // Passed as the callback to the digit keys: it shows the search tip, made on first use by
    // searchTipWC(), when one could be made.
    m_quickSelectionKeys = std::make_unique<QuickSelectionKeys>(pbManager, lastItems, [this] {
        if (SearchHUDIntroWindowController *tip = searchTipWC())
            tip->showIfNeeded();
    });
    m_windowWatcher = std::make_unique<ActiveWindowWatcher>(lastActiveApplication);
    // The start-up gets m_observers to fill; applicationWillTerminate() empties it.
    m_startUp = std::make_unique<StartUpSequence>(*this, pbManager, settings, m_observers);
    m_shutdown = std::make_unique<ShutdownSequence>(pbManager, settings);
}

AppDelegate::~AppDelegate()
{
    // A newer instance that has already replaced this one stays shared.
    if (g_shared == this)
        g_shared = nullptr;
    // The watcher is stopped and the digit shortcuts unregistered here, in the body, while
    // m_windowWatcher and m_quickSelectionKeys still exist; the members themselves are destroyed
    // only after the body.
    m_windowWatcher->stop();
    unregisterQuickSelectionShortcuts();
    ShortcutBinder::shared().setRefusalHandler({});
    // The optional holds a value once the tip was asked for, even when that value is null;
    // deleting null does nothing.
    if (m_searchTipWC)
        delete *m_searchTipWC; // a window of its own: nobody else owns it
}

AppDelegate *AppDelegate::shared() { return g_shared; }

QFileDialog &AppDelegate::openPanel()
{
    if (!m_openPanel)
        m_openPanel = std::make_unique<QFileDialog>();
    return *m_openPanel;
}

SearchHUDIntroWindowController *AppDelegate::searchTipWC()
{
    // A null result is remembered too, so a missing "Whatsnew" scene is looked up only once.
    if (!m_searchTipWC)
        m_searchTipWC = SceneRegistry::shared().instantiate<SearchHUDIntroWindowController>(QStringLiteral("Whatsnew"));
    return *m_searchTipWC;
}

// --- Application life

void AppDelegate::applicationWillFinishLaunching() { m_windowWatcher->noteStartingApplication(); }

void AppDelegate::applicationDidFinishLaunching()
{
    // A second launch notice would run the start-up sequence again.
    if (m_launched)
        return;
    m_launched = true;
    m_startUp->run();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // Everything that could start new work is stopped before the shutdown runs: digit keys,
    // observers, start-up listeners, the day timer and the window watcher.
    m_quickSelectionKeys->stop();
    m_observers.clear();
    m_startUp->stopListening();
    if (m_dayTimer)
        m_dayTimer->stop();
    m_windowWatcher->stop();
    // UserQuit only when terminate() asked for the quit; every other way of ending counts as
    // unattended. The result is kept for historySaved().
    m_historySaved = m_shutdown->run(m_terminationRequested ? ShutdownSequence::Attendance::UserQuit
                                                            : ShutdownSequence::Attendance::Unattended);
}

void AppDelegate::terminate()
{
    if (m_terminationRequested)
        return;
    m_terminationRequested = true;
    LOG_INFO("terminate(_:)", QStringLiteral("Quitting"));
    // Queued, so the quit happens on a later turn of the event loop, after the caller has
    // returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A note's unsaved text is asked about before any window closes: kept, the program
            // goes on as it was, and a later Quit asks again.
            const ShellSeams &seams = ShellSeams::shared();
            // Without a closeNoteEditors seam the program quits at once. A refusal clears the
            // flag, so that the next terminate() is not ignored.
            if (seams.closeNoteEditors && !seams.closeNoteEditors()) {
                m_terminationRequested = false;
                LOG_INFO("terminate(_:)", QStringLiteral("Quit cancelled: a note stays open"));
                return;
            }
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void AppDelegate::applicationWillBecomeActive()
{
    if (TaviSettings::shared().enableAutoCleanHistory())
        pbManager.autoCleanHistoryInBackground();
}

// The save runs on the save scheduler's thread: a large copy's takes as long as the disk.
void AppDelegate::applicationWillResignActive() { pbManager.saveInBackground(); }

bool AppDelegate::sessionWillEnd()
{
    // The session may not wait for the quit: the history is written before this returns.
    return pbManager.saveAndWait();
}

QMessageBox *AppDelegate::aboutWindow() const { return m_aboutWindow; }

void AppDelegate::aboutMenuItemAction()
{
    if (!m_aboutWindow) {
        // Built once while it exists. WA_DeleteOnClose deletes it when it is closed, and the
        // QPointer m_aboutWindow then turns null, so the next call builds it again.
        m_aboutWindow = new QMessageBox;
        m_aboutWindow->setObjectName(QStringLiteral("aboutWindow"));
        m_aboutWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_aboutWindow->setWindowTitle(L("About.Title"));
        m_aboutWindow->setIconPixmap(AppIcon::icon().pixmap(96, 96));
        m_aboutWindow->setTextFormat(Qt::RichText);
        const QUrl homepage(QStringLiteral(TAVI_HOMEPAGE));
        // The text is rich text, so every inserted string is HTML-escaped; the name falls back to
        // "TaviPaste" when appName() has none.
        QString text = QStringLiteral("<p><b style=\"font-size:14pt\">%1</b><br>%2</p><p>%3</p><p>%4</p>")
                           .arg(appName().value_or(QStringLiteral("TaviPaste")).toHtmlEscaped(),
                                L("About.Version").arg(appVersion()).toHtmlEscaped(), L("ICP").toHtmlEscaped(),
                                L("About.License").toHtmlEscaped());
        // The link is added only for an address that parses and has a host, and it shows that host
        // as its text.
        if (homepage.isValid() && !homepage.host().isEmpty())
            text += QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                        .arg(QString::fromUtf8(homepage.toEncoded()).toHtmlEscaped(), homepage.host().toHtmlEscaped());
        m_aboutWindow->setText(text);
        m_aboutWindow->setStandardButtons(QMessageBox::Close);
        m_aboutWindow->setModal(false);
    }
    m_aboutWindow->show();
    m_aboutWindow->raise();
    m_aboutWindow->activateWindow();
}

// --- Handlers

void AppDelegate::newItemHandler(const Notification &)
{
    // Each new or updated item counts as one copy in the feedback.
    showFeedback(OperationType::copy, true, 1);
    if (TaviSettings::shared().enableQuickSelection())
        requestQuickSelectionRefresh();
    if (TaviSettings::shared().enableAutoCleanHistory())
        pbManager.autoCleanHistoryInBackground();
}

void AppDelegate::updateItemHandler(const Notification &)
{
    showFeedback(OperationType::copy, true, 1);
    if (TaviSettings::shared().enableQuickSelection())
        requestQuickSelectionRefresh();
}

void AppDelegate::historyShortenedHandler(const Notification &notification)
{
    // Its key goes at once: a key pressed before the next page is in never pastes it.
    if (const std::optional<PBItem> deleted = NotificationName::historyItemDidDelete.payload(notification))
        m_quickSelectionKeys->forget(deleted->uuid());
    if (TaviSettings::shared().enableQuickSelection())
        requestQuickSelectionRefresh();
}

void AppDelegate::colorBarScreenOptionHandler(const Notification &)
{
    auto &seams = ShellSeams::shared();
    // Screen monitoring runs only while the bar follows the active screen. Either seam may be
    // unset, and then nothing happens.
    if (TaviSettings::shared().barScreenOption() == PBColorBarDisplayScreenOption::active) {
        if (seams.startScreenMonitoring)
            seams.startScreenMonitoring();
    } else if (seams.stopScreenMonitoring) {
        seams.stopScreenMonitoring();
    }
}

void AppDelegate::checkAuthorizationHandler(const Notification &notification)
{
    const std::optional<QString> folder = NotificationName::needCheckAuthorize.payload(notification);
    // A notification without a folder in its payload is ignored.
    if (!folder)
        return;
    if (auto &show = ShellSeams::shared().showAuthorizer)
        show(nullptr, *folder);
}

void AppDelegate::didChangedPasteEnableStateHandler(const Notification &) { updatePasteEnableState(); }

void AppDelegate::dayChangedHandler(const Notification &) { pbManager.autoCleanHistoryInBackground(); }

void AppDelegate::updateDayChangedObserver()
{
    const auto &settings = TaviSettings::shared();
    // The day's change matters only when auto-clean is on and the clear type is not by item count;
    // otherwise any armed timer is stopped.
    const bool observe = settings.enableAutoCleanHistory() && settings.clearType() != PBHistoryClearType::items;
    if (!observe) {
        if (m_dayTimer)
            m_dayTimer->stop();
        return;
    }
    // One single-shot timer, made once. On timeout it runs the day's clean and then calls this
    // function again, which arms it for the next midnight.
    if (!m_dayTimer) {
        m_dayTimer = new QTimer(this);
        m_dayTimer->setSingleShot(true);
        connect(m_dayTimer, &QTimer::timeout, this, [this] {
            dayChangedHandler(Notification{});
            updateDayChangedObserver();
        });
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // Fires one second after the next local midnight, and never sooner than one second from now.
    // At 23:59:30 the delay is 30000 + 1000 = 31000 ms.
    m_dayTimer->start(std::max<qint64>(1000, now.msecsTo(midnight) + 1000));
}

void AppDelegate::ubiquitousKeyValueStoreDidChange(const CloudKeyValueStore::ExternalChange &change)
{
    // Only a change whose first key is enableCloudSync rebuilds the container; changes to other
    // keys are ignored.
    if (change.changedKeys.isEmpty() || change.changedKeys.first() != QLatin1String("enableCloudSync"))
        return;
    // The container is built again once what the old one holds is saved.
    pbManager.saveInBackground([self = QPointer<AppDelegate>(this)](bool) {
        if (self)
            CoreDataStack::shared().setupContainer();
    });
}

bool AppDelegate::showWelcomeWindow()
{
    if (!welcomeWindowController) {
        // Instantiated at most once while it lives. A scene that is not a widget is deleted, and
        // the function returns false.
        QObject *scene = SceneRegistry::shared().instantiateScene(QStringLiteral("Welcome"),
                                                                  QStringLiteral("welcomeWindowController"));
        if (auto *window = qobject_cast<QWidget *>(scene))
            welcomeWindowController = window;
        else
            delete scene;
    }
    if (!welcomeWindowController)
        return false;
    // The search tip never opens over the welcome window: it waits until that has closed.
    if (SearchHUDIntroWindowController *tip = searchTipWC())
        tip->waitWhileShown(welcomeWindowController);
    if (auto *welcome = qobject_cast<WelcomeWindowController *>(welcomeWindowController.data())) {
        // The pictures show the bar as it is: its shown rows, in order, in their colors.
        QList<TutorialIllustration::Row> bar;
        // Hidden categories leave no row in the pictures.
        for (const PBCategory &category : pbManager.categoryManager().categories()) {
            if (!category.isHidden())
                bar.append({category.type(), category.backgroundColor()});
        }
        welcome->pageController()->setBarRows(bar);
        // Opened again (Help), the tour starts at its beginning.
        if (!welcomeWindowController->isVisible())
            welcome->pageController()->showFirstPage();
    }
    welcomeWindowController->show();
    welcomeWindowController->raise();
    // Centered on the available area of the window's own screen; without a screen the window keeps
    // its position.
    QRect frame = welcomeWindowController->frameGeometry();
    if (QScreen *screen = welcomeWindowController->screen())
        frame.moveCenter(screen->availableGeometry().center());
    welcomeWindowController->move(frame.topLeft());
    welcomeWindowController->activateWindow();
    // Reports whether the window actually became visible after show().
    return welcomeWindowController->isVisible();
}

void AppDelegate::observeApplicationDeactivation() { m_windowWatcher->start(); }

void AppDelegate::pollFrontmostApplication() { m_windowWatcher->poll(); }

// --- Feedback and status icon

void AppDelegate::showFeedback(OperationType operation, bool hideHUD, int count)
{
    m_feedback->show(operation, hideHUD, count);
}

FeedbackPanel *AppDelegate::hud() const { return m_feedback->panel(); }

void AppDelegate::animateStatusIcon() { m_statusIcon->animate(); }

bool AppDelegate::isStatusIconAnimating() const { return m_statusIcon->isAnimating(); }

void AppDelegate::updateStatusItem() { m_statusIcon->update(); }

QSystemTrayIcon *AppDelegate::statusItem() const { return m_statusIcon->item(); }

QString AppDelegate::statusItemImageName() const { return m_statusIcon->imageName(); }

QString AppDelegate::statusToolTip() const { return m_statusIcon->toolTip(); }

void AppDelegate::updatePasteEnableState() { m_statusIcon->updatePasteEnableState(); }

void AppDelegate::tellMenuPlacesIfNoTray()
{
    // After termination the no-tray notice is not shown.
    if (!m_terminated)
        m_statusIcon->tellMenuPlacesIfNoTray();
}

QMessageBox *AppDelegate::noTrayWindow() const { return m_statusIcon->noTrayWindow(); }
