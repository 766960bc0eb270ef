/*
 * Tests the version-string rules, the remote configuration fetch and the update check, with a
 * loopback HTTP server standing in for the service. The Service fixture points the service base
 * URL at that server and records every configuration-update notification; its fetch and check
 * methods set the next answer, start the request, and wait up to five seconds for the callback.
 * Alerts are answered through a scoped global responder, and opened URLs are read from the fake
 * workspace.
 */
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/NotificationNames.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"
#include "platform/memory/FakeWorkspace.h"
#include "shell/ServerConfigManager.h"
#include "shell/ShellScenes.h"
#include "shell/ShellSeams.h"
#include "shell/UpdateChecker.h"
#include "shell/VersionString.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A loopback service and the configuration notifications it causes.
struct Service {
    // Declared first, so it is built before the server and observers and destroyed after them.
    ScopedXdgHome home;
    LoopbackHttpServer server;
    QList<ServerConfigure> posted;
    ObserverBag observers;
    Service()
    {
        // Every request from both managers goes to the loopback server, which lets the tests check
        // request methods and paths.
        TaviSettings::shared().setServiceBaseURL(server.baseURL());
        observers.observe(ServerConfigManager::didUpdate,
                          [this](const ServerConfigure &configure) { posted.append(configure); });
    }

    // Fetches the configuration answered by body; whether it was accepted.
    bool fetch(const QByteArray &body, int status = 200)
    {
        server.respondWith(status, body);
        std::optional<bool> accepted;
        ServerConfigManager::shared().fetchConfig(
            [&](const auto &configure, const QString &) { accepted = configure.has_value(); });
        // If no callback comes within five seconds, value_or(false) counts the fetch as rejected.
        waitUntil([&] { return accepted.has_value(); }, 5000);
        return accepted.value_or(false);
    }

    std::pair<bool, std::optional<QString>> check(const QByteArray &body, int status = 200)
    {
        server.respondWith(status, body);
        std::optional<std::pair<bool, std::optional<QString>>> result;
        UpdateChecker::shared().checkUpdate([&](bool hasUpdate, const std::optional<QString> &text) {
            result = {hasUpdate, text};
        });
        waitUntil([&] { return result.has_value(); }, 5000);
        // The fallback pair is one that no test expects, so a missing callback fails the
        // assertions instead of passing as a network error.
        return result.value_or(std::pair{true, std::optional<QString>(QStringLiteral("no answer"))});
    }
};

// Records every alert shown and answers each with the fixed response; the destructor restores an
// empty responder.
struct ScopedAlerts {
    QList<AlertRequest> shown;
    explicit ScopedAlerts(ModalResponse response)
    {
        setAlertResponder([this, response](const AlertRequest &request) {
            shown.append(request);
            return response;
        });
    }
    ~ScopedAlerts() { setAlertResponder({}); }
};

// The reference dynamic_cast throws std::bad_cast if the shared workspace is not a FakeWorkspace.
FakeWorkspace &workspace() { return dynamic_cast<FakeWorkspace &>(Workspace::shared()); }
} // namespace

TEST(VersionString, ComparesRunsOfDigitsAsNumbers)
{
    // Runs of digits compare as numbers, so 9 < 10 and 1.9 sorts before 1.10.
    EXPECT_LT(VersionString::compare(QStringLiteral("1.9"), QStringLiteral("1.10")), 0);
    EXPECT_GT(VersionString::compare(QStringLiteral("2.10"), QStringLiteral("2.9")), 0);
    EXPECT_EQ(VersionString::compare(QStringLiteral("1.2"), QStringLiteral("1.2")), 0);
    // Missing trailing parts count as zero, so 1.0 equals 1.0.0 but is less than 1.0.1.
    EXPECT_EQ(VersionString::compare(QStringLiteral("1.0"), QStringLiteral("1.0.0")), 0);
    EXPECT_LT(VersionString::compare(QStringLiteral("1.0"), QStringLiteral("1.0.1")), 0);
    EXPECT_TRUE(VersionString::isValid(QStringLiteral("10.2.3")));
    // The rejected strings include empty parts, a prefix, trailing space, markup, five parts, an
    // exponent and fullwidth digits.
    for (const char *bad : {"", "1.", ".1", "1..2", "v1.0", "1.0 ", "<b>2.0</b>", "1.2.3.4.5", "1e3", "１.０"})
        EXPECT_FALSE(VersionString::isValid(QString::fromUtf8(bad))) << bad;
}

