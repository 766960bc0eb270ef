/*
 * Draws the add button as a grey tab with a white plus and a focus outline, and hands left-button
 * presses, moves and releases, and menu requests, to the owning MainViewController as global
 * positions. The controller calls back into press(), dragTo() and release(). press() records the
 * window's top, dragTo() starts moving the bar only while the pointer lies on the button and the
 * bar would still fit on the screen, and moveBarTo() moves the bar through the controller and
 * remembers the resulting top for the current screen. release() reports a click only when the
 * pointer ends on the button and the window has moved less than 3 pixels since press().
 */
#include "colorbar/AddButtonView.h"

#include "colorbar/ColorBarMetrics.h"
#include "colorbar/ColorBarRowAccessible.h"
#include "colorbar/MainViewController.h"
#include "colorbar/PBScreenMonitor.h"
#include "platform/ColorAssets.h"
#include "platform/Strings.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

AddButtonView::AddButtonView(MainViewController &owner, PBScreenMonitor &monitor)
    : QWidget(&owner),
      m_owner(owner),
      m_monitor(monitor)
{
    // Before anything makes the toolkit's interface for it (a name change does).
    ColorBarRowAccessible::installFactory();
    setObjectName(QStringLiteral("addImageView"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(L("ColorBar.Add.tooltip"));
    setAccessibleName(L("ColorBar.Add.accessibleName"));
}

void AddButtonView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Falls back to a fixed grey when the named colour asset is missing. A pressed button is drawn
    // at 60% opacity.
    QColor background = ColorAssets::namedOr(QStringLiteral("Asbestos"), QColor(0x7F8C8D));
    if (m_pressed)
        background.setAlphaF(0.6f);
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    painter.fillPath(
        ColorBarPlacement::tabShape(QRectF(rect()), metrics.cornerRadius, ColorBarPlacement::roundedSide()),
        background);
    // The plus arms are 28% of the width, at least 3 px. For a 20 px wide button each arm is 5.6
    // px and the pen is max(1.5, 2.0) = 2 px wide.
    const double arm = std::max(3.0, width() * 0.28);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(QPen(Qt::white, std::max(1.5, width() / 10.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
    // The focus ring is inset 2.5 px, with a corner radius 2 smaller (never below 0), so it
    // follows the tab's outline inside its edge.
    if (hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(ColorBarPlacement::tabShape(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5),
                                                     std::max(0, metrics.cornerRadius - 2),
                                                     ColorBarPlacement::roundedSide()));
    }
}

void AddButtonView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so that the focus ring appears or disappears.
    update();
}

void AddButtonView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void AddButtonView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_owner.addButtonPressed(event->globalPosition().toPoint());
}

void AddButtonView::mouseMoveEvent(QMouseEvent *event)
{
    // Tests buttons() rather than button(), because a move event reports no single button.
    if (event->buttons() & Qt::LeftButton)
        m_owner.mouseDragged(event->globalPosition().toPoint());
}

void AddButtonView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_owner.addButtonReleased(event->globalPosition().toPoint());
}

void AddButtonView::contextMenuEvent(QContextMenuEvent *event) { m_owner.addButtonMenuRequested(event->globalPos()); }

void AddButtonView::press()
{
    // release() compares the window's top against this value to tell a click from a drag.
    m_dragStartOriginY = window()->y();
    m_pressed = true;
    update();
}

void AddButtonView::dragTo(const QPoint &globalPosition)
{
    QWidget *bar = window();
    // Both the pointer and the button's rectangle are expressed in the bar window's coordinates.
    const QPoint inWindow = globalPosition - bar->geometry().topLeft();
    const QRect addInWindow(mapTo(bar, QPoint()), size());
    QScreen *screen = m_monitor.currentScreen();
    if (!screen)
        return;
    const QRect frame = screen->geometry();
    // A drag can begin only while the pointer is over the button. m_startOffset keeps the
    // pointer's height within the window, so the bar keeps that grip as it moves.
    if (addInWindow.contains(inWindow) && !m_draggingBar) {
        m_startOffset = inWindow.y();
        const int top = globalPosition.y() - m_startOffset;
        // With the screen top at 0 and height 1000, a bar of height 300, the pointer at y 800 and
        // an offset of 50, the top is 750. Since 750 + 300 > 1000, no drag starts.
        if (top + bar->height() > frame.top() + frame.height())
            return;
        m_draggingBar = true;
    }
    if (!m_draggingBar)
        return; // a stray move outside the button never writes a position
    moveBarTo(globalPosition.y() - m_startOffset);
}

void AddButtonView::moveBarTo(int top)
{
    QScreen *screen = m_monitor.currentScreen();
    if (!screen)
        return;
    QWidget *bar = window();
    const QRect frame = screen->geometry();
    // A top above the top margin is ignored entirely, and nothing is remembered.
    if (top < frame.top() + ColorBarPlacement::kTopMargin)
        return;
    // A top that would push the bar's bottom past the bottom margin is not applied. The bar's
    // current top is still remembered.
    if (top + bar->height() <= frame.top() + frame.height() - ColorBarPlacement::kBottomMargin)
        m_owner.moveBarToTop(top);
    // The top the bar actually has, so the remembered value always lies within the bounds.
    ColorBarPlacement::rememberTop(ColorBarPlacement::originKey(screen), bar->y());
}

bool AddButtonView::release(const QPoint &globalPosition)
{
    if (m_pressed) {
        m_pressed = false;
        update();
    }
    const QRect global(mapToGlobal(QPoint()), size());
    // A release on the button after the window moved by 2 px still counts as a click.
    const bool click = global.contains(globalPosition) && std::abs(window()->y() - m_dragStartOriginY) < 3;
    // Clears the drag, so the next drag needs the pointer back on the button.
    m_draggingBar = false;
    return click;
}
