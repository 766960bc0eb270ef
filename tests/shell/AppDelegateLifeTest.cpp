/*
 * Tests the application delegate across its lifecycle, using a ShellHarness that supplies fake
 * pasteboard, workspace, settings and store. Covered: first and later launches, the welcome window
 * and search tip, launch events, the login helper, tracking of the previously active application,
 * quit handling, screen monitoring, sync key changes, authorization requests, a damaged history
 * file and a missing cloud account. SeamLog replaces three ShellSeams hooks with lambdas that
 * record each call so a test can count them. registerWelcomeScene registers a Welcome scene whose
 * factory counts the windows it builds.
 */
#include "controls/SceneRegistry.h"
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "core/TaviSettings.h"
#include "core/store/CoreDataStack.h"
#include "platform/CloudKeyValueStore.h"
#include "platform/Defaults.h"
#include "shell/AppDelegate.h"
#include "shell/SearchHUDIntroWindowController.h"
#include "shell/ShellSeams.h"
#include "support/ShellHarness.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Each hook lambda captures this, so a SeamLog must stay alive for as long as the delegate can
// call those hooks. It is therefore declared after the harness in each test.
struct SeamLog {
    QStringList distributed;
    int screenStarts = 0;
    int screenStops = 0;
    explicit SeamLog()
    {
        auto &seams = ShellSeams::shared();
        seams.postDistributedNotification = [this](const QString &name, const QString &object) {
            // Entries are stored as name@object, so a test can filter by name and check the object
            // by its suffix.
            distributed.append(name + QLatin1Char('@') + object);
        };
        seams.startScreenMonitoring = [this] { ++screenStarts; };
        seams.stopScreenMonitoring = [this] { ++screenStops; };
    }
};

// Shared by every test in the file; registerWelcomeScene sets it back to zero.
int welcomeWindowsMade = 0;

void registerWelcomeScene()
{
    welcomeWindowsMade = 0;
    SceneRegistry::shared().registerScene(QStringLiteral("Welcome"), QStringLiteral("welcomeWindowController"), [] {
        ++welcomeWindowsMade;
        return new QWidget;
    });
}

} // namespace

// The first delegate creates the UUID and builds the welcome window once. A second delegate in the
// same harness, started after the tutorial flag was set, must build no window and must keep the
// same UUID.
TEST(AppDelegateLife, TheFirstLaunchMakesTheInstallationIdAndWelcomesOnce)
{
    ShellHarness shell;
    registerWelcomeScene();
    AppDelegate &first = shell.makeDelegate();
    first.applicationWillFinishLaunching();
    first.applicationDidFinishLaunching();
    const QString uuid = Defaults::standard().value(QStringLiteral("UUID")).toString();
    EXPECT_FALSE(uuid.isEmpty());
    EXPECT_EQ(welcomeWindowsMade, 1);
    ASSERT_TRUE(first.welcomeWindowController);
    EXPECT_TRUE(first.welcomeWindowController->isVisible());
    EXPECT_TRUE(TaviSettings::shared().alreadyShowTutorial());
    first.applicationWillTerminate();

    AppDelegate &second = shell.makeDelegate();
    second.applicationWillFinishLaunching();
    second.applicationDidFinishLaunching();
    EXPECT_EQ(welcomeWindowsMade, 1);
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("UUID")).toString(), uuid);
    // The counting factory is removed so that later tests in the same process do not use it.
    SceneRegistry::shared().removeScene(QStringLiteral("Welcome"), QStringLiteral("welcomeWindowController"));
}

