/*
 * Posts notifications through the main queue, and tells the user once per setting key that its
 * stored value is unreadable, both in the log and through the problems channel.
 */
#include "capture/HistoryAnnouncements.h"

#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"

void postOnMain(const Notification &notification)
{
    MainQueue::asyncUnlessCurrent([notification] { NotificationCenter::defaultCenter().post(notification); });
}

void UnreadableSettingNotice::tell(const QString &key, const char *consequence)
{
    // Later calls for a key already told stop here.
    if (!m_told.isFirst(key))
        return;
    LOG_WARNING("tellUnreadableSetting(_:)",
                QStringLiteral("[-] the stored \"%1\" cannot be read or is out of range; %2")
                    .arg(key, QString::fromLatin1(consequence)));
    m_problems.tell(L("Settings.Problem.title"),
                    L(consequence).arg(Strings::text(QStringLiteral("Settings.Name.") + key)));
}
