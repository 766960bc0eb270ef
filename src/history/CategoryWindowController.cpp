/*
 * Runs the single history list window: a frameless top-level widget wrapping a
 * CategoryListViewController, held in a guarded global that is made on the first request from the
 * scene registry. Activation changes arrive through changeEvent. Gaining activation turns on the
 * list's key monitor. Losing it is handled one turn of the main queue later, once the newly active
 * window is known, so windowDidResignMain can decide whether to close. Closing runs
 * windowWillClose, which tells the delegate, closes the registered owned windows and resets the
 * list; header presses caught by the event filter move the window, and a mask cut on each resize
 * rounds it.
 */
#include "history/CategoryWindowController.h"

#include "capture/TaviPBManager.h"
#include "controls/SceneRegistry.h"
#include "core/TaviSettings.h"
#include "history/CategoryListTableView.h"
#include "history/CategoryListViewController.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "shell/AppActivation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// A QPointer, so it reads null again once the window is destroyed, and the next shared call makes
// a new one.
QPointer<CategoryWindowController> g_shared;
} // namespace

CategoryWindowController *sharedCategoryWindowController()
{
    if (!g_shared) {
        g_shared = SceneRegistry::shared().instantiate<CategoryWindowController>(QStringLiteral("Main"));
        // Instantiation can fail; the error is logged and null goes back to the caller.
        if (!g_shared)
            LOG_ERROR("sharedCategoryWindowController()",
                      QStringLiteral("The list window could not be made from its scene"));
    }
    return g_shared;
}

// Never creates: null before the first shared call or after the window has been destroyed.
CategoryWindowController *existingCategoryWindowController() { return g_shared; }

// Delegates to the second constructor with the process-wide manager.
CategoryWindowController::CategoryWindowController(QWidget *parent)
    : CategoryWindowController(TaviPBManager::shared(), parent)
{
}

// Qt::Window with FramelessWindowHint makes a top-level window without system decorations even
// when a parent is given, so moving and corners are handled by this class.
CategoryWindowController::CategoryWindowController(TaviPBManager &manager, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CategoryWindowController"));
    setWindowTitle(QStringLiteral("TaviPaste"));
    m_content = new CategoryListViewController(manager, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    // With no frame there is no system resize edge; this grip under the content, at the bottom
    // right, is the resize handle.
    auto *grip = new QSizeGrip(this);
    layout->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->setSpacing(0);
    resize(kWidth, kHeight);
    setMinimumSize(300, 320);
    // The content asks for floating, and setFloating applies it through the stay-on-top flag.
    connect(m_content, &CategoryListViewController::floatingChanged, this, &CategoryWindowController::setFloating);
    // Must follow the creation of m_content, because it installs filters on that widget's header
    // parts.
    windowDidLoad();
}

void CategoryWindowController::windowDidLoad()
{
    // Moved by its header: presses there start a move.
    m_content->naviView->installEventFilter(this);
    m_content->categoryNameLabel->installEventFilter(this);
}

void CategoryWindowController::showCategory(const PBCategory &category)
{
    // A list opens with all of its category's items; the search stays only while the same list
    // is shown again.
    const std::optional<PBCategory> &shown = m_content->category;
    // Example: showing the same category again while visible keeps the search text; a hidden
    // window, no shown category or a different id clears it before updateUI.
    if (!isVisible() || !shown || shown->id() != category.id())
        m_content->clearSearch();
    m_content->updateUI(category);
    // Together these bring the window to the front and give it the keyboard, which leads through
    // changeEvent to windowDidBecomeMain.
    show();
    raise();
    activateWindow();
}

void CategoryWindowController::setFloating(bool floating)
{
    // The same value again does nothing, so the window is not re-shown needlessly.
    if (m_floating == floating)
        return;
    m_floating = floating;
    const bool visible = isVisible();
    // Changing a window flag hides a shown widget, so a window that was visible is shown again.
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    if (visible)
        show();
}

void CategoryWindowController::registerOwnedWindow(QWidget *window)
{
    // Drops entries whose windows were destroyed, so dead slots do not pile up; a window already
    // listed is not added twice.
    m_ownedWindows.removeAll(nullptr);
    if (window && !m_ownedWindows.contains(window))
        m_ownedWindows.append(window);
}

bool CategoryWindowController::ownsWindow(const QWidget *window) const
{
    if (!window)
        return false;
    // Besides this window, anything the content claims as its own counts, such as its preview.
    if (window == this || m_content->ownsWindow(window))
        return true;
    for (const QPointer<QWidget> &owned : m_ownedWindows) {
        // Matches the registered window itself or a widget inside it.
        if (owned && (owned == window || owned->isAncestorOf(window)))
            return true;
    }
    return false;
}

void CategoryWindowController::windowDidBecomeMain()
{
    AppActivation::didBecomeActive();
    m_isMain = true;
    // The list takes keys only while it is the active window.
    m_content->addKeyEventMonitor();
}

void CategoryWindowController::windowDidResignMain(const QWidget *newlyActive)
{
    m_isMain = false;
    // The list's keys never act while another window, its own sheets included, has the keyboard.
    m_content->removeKeyEventMonitor();
    // A window the list owns taking focus keeps the list and its preview open; only the key
    // monitor is dropped.
    if (ownsWindow(newlyActive))
        return;
    m_content->closePreview();
    // Stepping aside for a paste or a drop is not the user leaving the list.
    if (m_floating || AppActivation::isSteppingAside() || !TaviSettings::shared().needAutoHideWindow())
        return;
    // close() runs closeEvent and so windowWillClose.
    close();
}

void CategoryWindowController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        windowDidBecomeMain();
        return;
    }
    // Reacts only to a deactivation that followed a handled activation; windowWillClose also
    // clears the flag, so a closed window does not run this.
    if (!m_isMain)
        return;
    // The window that takes over is known once the activation has settled.
    const QPointer<CategoryWindowController> self(this);
    // The QPointer skips a window destroyed meanwhile, and the checks skip the case where
    // activation came back or was already handled; a null active window means another program took
    // over.
    MainQueue::async([self] {
        if (self && !self->isActiveWindow() && self->m_isMain)
            self->windowDidResignMain(QApplication::activeWindow());
    });
}