TEST(RemoteConfiguration, AnOlderServiceVersionSetsTheFlagAndAnnouncesTheRecord)
{
    Service service;
    ScopedAppVersion version(QStringLiteral("1.2"));
    // The app is at 1.2 and the service reports 1.0, which is lower, so the flag is set and the
    // record is announced once.
    EXPECT_TRUE(service.fetch(R"({"version": "1.0", "ads": [1, 2]})"));
    EXPECT_TRUE(TaviSettings::shared().isIRM());
    ASSERT_EQ(service.posted.size(), 1);
    EXPECT_EQ(service.posted.first().version, QStringLiteral("1.0"));
    EXPECT_EQ(ServerConfigManager::shared().configure().version, QStringLiteral("1.0"));
    ASSERT_EQ(service.server.requests().size(), 1);
    EXPECT_EQ(service.server.requests().first().method, QByteArray("GET"));
    EXPECT_EQ(service.server.requests().first().path, QByteArray("/paste/native_config.json"));

    EXPECT_TRUE(service.fetch(R"({"version": "1.2"})"));
    // An equal version (1.2) clears the flag, and 2.10 against 2.9 is numerically higher, so the
    // flag stays clear.
    EXPECT_FALSE(TaviSettings::shared().isIRM());
    ScopedAppVersion older(QStringLiteral("2.9"));
    EXPECT_TRUE(service.fetch(R"({"version": "2.10"})"));
    EXPECT_FALSE(TaviSettings::shared().isIRM());
}

TEST(RemoteConfiguration, BadAnswersChangeNothingAndAnnounceNothing)
{
    Service service;
    ScopedAppVersion version(QStringLiteral("1.2"));
    // A good fetch first stores version 1.0 and sets the flag, so every bad answer below can be
    // checked against that state.
    ASSERT_TRUE(service.fetch(R"({"version": "1.0"})"));
    service.posted.clear();
    const std::pair<int, QByteArray> bad[] = {{200, "{}"},
                                              {200, R"({"version": 1.0})"},
                                              {200, R"({"version": "abc"})"},
                                              {200, R"({"version": "<b>9.0</b>"})"},
                                              {200, R"(["version", "2.0"])"},
                                              {200, ""},
                                              {200, "not json"},
                                              {503, R"({"version": "2.0"})"}};
    for (const auto &[status, body] : bad) {
        // Each bad answer is rejected and keeps the flag and the stored 1.0; a 503 is rejected
        // even with a valid body.
        EXPECT_FALSE(service.fetch(body, status)) << body.constData();
        EXPECT_TRUE(TaviSettings::shared().isIRM()) << body.constData();
        EXPECT_EQ(ServerConfigManager::shared().configure().version, QStringLiteral("1.0"));
    }
    EXPECT_TRUE(service.posted.isEmpty());
}

TEST(RemoteConfiguration, StartFetchesAtOnceAndRepeatsDailyUntilStopped)
{
    Service service;
    service.server.respondWith(200, R"({"version": "1.0"})");
    // start fetches at once, which gives one announcement, and runs a timer until stop.
    ServerConfigManager::shared().start();
    EXPECT_TRUE(ServerConfigManager::shared().isTimerActive());
    EXPECT_TRUE(waitUntil([&] { return service.posted.size() == 1; }, 5000));
    ServerConfigManager::shared().stop();
    EXPECT_FALSE(ServerConfigManager::shared().isTimerActive());
}

TEST(UpdateCheck, AsksWithTheProductAndVersionAndReadsTheNewestVersion)
{
    Service service;
    ScopedAppVersion version(QStringLiteral("1.2"));
    const auto result = service.check(R"({"code": 0, "data": {"lastest_version": "2.0"}})");
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, QStringLiteral("2.0"));
    ASSERT_EQ(service.server.requests().size(), 1);
    // The request carries the app id and the app version 1.2 as query parameters.
    EXPECT_EQ(service.server.requests().first().path,
              QByteArray("/homepage/version?appid=") + UpdateChecker::shared().appId().toLatin1() + "&version=1.2");

    // Code 0 without data gives an update with no version; code 1 gives no update and the "already
    // latest" text.
    EXPECT_EQ(service.check(R"({"code": 0})"), (std::pair{true, std::optional<QString>()}));
    EXPECT_EQ(service.check(R"({"code": 1})"),
              (std::pair{false, std::optional<QString>(L("CheckUpdate.Msg.AlreadyLatest"))}));
}

