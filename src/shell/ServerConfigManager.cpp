/*
 * Fetches a JSON document from the service path and strictly decodes it into a record that holds
 * only a version string. The record is stored, and its version is compared with the running
 * program's version to set isIRM. Then the completion runs and the update notification is posted.
 * A failed fetch or decode is logged and passed to the completion, and the stored record and the
 * setting stay as they were. start() fetches at once and repeats the fetch daily on a coarse timer
 * until stop().
 */
#include "shell/ServerConfigManager.h"

#include "core/AppGlobals.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "shell/MakerService.h"
#include "shell/VersionString.h"

#include <QJsonObject>
#include <QTimer>

namespace {
const char *const kFunction = "ServerConfigManager";
} // namespace

std::optional<ServerConfigure> ServerConfigure::decode(const QJsonDocument &document, QString *error)
{
    // The reason is written only when the caller passed somewhere to put it; the helper always
    // returns an empty result.
    const auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!document.isObject())
        return failed(QStringLiteral("The configuration is not a JSON object"));
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    if (!version.isString())
        return failed(QStringLiteral("The configuration has no text \"version\""));
    // A version string that VersionString::isValid rejects is refused even though it is present.
    if (!VersionString::isValid(version.toString()))
        return failed(QStringLiteral("The configuration's \"version\" is not a version number"));
    return ServerConfigure{version.toString()};
}

ServerConfigManager &ServerConfigManager::shared()
{
    // Lives as long as the process; its timer stops at shutdown.
    static auto *manager = new ServerConfigManager;
    return *manager;
}

void ServerConfigManager::fetchConfig(Completion completion)
{
    // Capturing this holds because the shared instance is created once and never deleted.
    MakerService::get(kPath, {}, [this, completion](const std::optional<QJsonDocument> &json, const QString &error) {
        if (!json) {
            LOG_INFO(kFunction, QStringLiteral("[ServerConfigManager] Failed to load the configuration: ") + error);
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        QString decodeError;
        const std::optional<ServerConfigure> configure = ServerConfigure::decode(*json, &decodeError);
        if (!configure) {
            LOG_WARNING(kFunction, QStringLiteral("[ServerConfigManager] Refused the configuration: ") + decodeError);
            if (completion)
                completion(std::nullopt, decodeError);
            return;
        }
        LOG_DEBUG(kFunction, QStringLiteral("[ServerConfigManager] Server response: version ") + configure->version);
        // The record is applied before the completion and the notification, so both see the new
        // configure() and isIRM.
        apply(*configure);
        if (completion)
            completion(configure, QString());
        NotificationCenter::defaultCenter().post(didUpdate, *configure);
    });
}

void ServerConfigManager::apply(const ServerConfigure &configure)
{
    m_configure = configure;
    // The flag is set only when the service's version is older than the program's: service "1.4"
    // with program "1.5" gives true, and equal versions give false.
    TaviSettings::shared().setIsIRM(VersionString::compare(configure.version, appVersion()) < 0);
}

void ServerConfigManager::timerCallback() { fetchConfig(); }

void ServerConfigManager::start()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::VeryCoarseTimer);
        connect(m_timer, &QTimer::timeout, this, &ServerConfigManager::timerCallback);
    }
    // 86400 s becomes 86,400,000 ms, well within int. Calling start again restarts the countdown.
    m_timer->start(int(timerInterval * 1000));
    // The first fetch happens now rather than a day later.
    timerCallback();
}

void ServerConfigManager::stop()
{
    // The timer object is kept, so a later start() reuses it.
    if (m_timer)
        m_timer->stop();
}

bool ServerConfigManager::isTimerActive() const { return m_timer && m_timer->isActive(); }