void CategoryWindowController::closeEvent(QCloseEvent *event)
{
    // Runs before the base handler, while the content still holds its category for the delegate.
    windowWillClose();
    QWidget::closeEvent(event);
}

void CategoryWindowController::windowWillClose()
{
    m_content->removeKeyEventMonitor();
    m_isMain = false;
    // With no shown category or no delegate, nobody is told.
    if (m_content->category && delegate)
        delegate->categoryListWindowWillClose(*m_content->category);
    for (const QPointer<QWidget> &owned : m_ownedWindows) {
        if (owned && owned->isVisible())
            owned->close();
    }
    m_content->closePreview();
    // Clearing the selection and scrolling up make the next show start at the top with nothing
    // selected.
    m_content->itemsTableView->clearSelection();
    m_content->itemsTableView->scrollToTop();
}

void CategoryWindowController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rounded with or without a compositor: the corners are cut by a mask.
    QPainterPath path;
    // Example: at 380 by 640 the mask is that rectangle with 8-pixel corners; the path is
    // flattened to a polygon because setMask takes a region.
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CategoryWindowController::keyPressEvent(QKeyEvent *event)
{
    // The platform's standard close key, such as Ctrl+W.
    if (event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CategoryWindowController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The frameless window paints its own background in the palette's window colour.
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

bool CategoryWindowController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button moves the window; other buttons pass on to the watched widget.
        if (mouse->button() != Qt::LeftButton)
            break;
        // The window manager moves it where it can; otherwise the window follows the pointer.
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        // Example: a press at (500,300) with the frame at (400,250) keeps (100,50), and each move
        // then places the frame at the pointer minus that offset.
        m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        // Only a move after a press handled here drags; otherwise the event goes on to the header.
        if (m_dragOffset) {
            move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - *m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragOffset) {
            // Ends the pointer-following drag; a release after a system move finds no offset and
            // passes on.
            m_dragOffset.reset();
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
