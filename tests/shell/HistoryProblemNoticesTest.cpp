/*
 * Tests how the delegate reports history problems: a quit that cannot save, a quit nobody asked
 * for, a settings file kept aside, problems found later, and copies lost before they could be
 * read. Saves are made to fail by switching the store's SQLite database to query_only, which
 * rejects writes, and switching it back before the assertions. AlertLog installs an alert
 * responder that records each request and answers with the first button, and removes the responder
 * when destroyed. Its saw method looks for a substring in the recorded informative texts.
 */
#include "capture/TaviPBManager.h"
#include "core/Alert.h"
#include "core/store/CoreDataStack.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/AppDelegate.h"
#include "support/ShellHarness.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {
struct AlertLog {
    QList<AlertRequest> alerts;
    AlertLog()
    {
        setAlertResponder([this](const AlertRequest &request) {
            alerts.append(request);
            return ModalResponse::alertFirstButtonReturn;
        });
    }
    ~AlertLog() { setAlertResponder({}); }
    bool saw(const QString &text) const
    {
        return std::any_of(alerts.cbegin(), alerts.cend(),
                           [&](const AlertRequest &a) { return a.informativeText.contains(text); });
    }
};
} // namespace

TEST(HistoryProblemNotices, AQuitThatCannotSaveSaysHowManyItemsAreLostAndNeverThatItSaved)
{
    ShellHarness shell;
    AlertLog log;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    SQLite::Database &database = shell.manager->storage().context()->store()->database();
    // While query_only is on, the two copies that follow cannot be written, so two items stay
    // unsaved.
    database.exec("PRAGMA query_only = 1");
    shell.copyText(QStringLiteral("one"));
    shell.copyText(QStringLiteral("two"));
    QStringList logged;
    // Every log message is collected, so the test can check that the last one reports the failure
    // and that "History saved" never appears.
    Log::setObserver([&](LogLevel, const QString &message, const char *, const char *, int) { logged << message; });
    delegate.terminate(); // the user quits: a dialog may tell them
    delegate.applicationWillTerminate();
    Log::setObserver({});
    database.exec("PRAGMA query_only = 0");

    EXPECT_TRUE(log.saw(L("Save.Problem.UnsavedMany").arg(2)));
    EXPECT_FALSE(logged.contains(QStringLiteral("History saved")));
    // The message counts the items that could not be written, here 2.
    EXPECT_EQ(logged.last(), QStringLiteral("History not saved: 2 items could not be written"));
    EXPECT_FALSE(delegate.historySaved());
}

// The session ends or a signal quits: nobody may read a dialog, so the quit asks nothing, and the
// next start tells what was lost, once.
TEST(HistoryProblemNotices, AQuitNobodyAskedForThatCannotSaveEndsAndTheNextStartTellsIt)
{
    ShellHarness shell;
    AlertLog log;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    SQLite::Database &database = shell.manager->storage().context()->store()->database();
    database.exec("PRAGMA query_only = 1");
    shell.copyText(QStringLiteral("one"));
    // This quit comes without a call to terminate(), so no alert may be shown even though the save
    // fails.
    delegate.applicationWillTerminate();
    database.exec("PRAGMA query_only = 0");
    EXPECT_TRUE(log.alerts.isEmpty());
    EXPECT_FALSE(delegate.historySaved());

    // The next launch in the same harness reports the one lost item. A third launch must add no
    // alert, so the total stays at one.
    shell.makeDelegate().applicationDidFinishLaunching();
    EXPECT_TRUE(waitUntil([&] { return log.saw(L("Save.Problem.UnsavedAtLastQuitOne")); }));
    shell.makeDelegate().applicationDidFinishLaunching();
    shell.settle();
    EXPECT_EQ(log.alerts.size(), 1);
}

TEST(HistoryProblemNotices, AQuitThatSavesSaysSo)
{
    ShellHarness shell;
    AlertLog log;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    shell.copyText(QStringLiteral("one"));
    QStringList logged;
    Log::setObserver([&](LogLevel, const QString &message, const char *, const char *, int) { logged << message; });
    delegate.applicationWillTerminate();
    Log::setObserver({});
    EXPECT_TRUE(logged.contains(QStringLiteral("History saved")));
    EXPECT_EQ(shell.manager->unsavedItemCount(), 0);
}

TEST(HistoryProblemNotices, ASettingsFileKeptAsideAndLaterProblemsAreShown)
{
    ShellHarness shell;
    const QString path = Defaults::standard().filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Invalid JSON is written to the settings file, so resetStandard has to keep the file aside
    // and expose where it was kept.
    file.write("{ not json");
    file.close();
    Defaults::resetStandard(path);
    const QString aside = Defaults::standard().keptAsidePath();
    ASSERT_FALSE(aside.isEmpty());

    AlertLog log;
    shell.makeDelegate().applicationDidFinishLaunching();
    EXPECT_TRUE(waitUntil([&] { return log.saw(aside); }));

    // A problem reported later through the manager is shown as a second alert.
    shell.manager->problems().tell(QStringLiteral("Title"), QStringLiteral("Something went wrong"));
    EXPECT_TRUE(waitUntil([&] { return log.saw(QStringLiteral("Something went wrong")); }));
    EXPECT_EQ(log.alerts.size(), 2);
    // A store rebuilt later (sync switched) that cannot use the file is told as well.
    Q_EMIT CoreDataStack::shared().storeProblemFound(QStringLiteral("The store is in use by another program"));
    EXPECT_TRUE(waitUntil([&] { return log.saw(QStringLiteral("in use by another program")); }));
    EXPECT_EQ(log.alerts.size(), 3);
}

TEST(HistoryProblemNotices, CopiesLostBeforeTheyCouldBeReadAreCountedInTheTrayTooltipAndToldOnce)
{
    ShellHarness shell;
    AlertLog log;
    AppDelegate &delegate = shell.makeDelegate();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.statusItem());
    EXPECT_EQ(delegate.statusItem()->toolTip(), L("App.name"));
    // loseOne simulates a copy that was replaced before it could be read, then asks the manager to
    // read the pasteboard.
    const auto loseOne = [&](const QString &newer) {
        PasteboardItem item;
        item.setString(PasteboardType::string, newer);
        shell.pasteboard.simulateReplacedCopy({item});
        shell.manager->retreivePasteboardInfo();
        shell.settle();
    };

    loseOne(QStringLiteral("newer"));
    // After one loss the tooltip uses the singular text; the replaced-copy alert is checked next.
    EXPECT_TRUE(waitUntil([&] { return delegate.statusItem()->toolTip().contains(L("Capture.Lost.TooltipOne")); }))
        << delegate.statusItem()->toolTip().toStdString();
    EXPECT_TRUE(waitUntil([&] { return log.saw(L("Capture.Lost.Replaced")); }));
    loseOne(QStringLiteral("newest"));
    EXPECT_TRUE(waitUntil([&] {
        return delegate.statusItem()->toolTip().contains(L("Capture.Lost.TooltipMany").arg(2));
    })) << delegate.statusItem()->toolTip().toStdString();
    // The lost count is added after the app name, which stays at the start of the tooltip.
    EXPECT_TRUE(delegate.statusItem()->toolTip().startsWith(L("App.name")));
    shell.settle();
    // Two losses must show the replaced-copy alert only once.
    EXPECT_EQ(std::count_if(log.alerts.cbegin(), log.alerts.cend(),
                            [](const AlertRequest &a) { return a.informativeText == L("Capture.Lost.Replaced"); }),
              1);
    // Both replacing copies, "newer" and "newest", are still captured.
    EXPECT_EQ(shell.manager->itemCount(), 2);
}
