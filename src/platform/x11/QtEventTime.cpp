#include "platform/x11/QtEventTime.h"

#include <QtGui/private/qtx11extras_p.h>

namespace QtEventTime {

void catchUp()
{
    if (!QX11Info::isPlatformX11())
        return;
    if (const quint32 now = QX11Info::getTimestamp())
        QX11Info::setAppTime(now);
}

} // namespace QtEventTime
