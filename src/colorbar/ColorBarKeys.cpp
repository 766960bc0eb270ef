/*
 * Gives the color bar the keyboard and takes it back. takeKeyboard shows the bar, installs this
 * object as the window's event filter (once), remembers the program window that was active, and
 * makes the rows and the add button focusable. It then focuses the active category's row and lets
 * the window take focus. keyPressed moves the focus along stops() or acts on the focused stop.
 * Escape hands the keyboard back, and any deactivation of the window ends up in keyboardLeft,
 * which undoes the focus setup and lets the bar narrow and auto-hide again.
 */
#include "colorbar/ColorBarKeys.h"

#include "colorbar/AddButtonView.h"
#include "colorbar/CategoryCellView.h"
#include "colorbar/ColorBarHover.h"
#include "colorbar/MainViewController.h"
#include "platform/DockWindow.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Parented to the bar, so it is deleted with the bar.
ColorBarKeys::ColorBarKeys(MainViewController &bar, ColorBarHover &hover, const std::vector<CategoryCellView *> &rows,
                           AddButtonView &addButton, Workspace &workspace)
    : QObject(&bar),
      m_bar(bar),
      m_hover(hover),
      m_rows(rows),
      m_addButton(addButton),
      m_workspace(workspace)
{
}

QWidget *ColorBarKeys::barWindow() const { return m_bar.window(); }

bool ColorBarKeys::hasKeyboard() const { return m_holding && barWindow()->isActiveWindow(); }

std::vector<QWidget *> ColorBarKeys::stops() const
{
    std::vector<QWidget *> shown;
    for (CategoryCellView *row : m_rows) {
        if (!row->isHidden())
            shown.push_back(row);
    }
    // The add button is always the last stop, so the list is never empty and front() and back() in
    // keyPressed are always valid.
    shown.push_back(&m_addButton);
    return shown;
}

void ColorBarKeys::rowsChanged()
{
    const std::vector<QWidget *> order = stops();
    // Focusable only while the bar holds the keyboard: a window system that activates the bar
    // for some other reason then finds nothing to focus.
    for (CategoryCellView *row : m_rows)
        row->setFocusPolicy(m_holding ? Qt::TabFocus : Qt::NoFocus);
    m_addButton.setFocusPolicy(m_holding ? Qt::TabFocus : Qt::NoFocus);
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // A focus lost with a removed row leaves the window with no focus widget; the first stop takes
    // it then.
    if (m_holding && hasKeyboard() && !barWindow()->focusWidget())
        focusStop(order.front());
}

void ColorBarKeys::focusStop(QWidget *stop)
{
    if (stop)
        stop->setFocus(Qt::TabFocusReason);
}

void ColorBarKeys::allowFocus(bool allowed)
{
    // Set on the window the window system knows, not the widget: changing the widget's flags would
    // take the shown window down and map it again.
    if (QWindow *handle = barWindow()->windowHandle())
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, !allowed);
}

bool ColorBarKeys::takeKeyboard()
{
    // Checked before showPanel, so a bar that stepped aside is not shown at all.
    if (m_bar.hasSteppedAsideForFullScreen())
        return false;
    if (m_hover.panelIsHidden())
        m_hover.showPanel();
    QWidget *window = barWindow();
    if (!window->isVisible())
        return false;
    if (!m_watching) {
        window->installEventFilter(this);
        m_watching = true;
    }
    // The bar's own window is never remembered, so Escape never "returns" to the bar itself.
    if (QWidget *active = QApplication::activeWindow(); active && active != window)
        m_previous = active;
    m_holding = true;
    rowsChanged();
    // The first visible row with a category is used unless the active category's row is found;
    // with no such row the add button gets the focus.
    QWidget *first = nullptr;
    const QString activeId = m_bar.activeCategoryId();
    for (CategoryCellView *row : m_rows) {
        if (row->isHidden() || !row->category())
            continue;
        if (!first)
            first = row;
        if (!activeId.isEmpty() && row->category()->id() == activeId) {
            first = row;
            break;
        }
    }
    focusStop(first ? first : &m_addButton);
    m_hover.stopHideTimer();
    allowFocus(true);
    DockWindow::activate(window);
    return true;
}

bool ColorBarKeys::keyPressed(QKeyEvent *event)
{
    if (!hasKeyboard())
        return false;
    // Arrows from the number pad carry the keypad modifier and still count. Any other modifier
    // leaves the key to the widgets.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    const std::vector<QWidget *> order = stops();
    QWidget *focused = barWindow()->focusWidget();
    const auto at = std::find(order.begin(), order.end(), focused);
    // When the focus is on no stop, index is -1, so both Up and Down land on order[0]. With 3 rows
    // and the add button (size 4) and the focus on the add button (index 3), Down gives min(3, 4)
    // = 3 and the focus stays where it is.
    const int index = at == order.end() ? -1 : int(at - order.begin());
    switch (event->key()) {
    case Qt::Key_Up: focusStop(order[size_t(std::max(0, index - 1))]); return true;
    case Qt::Key_Down: focusStop(order[size_t(std::min(int(order.size()) - 1, index + 1))]); return true;
    case Qt::Key_Home: focusStop(order.front()); return true;
    case Qt::Key_End: focusStop(order.back()); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (focused == &m_addButton) {
            m_bar.categoryColorPickWindowController()->present();
            return true;
        }
        // The key is used even when the focus is on neither a row nor the add button.
        if (auto *row = qobject_cast<CategoryCellView *>(focused))
            m_bar.rowClicked(row);
        return true;
    case Qt::Key_Escape: giveKeyboardBack(); return true;
    default: return false;
    }
}

void ColorBarKeys::giveKeyboardBack()
{
    if (QWidget *previous = m_previous.data(); previous && previous->isVisible()) {
        previous->raise();
        previous->activateWindow();
        return;
    }
    // The other program's window the user worked in.
    if (m_workspace.activateOtherApplication())
        return;
    // None: the bar lets go of the keyboard all the same.
    keyboardLeft();
}

void ColorBarKeys::keyboardLeft()
{
    // Repeated deactivations after the first do nothing.
    if (!m_holding)
        return;
    // Cleared before rowsChanged so that call sets NoFocus on every stop.
    m_holding = false;
    if (QWidget *focused = barWindow()->focusWidget())
        focused->clearFocus();
    rowsChanged();
    allowFocus(false);
    m_previous.clear();
    // As when the pointer leaves: the widened window narrows and auto-hide resumes.
    m_bar.scheduleCollapseTimer();
    if (!m_hover.isPointerInside())
        m_hover.scheduleHideTimer();
}

bool ColorBarKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == barWindow()) {
        // Something may have armed the hide timer while the window was inactive; it is stopped
        // again here.
        if (event->type() == QEvent::WindowActivate && m_holding)
            m_hover.stopHideTimer();
        else if (event->type() == QEvent::WindowDeactivate)
            keyboardLeft();
    }
    // The event is never consumed; the window still gets it.
    return QObject::eventFilter(watched, event);
}