TEST(UpdateCheck, AnythingButTheExpectedAnswerIsANetworkError)
{
    Service service;
    const std::pair<int, QByteArray> bad[] = {{200, "[1, 2]"},
                                              {200, R"({"code": "0", "data": {"lastest_version": "2.0"}})"},
                                              {200, R"({"data": {}})"},
                                              {200, R"({"code": 0, "data": {"lastest_version": "two"}})"},
                                              {200, R"({"code": 0, "data": {"lastest_version": "<img src=x>2.0"}})"},
                                              {200, ""},
                                              {500, R"({"code": 0})"}};
    // A string code, a missing code, a non-version, markup, an empty body and a 500 all give the
    // network-error pair.
    for (const auto &[status, body] : bad)
        EXPECT_EQ(service.check(body, status),
                  (std::pair{false, std::optional<QString>(L("CheckUpdate.Msg.NetworkError"))}))
            << body.constData();
}

TEST(UpdateCheck, TheLaunchAlertOffersTheVersionUnlessItWasSkipped)
{
    Service service;
    RecordedEvents events;
    {
        ScopedAlerts alerts(ModalResponse::alertSecondButtonReturn);
        // The second button marks 2.0 as ignored and logs an ignore action; after that, asking
        // again for 2.0 shows no alert.
        UpdateChecker::showNewVersionAlert(true, QStringLiteral("2.0"));
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_TRUE(alerts.shown.first().messageText.startsWith(QStringLiteral("2.0: ")));
        EXPECT_EQ(alerts.shown.first().secondButtonTitle, L("CheckUpdate.Msg.IgnoreCurrent"));
        EXPECT_EQ(UpdateChecker::ignoredVersion(), QStringLiteral("2.0"));
        EXPECT_EQ(events.named(QStringLiteral("Upgrade_Action")).value(0).properties.value(QStringLiteral("action")),
                  QStringLiteral("ignore"));

        UpdateChecker::showNewVersionAlert(true, QStringLiteral("2.0")); // skipped: no alert
        // No update and a missing version show no alert either, so only one alert is shown in
        // total.
        UpdateChecker::showNewVersionAlert(false, L("CheckUpdate.Msg.AlreadyLatest"));
        UpdateChecker::showNewVersionAlert(true, std::nullopt);
        EXPECT_EQ(alerts.shown.size(), 1);
    }
    ScopedAlerts alerts(ModalResponse::alertFirstButtonReturn);
    const qsizetype opened = workspace().openedUrls().size();
    // The first button opens the download page and leaves the ignored version at 2.0.
    UpdateChecker::showNewVersionAlert(true, QStringLiteral("2.1"));
    ASSERT_EQ(alerts.shown.size(), 1);
    ASSERT_EQ(workspace().openedUrls().size(), opened + 1);
    EXPECT_EQ(workspace().openedUrls().last(), UpdateChecker::downloadPageURL());
    EXPECT_EQ(UpdateChecker::ignoredVersion(), QStringLiteral("2.0"));
}

TEST(UpdateCheck, TheStatusMenuAsksTheSameService)
{
    Service service;
    // registerAll wires the shell seams to UpdateChecker, so the status menu's check reaches the
    // loopback server; the seams are reset at the end.
    ShellScenes::registerAll();
    service.server.respondWith(200, R"({"code": 1})");
    std::optional<QString> text;
    ShellSeams::shared().checkUpdate(
        [&](bool, const std::optional<QString> &answer) { text = answer.value_or(QString()); });
    waitUntil([&] { return text.has_value(); }, 5000);
    EXPECT_EQ(text, L("CheckUpdate.Msg.AlreadyLatest"));
    EXPECT_EQ(ShellSeams::shared().downloadPageURL(), UpdateChecker::downloadPageURL());
    EXPECT_FALSE(UpdateChecker::downloadPageURL().isEmpty());
    ShellSeams::shared().reset();
}
