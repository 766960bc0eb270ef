/*
 * Moves Qt's X11 event times forward through Qt's private QX11Info, and does nothing off the xcb
 * platform.
 */
#include "platform/x11/QtEventTime.h"

#include <QtGui/private/qtx11extras_p.h>

namespace QtEventTime {

void catchUp()
{
    if (!QX11Info::isPlatformX11())
        return;
    // A zero timestamp is not set.
    if (const quint32 now = QX11Info::getTimestamp())
        QX11Info::setAppTime(now);
}

void userActed(quint32 time)
{
    if (!QX11Info::isPlatformX11() || time == 0)
        return;
    // Both move forward only.
    QX11Info::setAppUserTime(time);
    QX11Info::setAppTime(time);
}

} // namespace QtEventTime
