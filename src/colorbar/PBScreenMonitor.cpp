/*
 * Tracks which screen the color bar belongs on. Once startMonitoring has registered its handlers,
 * each left mouse-up, local or global, makes the screen under the pointer current;
 * updateCurrentScreen does the same from a window frame. Whenever the effective screen changes to
 * a non-null one, activeScreenDidChange is posted with that screen. With the specific-screen
 * setting, currentScreen ignores the tracked screen and answers the chosen one. Removal of the
 * tracked screen hands tracking to barScreen's answer or the primary screen.
 */
#include "colorbar/PBScreenMonitor.h"

#include "core/NotificationNames.h"
#include "core/ScreenExtensions.h"
#include "core/TaviSettings.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QScreen>

PBScreenMonitor &PBScreenMonitor::shared()
{
    static PBScreenMonitor *monitor = new PBScreenMonitor; // outlives every window that asks
    return *monitor;
}

PBScreenMonitor::PBScreenMonitor()
{
    // The connection is made only when the application is a QGuiApplication; under a core-only
    // application, screen removals go unseen.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::screenRemoved, this, &PBScreenMonitor::screenRemoved);
}

PBScreenMonitor::~PBScreenMonitor() { stopMonitoring(); }

QScreen *PBScreenMonitor::currentScreen() const
{
    // In specific mode, the chosen screen is returned, or the first screen when that number
    // matches none, or nullptr when there are no screens. m_currentScreen keeps being updated in
    // this mode but is not read.
    if (TaviSettings::shared().barScreenOption() == PBColorBarDisplayScreenOption::specific) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return nullptr;
        QScreen *selected = screenWithNumber(quint32(TaviSettings::shared().selectedScreenID()));
        return selected ? selected : screens.first();
    }
    return m_currentScreen.data();
}

void PBScreenMonitor::setCurrentScreen(QScreen *screen)
{
    // A null screen never replaces a tracked one, so a mouse-up over no screen keeps the last
    // screen.
    if (!screen && m_currentScreen)
        return;
    // Effective screens are compared before and after, so in specific mode a tracking change posts
    // nothing.
    QScreen *previous = currentScreen();
    m_currentScreen = screen;
    QScreen *current = currentScreen();
    if (!current || current == previous)
        return;
    NotificationCenter::defaultCenter().post(NotificationName::activeScreenDidChange, current);
}

void PBScreenMonitor::updateCurrentScreen(const QRect &windowFrame)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        // The first screen in list order that touches the frame wins; a frame over no screen
        // leaves the current screen as it is.
        if (screen->geometry().intersects(windowFrame)) {
            setCurrentScreen(screen);
            return;
        }
    }
}

void PBScreenMonitor::startMonitoring()
{
    MouseUpMonitor &monitor = MouseUpMonitor::shared();
    const QPointer<PBScreenMonitor> self(this);
    const auto handler = [self](QPoint position) {
        if (self)
            self->handleMouseUp(position);
    };
    // Zero means not registered, so calling start twice adds no second handler. The handler holds
    // a QPointer, so it does nothing once the monitor is gone.
    if (m_localMonitor == 0)
        m_localMonitor = monitor.addLocalLeftMouseUpMonitor(handler);
    if (m_globalMonitor == 0)
        m_globalMonitor = monitor.addGlobalLeftMouseUpMonitor(handler);
}

void PBScreenMonitor::stopMonitoring()
{
    if (m_localMonitor != 0)
        MouseUpMonitor::shared().removeMonitor(m_localMonitor);
    if (m_globalMonitor != 0)
        MouseUpMonitor::shared().removeMonitor(m_globalMonitor);
    // Reset so that a later startMonitoring registers again.
    m_localMonitor = 0;
    m_globalMonitor = 0;
}

QScreen *PBScreenMonitor::screenUnderMouse(QPoint position) const
{
    // The current screen is tried first, so where screen geometries overlap, the current screen
    // wins.
    if (QScreen *current = currentScreen(); current && current->geometry().contains(position))
        return current;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(position))
            return screen;
    }
    return nullptr;
}

void PBScreenMonitor::handleMouseUp(QPoint position) { setCurrentScreen(screenUnderMouse(position)); }

void PBScreenMonitor::screenRemoved(QScreen *screen)
{
    // Only the removal of the tracked screen matters.
    if (screen != m_currentScreen.data())
        return;
    // barScreen is an optional callback. Its answer is rejected when it is the screen being
    // removed, and the primary screen is used instead, unless that too is the one going.
    QScreen *replacement = barScreen ? barScreen() : nullptr;
    if (replacement == screen)
        replacement = nullptr;
    if (!replacement) {
        QScreen *primary = QGuiApplication::primaryScreen();
        replacement = primary != screen ? primary : nullptr;
    }
    // Cleared first because setCurrentScreen ignores null while a screen is tracked. With no
    // replacement, nothing stays tracked: previous and current are then both null, so nothing is
    // posted.
    m_currentScreen = nullptr;
    setCurrentScreen(replacement);
}