TEST(AppDelegateLife, TheSearchTipWaitsUntilTheWelcomeWindowHasClosed)
{
    ShellHarness shell;
    registerWelcomeScene();
    // Five recorded copies are set before launch; with this setting the test expects the delegate
    // to have made a search tip.
    TaviSettings::shared().setCopyTotalTimes(5);
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.welcomeWindowController && delegate.welcomeWindowController->isVisible());
    SearchHUDIntroWindowController *tip = delegate.searchTipWC();
    ASSERT_NE(tip, nullptr);
    // Queued launch work runs here first, so the waiting state is checked after the tip has had a
    // chance to appear.
    QApplication::processEvents();
    EXPECT_TRUE(tip->isWaiting());
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(TaviSettings::shared().hasShownSearchHUDTip());

    // Closing the welcome window releases the tip. It appears later, so the test polls for it, and
    // the shown flag is set at the same time.
    delegate.welcomeWindowController->close();
    EXPECT_TRUE(waitUntil([&] { return tip->isVisible(); }));
    EXPECT_TRUE(TaviSettings::shared().hasShownSearchHUDTip());
    tip->close();
    delegate.applicationWillTerminate();
    SceneRegistry::shared().removeScene(QStringLiteral("Welcome"), QStringLiteral("welcomeWindowController"));
}

// The C locale has no territory, so the Region event must report "na". The default locale is
// restored before any assertion, so a failed check does not leave the C locale set for later
// tests.
TEST(AppDelegateLife, ALocaleWithoutRegionReportsNa)
{
    ShellHarness shell;
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    RecordedEvents events;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    QLocale::setDefault(saved);
    const auto region = events.named(QStringLiteral("Region"));
    ASSERT_EQ(region.size(), 1);
    EXPECT_EQ(region.first().properties.value(QStringLiteral("region")), QStringLiteral("na"));
    EXPECT_EQ(events.named(QStringLiteral("APP_Launch")).size(), 1);
    EXPECT_EQ(events.named(QStringLiteral("Device_Info")).size(), 1);
}

// The helper's bundle id is the app's id with "-helper" appended; with no app id it is just
// "-helper". The harness workspace lists the helper twice and the shared fake workspace lists it
// once. Exactly one killLauncher must be posted, with the app's own id as its object.
TEST(AppDelegateLife, TellsARunningLoginHelperToQuitOnce)
{
    ShellHarness shell;
    SeamLog seams;
    RunningApplication helper;
    helper.bundleIdentifier = appBundleIdentifier().value_or(QString()) + QStringLiteral("-helper");
    helper.processIdentifier = 77;
    shell.workspace.setRunningApplications({ShellHarness::editor(), helper, helper});
    Workspace::setShared(std::make_unique<FakeWorkspace>());
    static_cast<FakeWorkspace &>(Workspace::shared()).setRunningApplications({ShellHarness::editor(), helper});
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(seams.distributed.filter(NotificationName::killLauncher).size(), 1);
    EXPECT_TRUE(seams.distributed.first().endsWith(QLatin1Char('@') + appBundleIdentifier().value_or(QString())));
}

TEST(AppDelegateLife, WithoutTheHelperNothingIsPostedAtLaunch)
{
    ShellHarness shell;
    SeamLog seams;
    // A fresh FakeWorkspace on which no running applications were set, so nothing may be posted.
    Workspace::setShared(std::make_unique<FakeWorkspace>());
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(seams.distributed.isEmpty());
}

// Trace: the editor is frontmost at launch. When the app itself comes to the front, last becomes
// the editor. When the terminal comes to the front, the previous frontmost was the app itself, so
// last stays the editor. When the editor returns, the previous frontmost was the terminal, so last
// becomes the terminal. The app's own activations never become the last active application.
TEST(AppDelegateLife, DeactivatingTaviPasteItselfKeepsTheLastActiveApplication)
{
    ShellHarness shell;
    auto workspace = std::make_unique<FakeWorkspace>();
    FakeWorkspace *fake = workspace.get();
    Workspace::setShared(std::move(workspace));
    fake->setFrontmostApplication(ShellHarness::editor());
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationWillFinishLaunching();

    RunningApplication self;
    self.bundleIdentifier = fake->ownBundleIdentifier();
    // The entry for the app itself carries this process's pid and the workspace's own bundle id.
    // The terminal entry has only a bundle id.
    self.processIdentifier = QCoreApplication::applicationPid();
    RunningApplication terminal;
    terminal.bundleIdentifier = QStringLiteral("org.gnome.Terminal");
    fake->setFrontmostApplication(self);
    delegate.pollFrontmostApplication();
    ASSERT_TRUE(delegate.lastActiveApplication);
    EXPECT_EQ(delegate.lastActiveApplication->bundleIdentifier, ShellHarness::editor().bundleIdentifier);
    fake->setFrontmostApplication(terminal);
    delegate.pollFrontmostApplication();
    EXPECT_EQ(delegate.lastActiveApplication->bundleIdentifier, ShellHarness::editor().bundleIdentifier);
    fake->setFrontmostApplication(ShellHarness::editor());
    delegate.pollFrontmostApplication();
    EXPECT_EQ(delegate.lastActiveApplication->bundleIdentifier, terminal.bundleIdentifier);
}

