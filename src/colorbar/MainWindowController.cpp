/*
 * The window that holds the color bar. The constructor builds the MainViewController content and
 * then calls windowDidLoad, which prepares the window through DockWindow, records it with the
 * AppDelegate and in a file-level weak pointer, and only then lets the content load. showBar calls
 * viewWillAppear on the content until the first show event has happened, and showEvent queues
 * viewDidAppear once. Moves and resizes that the window system reports queue keepDockedEdge on the
 * content. relayoutColorBar drives the content through sizing, placement and reload, in that
 * order.
 */
#include "colorbar/MainWindowController.h"

#include "colorbar/ColorBarMetrics.h"
#include "colorbar/MainViewController.h"
#include "platform/DockWindow.h"
#include "platform/Log.h"
#include "shell/AppDelegate.h"

#include <QMoveEvent>
#include <QPointer>

namespace {
// Fallback for shared() when there is no delegate, or when the delegate's pointer is not a
// MainWindowController. QPointer clears itself when the window is destroyed.
QPointer<MainWindowController> g_bar;
}

MainWindowController::MainWindowController(PBCategoryManager &categories, TaviPBManager &history,
                                           PBScreenMonitor &monitor, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindowController"));
    setWindowTitle(QStringLiteral("TaviPaste Color Bar"));
    m_content = new MainViewController(categories, history, monitor, this);
    windowDidLoad();
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::windowDidLoad()
{
    DockWindow::prepare(this);
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->mainWindowController = this;
    g_bar = this;
    m_content->viewDidLoad();
}

// Prefers the delegate's pointer and falls back to g_bar. It returns nullptr when neither holds a
// live bar, so callers must check.
MainWindowController *MainWindowController::shared()
{
    if (AppDelegate *delegate = AppDelegate::shared()) {
        if (auto *bar = qobject_cast<MainWindowController *>(delegate->mainWindowController.data()))
            return bar;
    }
    return g_bar.data();
}

// Does nothing when no bar exists. The size is updated before placement so the bar is placed at
// its new size, and the data is reloaded last.
void MainWindowController::relayoutColorBar()
{
    MainWindowController *bar = shared();
    if (!bar)
        return;
    MainViewController *content = bar->contentViewController();
    content->updateBarSize();
    content->placeSideBarOnScreen();
    content->reloadData();
}

void MainWindowController::showBar()
{
    // m_appeared stays false until the first showEvent, so viewWillAppear precedes only the first
    // appearance.
    if (!m_appeared)
        m_content->viewWillAppear();
    show();
}

void MainWindowController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    // Queued so that viewDidAppear runs after this show event has returned.
    m_appeared = true;
    // Once mapped, the bar takes the screen it is on; it was placed before it was shown.
    QMetaObject::invokeMethod(
        m_content, [content = m_content] { content->viewDidAppear(); }, Qt::QueuedConnection);
}

void MainWindowController::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Only spontaneous moves, which come from the window system, are handled; moves caused by the
    // program's own move or setGeometry calls are not.
    if (event->spontaneous()) {
        LOG_DEBUG("MainWindowController", QStringLiteral("Bar moved to %1,%2 %3 wide").arg(x()).arg(y()).arg(width()));
        QMetaObject::invokeMethod(
            m_content, [content = m_content] { content->keepDockedEdge(); }, Qt::QueuedConnection);
    }
}

void MainWindowController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content view is kept filling the whole window on every resize, spontaneous or not.
    m_content->setGeometry(rect());
    // A width other than the one asked for is set right as a move is: the window can be given a
    // width it had before, at the place it has now.
    if (event->spontaneous()) {
        LOG_DEBUG("MainWindowController",
                  QStringLiteral("Bar resized to %1,%2 %3 wide").arg(x()).arg(y()).arg(width()));
        QMetaObject::invokeMethod(
            m_content, [content = m_content] { content->keepDockedEdge(); }, Qt::QueuedConnection);
    }
}
