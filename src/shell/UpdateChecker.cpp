/*
 * Asks the configured service whether a newer version exists, and offers an alert to download it
 * or ignore it. checkUpdate sends the app id and version, turns the answer into a flag and an
 * optional string through resultOf, and passes both to the completion. showNewVersionAlert takes
 * that same pair. An ignored version is kept in TaviSettings and stays silent until the service
 * names another.
 */
#include "shell/UpdateChecker.h"

#include "controls/DesktopOpening.h"
#include "core/Alert.h"
#include "core/AppGlobals.h"
#include "core/TaviSettings.h"
#include "platform/Analytics.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "shell/MakerService.h"
#include "shell/VersionString.h"

#include <QJsonObject>

namespace {
const char *const kFunction = "UpdateChecker";
const QString kDownloadPath = QStringLiteral("/homePageServiceResource/download/tavipaste_amd64.deb");

// The result of a usable answer; nothing when the answer is not what the service sends.
std::optional<std::pair<bool, std::optional<QString>>> resultOf(const QJsonDocument &json, QString *problem)
{
    if (!json.isObject()) {
        *problem = QStringLiteral("empty data");
        return std::nullopt;
    }
    const QJsonObject object = json.object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    // toInteger() returns its default 0 for a number that is not whole, so 1.5 is compared against
    // 0 and refused, while 2.0 passes; a missing code already fails isDouble.
    if (!code.isDouble() || code.toDouble() != double(code.toInteger())) {
        *problem = QStringLiteral("the answer has no integer \"code\"");
        return std::nullopt;
    }
    // A nonzero code gives false with the already-latest message as the string, so no alert
    // follows.
    if (code.toInteger() != 0)
        return std::pair{false, std::optional<QString>(L("CheckUpdate.Msg.AlreadyLatest"))};
    const QJsonValue version = object.value(QStringLiteral("data")).toObject().value(QStringLiteral("lastest_version"));
    // Without a version string the flag is still true, but with no version showNewVersionAlert
    // stays silent.
    if (!version.isString())
        return std::pair{true, std::optional<QString>()};
    if (!VersionString::isValid(version.toString())) {
        *problem = QStringLiteral("the newest version is not a version number");
        return std::nullopt;
    }
    return std::pair{true, std::optional<QString>(version.toString())};
}
} // namespace

UpdateChecker &UpdateChecker::shared()
{
    // Built on the first call and shared by every later one.
    static UpdateChecker checker;
    return checker;
}

void UpdateChecker::checkUpdate(Completion completion)
{
    if (!MakerService::isConfigured()) {
        // Nothing is sent, so nothing is said about the network.
        LOG_DEBUG(kFunction, QStringLiteral("No update check: no service address is configured"));
        // Queued to the main queue, so the completion never runs inside this call.
        MainQueue::async([completion] { completion(false, L("CheckUpdate.Msg.NoService")); });
        return;
    }
    const MakerService::Parameters parameters{{QStringLiteral("appid"), appId()},
                                              {QStringLiteral("version"), appVersion()}};
    MakerService::get(kPath, parameters, [completion](const std::optional<QJsonDocument> &json, const QString &error) {
        // problem starts as the transport error, and resultOf overwrites it only when it rejects
        // the answer. The log names the cause, while the user sees the same network-error message
        // either way.
        QString problem = error;
        std::optional<std::pair<bool, std::optional<QString>>> result;
        if (json)
            result = resultOf(*json, &problem);
        if (!result) {
            LOG_INFO(kFunction, QStringLiteral("Failed to check update: ") + problem);
            completion(false, L("CheckUpdate.Msg.NetworkError"));
            return;
        }
        completion(result->first, result->second);
    });
}

void UpdateChecker::showNewVersionAlert(bool hasUpdate, const std::optional<QString> &version)
{
    // The stored ignored version is compared with this optional by value.
    if (!hasUpdate || !version || ignoredVersion() == version)
        return;
    showAlert(*version + QStringLiteral(": ") + L("CheckUpdate.Msg.NewVersion"), L("CheckUpdate.Msg.NewVersionDetail"),
              L("CheckUpdate.Btn.OK"), L("CheckUpdate.Msg.IgnoreCurrent"), nullptr, AlertStyle::informational,
              [version = *version](ModalResponse response) {
                  // Only the first button opens the download page; any other response stores this
                  // version as ignored.
                  if (response == ModalResponse::alertFirstButtonReturn) {
                      Analytics::trackEvent(QStringLiteral("Upgrade_Action"),
                                            {{QStringLiteral("action"), QStringLiteral("upgrade")}});
                      openDownloadPage();
                  } else {
                      Analytics::trackEvent(QStringLiteral("Upgrade_Action"),
                                            {{QStringLiteral("action"), QStringLiteral("ignore")}});
                      storeIgnoredVersion(version);
                  }
              });
}

std::optional<QString> UpdateChecker::ignoredVersion() { return TaviSettings::shared().ignoredVersion(); }

void UpdateChecker::storeIgnoredVersion(const QString &version) { TaviSettings::shared().setIgnoredVersion(version); }

QUrl UpdateChecker::downloadPageURL() { return MakerService::address(kDownloadPath); }

void UpdateChecker::openDownloadPage()
{
    const QUrl url = downloadPageURL();
    // An empty URL opens nothing and leaves only a log line.
    if (url.isEmpty()) {
        LOG_INFO(kFunction, QStringLiteral("No download page: no service address is configured"));
        return;
    }
    DesktopOpening::open(url, DesktopOpening::Kind::webPage);
}