TEST(AppDelegateLife, EachQuitCountsOnceStoresTheVersionAndSavesTheHistory)
{
    ShellHarness shell;
    SeamLog seams;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    shell.copyText(QStringLiteral("keep me"));
    const int launches = TaviSettings::shared().launchTime();
    // A second applicationWillTerminate must change nothing: the launch count rises by one,
    // killHelper is posted once and screen monitoring stops once.
    delegate.applicationWillTerminate();
    delegate.applicationWillTerminate();
    EXPECT_EQ(TaviSettings::shared().launchTime(), launches + 1);
    EXPECT_EQ(TaviSettings::shared().lastVersion(), appVersion());
    EXPECT_EQ(seams.distributed.filter(NotificationName::killHelper).size(), 1);
    EXPECT_EQ(seams.screenStops, 1);

    // What the store holds on disk, read by a fresh stack.
    shell.delegate.reset();
    shell.manager.reset();
    shell.categories.reset();
    CoreDataStack::resetShared();
    PBCategoryManager categories(CoreDataStack::shared().managedContext());
    TaviPBManager reopened(shell.pasteboard, shell.workspace, categories);
    // One item is expected: the "keep me" copy that was saved at quit.
    EXPECT_EQ(reopened.itemCount(), 1);
}

TEST(AppDelegateLife, TheScreenMonitorRunsOnlyWhenTheBarFollowsTheActiveScreen)
{
    // For the initial and specific options, a launch must not start the screen monitor.
    for (const auto option : {PBColorBarDisplayScreenOption::initial, PBColorBarDisplayScreenOption::specific}) {
        ShellHarness shell;
        SeamLog seams;
        TaviSettings::shared().setBarScreenOption(option);
        shell.makeDelegate().applicationDidFinishLaunching();
        EXPECT_EQ(seams.screenStarts, 0);
    }
    ShellHarness shell;
    SeamLog seams;
    TaviSettings::shared().setBarScreenOption(PBColorBarDisplayScreenOption::active);
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(seams.screenStarts, 1);
    TaviSettings::shared().setBarScreenOption(PBColorBarDisplayScreenOption::specific);
    // The setting is changed before the notification is posted, and this change must stop the
    // monitor exactly once.
    NotificationCenter::defaultCenter().post(NotificationName::colorBarScreenOptionChanged,
                                             PBColorBarDisplayScreenOption::specific);
    EXPECT_EQ(seams.screenStops, 1);
}

