/*
 * A frameless top-level window that stays on top and has a translucent background paints its own
 * rounded rectangle in the palette's window colour, so only that shape shows. Subclasses build a
 * layout, then size the window from it with fitToWidth. setTitleLabel and fitToWidth keep their
 * arguments so that changeEvent can apply them again after a font or style change. Escape with no
 * modifier closes the window, and a left-button drag on it moves it, using an offset kept from
 * press to release.
 */
#include "shell/RoundedPanelWindow.h"

#include "controls/WindowKeys.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

RoundedPanelWindow::RoundedPanelWindow(double cornerRadius, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_cornerRadius(cornerRadius)
{
    // The corners outside the rounded path must stay see-through, because paintEvent fills only
    // the path.
    setAttribute(Qt::WA_TranslucentBackground);
    WindowKeys::pressDefaultButtonOnReturn(this);
}

void RoundedPanelWindow::showWindow() { show(); }

void RoundedPanelWindow::makeKeyAndOrderFront()
{
    raise();
    activateWindow();
}

void RoundedPanelWindow::center()
{
    // The screen under the cursor is used first, then the primary screen; with neither, the window
    // is not moved.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    // The available geometry leaves out panels. For example, with 1920x1040 available and a
    // 420x200 frame, the top-left goes to (750, 420).
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void RoundedPanelWindow::setTitleLabel(QLabel *label)
{
    m_title = label;
    label->setWordWrap(true);
    QFont titleFont = font();
    titleFont.setBold(true);
    // The size is derived from the window's font each time, so applying it again does not
    // compound: a 10 pt font always gives a 12 pt title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    label->setFont(titleFont);
}

void RoundedPanelWindow::fitToWidth(int width)
{
    // Kept so that changeEvent can fit the window again after a font change.
    m_preferredWidth = width;
    QLayout *content = layout();
    if (!content)
        return;
    // Activating the layout first makes the totals below reflect the current children.
    content->activate();
    // The width never goes below the layout's minimum: asking for 420 when the minimum is 460
    // gives 460.
    const int fitted = std::max(width, content->totalMinimumSize().width());
    // Word-wrapped labels make the height depend on the width, so the height is taken for the
    // fitted width when the layout supports that.
    const int height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(fitted) : content->totalSizeHint().height();
    setFixedSize(fitted, std::max(height, content->totalMinimumSize().height()));
}

void RoundedPanelWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange)
        return;
    // The title is rebuilt from the new window font.
    if (m_title)
        setTitleLabel(m_title);
    // Once the children have taken the new font too.
    if (m_preferredWidth > 0)
        QMetaObject::invokeMethod(
            this, [this] { fitToWidth(m_preferredWidth); }, Qt::QueuedConnection);
}

void RoundedPanelWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RoundedPanelWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().window());
}

void RoundedPanelWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void RoundedPanelWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The window moves only while the left button is held after a left press on it; the offset is
    // empty once a button is released.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void RoundedPanelWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
