/*
 * Places one reused content widget in a frameless window that never takes focus, beside a list
 * row. show() swaps the content into the layout and remembers the row and list rectangles. fit()
 * then sizes the window to the content within the screen and moves it to the point placement()
 * returns. event() runs fit() again after every layout request while the window is visible.
 * placement() only computes over global rectangles, so it can be tested on its own.
 */
#include "history/PreviewPopover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

PreviewPopover::PreviewPopover(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("contentPopover"));
    // Together with WindowDoesNotAcceptFocus, this keeps showing the window from activating it, so
    // the list keeps the keyboard focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    // The one-pixel margins leave room for the border paintEvent() draws, and SetFixedSize makes
    // the window take the content's size hint.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPoint PreviewPopover::placement(const QSize &size, const QRect &row, const QRect &list, const QRect &available)
{
    // Example: a list spanning x 100 to 499 with kGap 4 gives atRight 504. On a screen spanning 0
    // to 1919, roomRight is 1416, so a 300-wide window goes right, with its middle level with the
    // row's.
    const int atRight = list.right() + 1 + kGap;
    const int atLeft = list.left() - kGap - size.width();
    const int roomRight = available.right() + 1 - atRight;
    const int roomLeft = list.left() - kGap - available.left();
    int x = atRight;
    int y = row.center().y() - size.height() / 2;
    if (size.width() > roomRight && size.width() <= roomLeft) {
        x = atLeft;
    } else if (size.width() > roomRight) {
        // Over the list: the roomier side, and above or below the selected row.
        x = roomRight >= roomLeft ? available.right() + 1 - size.width() : available.left();
        const int below = row.bottom() + 1 + kGap;
        const int above = row.top() - kGap - size.height();
        if (below + size.height() <= available.bottom() + 1)
            y = below;
        else if (above >= available.top())
            y = above;
    }
    // The upper bound is kept at least at the area's left (or top) edge, so a window larger than
    // the area still gets a valid range and sits at that edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

void PreviewPopover::show(QWidget *content, const QRect &row, const QRect &list)
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    // The previous content is hidden and taken out of the layout, but it stays a child of the
    // popover.
    if (m_content != content) {
        if (m_content) {
            m_content->hide();
            box->removeWidget(m_content);
        }
        m_content = content;
        content->setParent(this);
        box->addWidget(content);
    }
    m_row = row;
    m_list = list;
    content->show();
    fit();
    QWidget::show();
    raise();
}

void PreviewPopover::fit()
{
    QScreen *screen = QGuiApplication::screenAt(m_row.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(m_row.topLeft(), QSize(4000, 4000));
    // Two pixels less than the area leaves room for the one-pixel margin on each side.
    if (m_content)
        m_content->setMaximumSize(available.size() - QSize(2, 2));
    // The layout is activated first so that adjustSize() reads the content's current size hint and
    // not a stale one.
    if (QLayout *box = layout())
        box->activate();
    adjustSize();
    const QSize shown = size().boundedTo(available.size());
    if (shown != size())
        resize(shown);
    move(placement(size(), m_row, m_list, available));
}

bool PreviewPopover::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The content changed its size after it was shown: the place goes with the new size.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fit();
    return handled;
}

void PreviewPopover::close()
{
    if (m_content)
        m_content->hide();
    hide();
}

void PreviewPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