TEST(AppDelegateLife, OnlyAFirstChangedSyncKeyRebuildsTheStore)
{
    ShellHarness shell;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    const auto container = CoreDataStack::shared().storeContainer();
    // This change lists enableCloudSync second, after activeCategoryID, and the container must
    // stay the same. The next post lists it first and must rebuild the store.
    NotificationCenter::defaultCenter().post(
        CloudKeyValueStore::kDidChangeExternally,
        {QStringList{QStringLiteral("activeCategoryID"), QStringLiteral("enableCloudSync")}},
        &CloudKeyValueStore::shared());
    // A rebuild would follow a save on the save scheduler's thread: any such save is over after
    // this one, and what it posted here delivered.
    shell.manager->saveAndWait();
    EXPECT_TRUE(waitPastTimersDueWithin(10));
    EXPECT_EQ(CoreDataStack::shared().storeContainer(), container);
    // With enableCloudSync as the first changed key, the container is replaced. The replacement
    // happens off the GUI thread, so the test polls for it.
    NotificationCenter::defaultCenter().post(CloudKeyValueStore::kDidChangeExternally,
                                             {QStringList{QStringLiteral("enableCloudSync")}},
                                             &CloudKeyValueStore::shared());
    // Once the history is saved, off the GUI thread.
    EXPECT_TRUE(waitUntil([&] { return CoreDataStack::shared().storeContainer() != container; }));
}

TEST(AppDelegateLife, AFolderCheckReachesTheAuthorizerOnlyWithAPath)
{
    ShellHarness shell;
    QStringList paths;
    // The authorizer is replaced by a lambda that records each path it gets, so no window opens.
    ShellSeams::shared().showAuthorizer = [&](QWidget *, const QString &path) { paths.append(path); };
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    auto &center = NotificationCenter::defaultCenter();
    // A poster that does not use the name's type is ignored.
    center.post(NotificationTopic<>(NotificationName::needCheckAuthorize.name()));
    // The same name with an int payload must be dropped as well. Only the QString post below
    // reaches the authorizer.
    center.post(NotificationTopic<int>(NotificationName::needCheckAuthorize.name()), 42);
    center.post(NotificationName::needCheckAuthorize, QStringLiteral("/home/user/Documents"));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/home/user/Documents")});
}

TEST(AppDelegateLife, ADamagedHistoryIsToldWithWhereItWasKept)
{
    ShellHarness shell;
    // The store's path relative to the harness home is taken before the reset, so the same layout
    // can be rebuilt inside the second home.
    const QString relative = QDir(shell.home->root()).relativeFilePath(CoreDataStack::shared().storePath());
    shell.manager.reset();
    shell.categories.reset();
    CoreDataStack::resetShared();
    // Another profile, whose history file is damaged: the retired stack keeps the first one's open.
    ScopedXdgHome damagedProfile;
    const QString path = QDir(damagedProfile.root()).filePath(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The history file is filled with 4096 'x' bytes, which the new stack must report as a problem
    // with a moved-aside path.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    // The harness's category manager and pasteboard manager are rebuilt on the new shared stack,
    // the one that found the damaged file.
    shell.categories = std::make_unique<PBCategoryManager>(CoreDataStack::shared().managedContext());
    shell.manager = std::make_unique<TaviPBManager>(shell.pasteboard, shell.workspace, *shell.categories);
    const auto problem = CoreDataStack::shared().storeProblem();
    ASSERT_TRUE(problem && !problem->movedAsidePath.isEmpty());

    QList<AlertRequest> alerts;
    // Every alert is recorded and answered with the first button, so no dialog waits for input.
    setAlertResponder([&](const AlertRequest &request) {
        alerts.append(request);
        return ModalResponse::alertFirstButtonReturn;
    });
    shell.makeDelegate().applicationDidFinishLaunching();
    EXPECT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    // The responder is removed before the assertions, so a failed check does not leave it set.
    setAlertResponder({});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().informativeText.contains(problem->movedAsidePath));
}

TEST(AppDelegateLife, WithoutACloudAccountMirroringIsSwitchedOff)
{
    ShellHarness shell;
    TaviSettings::shared().setEnableCloudSync(true);
    AppDelegate &delegate = shell.makeDelegate();
    // Only constructing the delegate is needed. With no cloud account it switches the sync setting
    // off and stops mirroring.
    EXPECT_EQ(delegate.cloudkitManager.accountStatus(), CloudAccountStatus::NoAccount);
    EXPECT_FALSE(TaviSettings::shared().enableCloudSync());
    EXPECT_FALSE(CoreDataStack::shared().isMirroring());
}
