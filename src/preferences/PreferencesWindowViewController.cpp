/*
 * Keeps the single preferences window in a file-level pointer. showPreferencesWindow instantiates
 * it through the scene registry on the first call, later calls reuse it, and
 * resetPreferencesWindowController deletes it. The window itself only wraps the tab controller in
 * a 12-pixel margin.
 */
#include "preferences/PreferencesWindowViewController.h"

#include "controls/SceneRegistry.h"
#include "platform/Strings.h"
#include "preferences/PreferenceTabViewController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
PreferencesWindowViewController *g_controller = nullptr;
} // namespace

PreferencesWindowViewController::PreferencesWindowViewController(TaviPBManager &manager, TaviSettings &settings,
                                                                 QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PreferenceWindowController"));
    setWindowTitle(L("Settings.Window.title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_tabs = new PreferenceTabViewController(manager, settings, this);
    layout->addWidget(m_tabs);
    resize(760, 640);
}

void PreferencesWindowViewController::showWindow()
{
    show();
    raise();
    activateWindow();
    // If the window has no screen yet, the primary screen is used. With no screen at all, the
    // position is left unchanged.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Centring uses the frame geometry, title bar included. It runs after show(), so the
        // window already has its size when it is placed.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void PreferencesWindowViewController::keyPressEvent(QKeyEvent *event)
{
    // Keys a control of the panes kept (a shortcut being recorded, an open list) never get here.
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        || event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

PreferencesWindowViewController *preferencesWindowController() { return g_controller; }

void showPreferencesWindow()
{
    // If the registry returns null, nothing is shown, and the next call tries to create the window
    // again.
    if (!g_controller)
        g_controller = SceneRegistry::shared().instantiate<PreferencesWindowViewController>(
            QStringLiteral("Preferences"), QStringLiteral("PreferenceWindowController"));
    if (g_controller)
        g_controller->showWindow();
}

bool selectPreferencesTab(int index)
{
    // Also false when the window has never been shown, since only showPreferencesWindow creates
    // it.
    if (!g_controller || !g_controller->contentViewController())
        return false;
    PreferenceTabViewController *tabs = g_controller->contentViewController();
    if (index < 0 || index >= tabs->count())
        return false;
    tabs->setSelectedTabViewItemIndex(index);
    return true;
}

void resetPreferencesWindowController()
{
    // Deleting a null pointer does nothing, so a reset with no window in place has no effect.
    delete g_controller;
    g_controller = nullptr;
}
