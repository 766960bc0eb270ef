#include "colorbar/ColorBarLayout.h"

#include "colorbar/CategoryCellView.h"
#include "colorbar/ColorBarMetrics.h"
#include "colorbar/PBScreenMonitor.h"
#include "platform/DockWindow.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Asks for the place and the size in one request. A widget asked for a new place at the size it
// has sends that place with its window's size, and a new size with its window's place; the two can
// differ while a report from the window system is half taken in (the widget has the reported
// place, its window the reported width too), and the bar would stand for a moment at its wide
// place with its narrow width.
void setBarGeometry(QWidget *window, const QRect &frame)
{
    QWindow *handle = window->windowHandle();
    if (handle && window->isVisible() && handle->geometry() != frame)
        handle->setGeometry(frame);
    window->setGeometry(frame);
}

} // namespace

ColorBarLayout::ColorBarLayout(QWidget &view, const QList<PBCategory> &categories,
                               const std::vector<CategoryCellView *> &rows, QWidget &addButton,
                               PBScreenMonitor &monitor)
    : m_view(view),
      m_categories(categories),
      m_rows(rows),
      m_addButton(addButton),
      m_monitor(monitor)
{
}

QWidget *ColorBarLayout::barWindow() const { return m_view.window(); }

int ColorBarLayout::visibleCategoryCount() const
{
    return int(
        std::count_if(m_categories.begin(), m_categories.end(), [](const PBCategory &c) { return !c.isHidden(); }));
}

void ColorBarLayout::layoutRows()
{
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    int y = 0;
    for (CategoryCellView *row : m_rows) {
        const int height = row->category() && row->category()->isHidden() ? 0 : metrics.rowHeight;
        row->setGeometry(0, y, m_view.width(), height);
        y += height;
    }
    const int x = ColorBarPlacement::isDockedRight() ? m_view.width() - metrics.barWidth : 0;
    m_addButton.setGeometry(x, y, metrics.barWidth, metrics.rowHeight);
    updateShape();
}

void ColorBarLayout::updateShape()
{
    // Without a compositor the window cannot be transparent: its shape is the tabs and the add
    // button, so the space beside a narrow tab never covers other programs or takes their clicks.
    QWidget *window = barWindow();
    if (window == &m_view || window->parentWidget())
        return;
    static const bool canShape = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!canShape)
        return;
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    QRegion region;
    for (CategoryCellView *row : m_rows) {
        // Shaped while the window is hidden too (before it is shown again), when no row is visible.
        if (!row->isHidden())
            region += row->tabRegion().translated(row->pos());
    }
    const QPainterPath add = ColorBarPlacement::tabShape(QRectF(m_addButton.geometry()), metrics.cornerRadius,
                                                         ColorBarPlacement::roundedSide());
    region += QRegion(add.toFillPolygon().toPolygon());
    region.translate(m_view.mapTo(window, QPoint()));
    if (region != window->mask())
        window->setMask(region);
}

int ColorBarLayout::givenWidth() const { return m_width > 0 ? m_width : barWindow()->width(); }

QRect ColorBarLayout::dockedGeometry(int width, int top) const
{
    const int height = ColorBarMetrics::current().barHeight(visibleCategoryCount());
    QScreen *screen = placementScreen();
    if (!screen)
        return QRect(barWindow()->x(), top, width, height);
    const int x = ColorBarPlacement::dockedX(screen->availableGeometry(), ColorBarPlacement::isDockedRight(), width);
    return QRect(x, top, width, height);
}

void ColorBarLayout::setWindowWidth(int width)
{
    // The x comes from the edge, never from the window's place and width: the window system can
    // report a width from before the last change with the place from after it, and a bar widened
    // from such a report would leave its edge by the difference.
    m_width = width;
    QWidget *window = barWindow();
    const QRect frame = dockedGeometry(width, window->y());
    if (frame != window->geometry()) {
        m_edgeCorrections = 0;
        setBarGeometry(window, frame);
    }
}

void ColorBarLayout::moveToTop(int top)
{
    QWidget *window = barWindow();
    const QRect frame = dockedGeometry(givenWidth(), top);
    if (frame != window->geometry())
        setBarGeometry(window, frame);
}

QScreen *ColorBarLayout::placementScreen() const
{
    if (QScreen *screen = m_monitor.currentScreen())
        return screen;
    // Not shown yet, so no screen taken: the one the window is made on.
    return barWindow()->screen() ? barWindow()->screen() : QGuiApplication::primaryScreen();
}

int ColorBarLayout::barTop(QScreen *screen, int height)
{
    const QRect frame = screen->geometry();
    const QString key = ColorBarPlacement::originKey(screen);
    const std::optional<double> remembered = ColorBarPlacement::rememberedTop(key);
    if (remembered && ColorBarPlacement::isAcceptableTop(*remembered, frame, height))
        return int(std::lround(*remembered));
    const int top = ColorBarPlacement::centredTop(frame, height);
    ColorBarPlacement::rememberTop(key, top);
    return top;
}

void ColorBarLayout::placeSideBarOnScreen()
{
    QScreen *screen = placementScreen();
    if (!screen)
        return;
    QWidget *window = barWindow();
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    const int height = window->height();
    const QRect visible = screen->availableGeometry();
    const bool right = ColorBarPlacement::isDockedRight();
    const int x = ColorBarPlacement::dockedX(visible, right, metrics.barWidth);
    const QRect place(x, barTop(screen, height), metrics.barWidth, height);
    m_width = metrics.barWidth;
    if (place != window->geometry())
        setBarGeometry(window, place);
    // The bar moves along its edge and widens under the pointer: it keeps the edge's whole strip.
    DockWindow::setReservedArea(window, QRect(ColorBarPlacement::dockedX(visible, right, metrics.expandedWidth),
                                              visible.top(), metrics.expandedWidth, visible.height()));
    m_edgeCorrections = 0;
    layoutRows();
}

void ColorBarLayout::keepDockedEdge()
{
    QScreen *screen = m_monitor.currentScreen();
    QWidget *window = barWindow();
    if (!screen || m_edgeCorrections >= 5)
        return;
    // Back to the bar's own top and width, not the ones reported with the move: a report can be
    // an old one, from before the bar was last placed or widened, or mix an old width with a new place.
    const int width = givenWidth();
    const QRect frame = dockedGeometry(width, barTop(screen, window->height()));
    if (window->x() == frame.x() && window->width() == width)
        return;
    ++m_edgeCorrections;
    setBarGeometry(window, frame);
}

void ColorBarLayout::collapseExpandedBar()
{
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    // A row still open (under the pointer, or with the keyboard) keeps the width.
    if (std::any_of(m_rows.begin(), m_rows.end(), [](const CategoryCellView *row) { return row->isHeldOpen(); }))
        return;
    if (givenWidth() > metrics.barWidth)
        setWindowWidth(metrics.barWidth);
}

void ColorBarLayout::widenWindow(int width)
{
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    const int current = givenWidth() > metrics.barWidth ? givenWidth() : 0;
    setWindowWidth(std::max({width, metrics.expandedWidth, current}));
}

void ColorBarLayout::flashDidEnd()
{
    const ColorBarMetrics metrics = ColorBarMetrics::current();
    for (CategoryCellView *row : m_rows) {
        if (row->isHeldOpen() || row->isAnimating() || row->tabWidth() > metrics.barWidth)
            return;
    }
    setWindowWidth(metrics.barWidth);
}
