/*
 * Shows the history list with every row the same height, so the rows it places, finds, selects and
 * paints come from arithmetic on the scroll offset and the row height rather than from a stored
 * layout. The scroll bar's range is the row count times the row height, less one viewport.
 * Painting covers only the rows that cross the dirty rectangle, and once all of them have their
 * item data it asks the model for pages further along the last scroll direction. Presses,
 * double-clicks, menus, drags and the per-row delete button become signals for the owning
 * controller to act on. Keys are left to others. Hover is tracked through the last pointer
 * position and the hovered row.
 */
#include "history/CategoryListTableView.h"

#include "history/CategoryListModel.h"
#include "history/PasteItemCellView.h"
#include "history/SimplePasteItemCellView.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

// Sets up extended multi-row selection, per-pixel scrolling and a copy-only drag. Mouse tracking
// is turned on for the viewport too, so hover updates arrive without a button held.
CategoryListTableView::CategoryListTableView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("itemsTableView"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(24);
}

// The row height depends on lite mode, so a switch needs a new layout, which recomputes the scroll
// range.
void CategoryListTableView::setLiteMode(bool lite)
{
    m_lite = lite;
    scheduleDelayedItemsLayout();
}

void CategoryListTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                        const QList<int> &roles)
{
    // New data never moves a row: only what shows of the range is repainted.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Inserted rows change the content height, so the scroll range has to be recomputed.
void CategoryListTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void CategoryListTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Runs once the rows are gone.
    scheduleDelayedItemsLayout();
}

// Without a model this is 0, so every row calculation below sees an empty list.
int CategoryListTableView::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

// Pixels are relative to the viewport, and the result is clamped to real rows. With height 40,
// offset 1000, top 0 and bottom 99, the result is rows 25 to 27. With no rows, last is -1, first
// is greater than last, and callers loop over nothing.
std::pair<int, int> CategoryListTableView::rowsBetween(int top, int bottom) const
{
    const int height = rowHeight();
    const qint64 offset = verticalOffset();
    const qint64 first = std::max<qint64>(0, (offset + top) / height);
    const qint64 last = std::min<qint64>(qint64(rows()) - 1, (offset + bottom) / height);
    return {int(first), int(last)};
}

// Only column 0 under the root has a rectangle. The top is computed in 64 bits, and rows more than
// half the int range away give an empty rect so that the int conversion can't overflow.
QRect CategoryListTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    const qint64 top = qint64(index.row()) * rowHeight() - verticalOffset();
    if (top < std::numeric_limits<int>::min() / 2 || top > std::numeric_limits<int>::max() / 2)
        return {};
    return QRect(0, int(top), viewport()->width(), rowHeight());
}

// Target scroll values for row 10, height 40 and viewport 300 (top = 400): at top, 400; at bottom,
// 400 + 40 - 300 = 140; centred, 400 - 260 / 2 = 270. EnsureVisible leaves the value alone when
// the row is already fully shown. Every result is clamped to the bar's range.
void CategoryListTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    QScrollBar *bar = verticalScrollBar();
    const qint64 top = qint64(index.row()) * rowHeight();
    const int height = rowHeight();
    const int visible = viewport()->height();
    qint64 value = bar->value();
    switch (hint) {
    case PositionAtTop: value = top; break;
    case PositionAtBottom: value = top + height - visible; break;
    case PositionAtCenter: value = top - (visible - height) / 2; break;
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + height > value + visible)
            value = top + height - visible;
        break;
    }
    bar->setValue(int(std::clamp<qint64>(value, bar->minimum(), bar->maximum())));
}

// Points outside the viewport, or below the last row, hit no index.
QModelIndex CategoryListTableView::indexAt(const QPoint &point) const
{
    if (!model() || !viewport()->rect().contains(point))
        return {};
    const qint64 row = (qint64(point.y()) + verticalOffset()) / rowHeight();
    if (row < 0 || row >= rows())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

void CategoryListTableView::doItemsLayout()
{
    // Nothing to place: rows are found by arithmetic.
    QAbstractItemView::doItemsLayout();
}

// The range runs from 0 to the content height minus one viewport, clamped to int. For example, 100
// rows of 40 with a viewport of 300 give a maximum of 3700. There is never a horizontal range.
void CategoryListTableView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 content = qint64(rows()) * rowHeight();
    const int visible = viewport()->height();
    bar->setPageStep(visible);
    bar->setRange(0, int(std::clamp<qint64>(content - visible, 0, std::numeric_limits<int>::max())));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// Each row's state starts from the base option with the selected, hover and focus bits removed,
// then gets back only those that apply to that row. The hovered row comes from the last pointer
// position, not from the view's own hover tracking.
void CategoryListTableView::paintEvent(QPaintEvent *event)
{
    if (!model() || !itemDelegate())
        return;
    QPainter painter(viewport());
    if (rows() == 0) {
        paintEmptyText(painter);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const QModelIndex hover = m_pointer ? indexAt(*m_pointer) : QModelIndex();
    QItemSelectionModel *selection = selectionModel();
    const QStyle::State base =
        option.state & ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    const auto [first, last] = rowsBetween(event->rect().top(), event->rect().bottom());
    bool allRead = true;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A row whose ItemRole data is not yet valid counts as unread, and a single such row stops
        // the prefetch below.
        allRead = allRead && index.data(CategoryListModel::ItemRole).isValid();
        option.rect = visualRect(index);
        option.state = base;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == hover)
            option.state |= QStyle::State_MouseOver;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    // Rows ahead are asked for only once the rows shown are in: their reads never delay these.
    if (allRead)
        prefetchAhead();
}

void CategoryListTableView::prefetchAhead()
{
    // Where the next scrolls land, in the direction of the last one and a stride of at least a
    // viewport. The model reads the page asked for last first: the nearest are asked for last.
    const qint64 visible = viewport()->height();
    // The stride keeps the sign of the last scroll but is at least one viewport. With a 300 px
    // viewport, a last scroll of -50 gives -300 and a last scroll of 800 gives 800. A last scroll
    // of 0 counts as downward.
    const qint64 stride = m_lastScroll < 0 ? -std::max(-m_lastScroll, visible) : std::max(m_lastScroll, visible);
    const int height = rowHeight();
    // This is the last pixel of the content. It is negative only when there are no rows.
    const qint64 end = qint64(rows()) * height - 1;
    if (end < 0)
        return;
    QList<int> pages;
    // Goes from the farthest step to the nearest. Each step's viewport is clamped into the content
    // and turned into the model pages it covers.
    for (int step = kPrefetchScrolls; step >= 1; --step) {
        const qint64 top = std::clamp<qint64>(verticalOffset() + step * stride, 0, end);
        const qint64 bottom = std::clamp<qint64>(top + visible, 0, end);
        for (int page = int(top / height) / CategoryListModel::kPageSize;
             page <= int(bottom / height) / CategoryListModel::kPageSize; ++page) {
            // Removing a page before appending it keeps each page once, at the position of its
            // nearest step, so the list ends with the nearest pages.
            pages.removeAll(page);
            pages.append(page);
        }
    }
    // Only the last kPrefetchPages entries, which are the nearest, are requested. Each request
    // reads the ItemRole data of the page's first row.
    for (const int page : pages.mid(std::max<qsizetype>(0, pages.size() - kPrefetchPages)))
        model()->index(page * CategoryListModel::kPageSize, 0, rootIndex()).data(CategoryListModel::ItemRole);
}

// Called from the paint method only when there are no rows. The text is wrapped and centred in an
// inset box, in the palette's text colour at reduced opacity.
void CategoryListTableView::paintEmptyText(QPainter &painter)
{
    if (m_emptyText.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    QColor color = palette().color(QPalette::Text);
    color.setAlphaF(0.7);
    painter.setPen(color);
    const QRect box = viewport()->rect().adjusted(24, 32, -24, -24);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

// Repaints only when the list is empty, because only then is the text on screen.
void CategoryListTableView::setEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    if (rows() == 0)
        viewport()->update();
}

void CategoryListTableView::resizeEvent(QResizeEvent *event) { QAbstractItemView::resizeEvent(event); }

// Stores the scroll as a distance in content pixels. Scrolling down 24 px gives dy = -24 and a
// last scroll of 24, so positive values mean downward, which is the direction used by the
// prefetch.
void CategoryListTableView::scrollContentsBy(int dx, int dy)
{
    if (dy != 0)
        m_lastScroll = -qint64(dy);
    QAbstractItemView::scrollContentsBy(dx, dy);
}

int CategoryListTableView::horizontalOffset() const { return 0; }

int CategoryListTableView::verticalOffset() const { return verticalScrollBar()->value(); }

// With no current row, up goes to row 0 and down goes to -1 + 1 = 0. Page moves use the rows that
// fit in the viewport. Actions not listed keep the row. Every result is clamped to a real row.
QModelIndex CategoryListTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const int page = rowsPerPage();
    int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = row < 0 ? 0 : row - 1; break;
    case MoveDown:
    case MoveNext: row += 1; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = count - 1; break;
    default: break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
}

bool CategoryListTableView::isIndexHidden(const QModelIndex &) const { return false; }

// A band that covers no row still passes an empty selection with the command, so flags such as
// Clear still take effect.
void CategoryListTableView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const QRect band = rect.normalized();
    const auto [first, last] = rowsBetween(band.top(), band.bottom());
    if (first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())), command);
}

// Each range spans from its top row's top to just past its bottom row. QRect's bottom is
// inclusive, so shown.bottom() + 1 is the viewport's height. Ranges fully outside the viewport are
// skipped, and the rest are clipped to it.
QRegion CategoryListTableView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    const int height = rowHeight();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const qint64 top = qint64(range.top()) * height - verticalOffset();
        const qint64 bottom = (qint64(range.bottom()) + 1) * height - verticalOffset();
        if (bottom <= shown.top() || top >= shown.bottom() + 1)
            continue;
        region += QRect(0, int(std::max<qint64>(top, shown.top())), shown.width(),
                        int(std::min<qint64>(bottom, shown.bottom() + 1) - std::max<qint64>(top, shown.top())));
    }
    return region;
}

QSize CategoryListTableView::viewportSizeHint() const { return QAbstractItemView::viewportSizeHint(); }

int CategoryListTableView::rowHeight() const
{
    return m_lite ? SimplePasteItemCellView::kRowHeight : PasteItemCellView::kRowHeight;
}

// Counts only whole rows, and never fewer than one. For example, 300 / 40 gives 7.
int CategoryListTableView::rowsPerPage() const { return std::max(1, viewport()->height() / rowHeight()); }

// The view has one column, so each selected index is one row, sorted ascending.
QList<int> CategoryListTableView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Out-of-range rows are ignored. The row is scrolled into view first, then made current and the
// only selected row.
void CategoryListTableView::selectRowAlone(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    scrollTo(index);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void CategoryListTableView::keyPressEvent(QKeyEvent *event)
{
    // The table never acts on keys (no arrow navigation, no type-to-select): the list's key
    // monitor does.
    event->ignore();
}

// pressed is emitted on every press, even one that ends up on the delete button. A left press on
// the hovered row's delete button emits deleteClicked and consumes the event, so the selection
// doesn't change.
void CategoryListTableView::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT pressed();
    const QModelIndex index = indexAt(event->position().toPoint());
    m_clickedRow = index.isValid() ? index.row() : -1;
    if (index.isValid() && hoveredRow() == index.row() && event->button() == Qt::LeftButton
        && PasteItemCellView::deleteButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        Q_EMIT deleteClicked(index.row());
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

// Moving onto another row brings back the delete button that a wheel hid.
void CategoryListTableView::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position().toPoint();
    const QModelIndex index = indexAt(*m_pointer);
    const int row = index.isValid() ? index.row() : -1;
    if (row != m_hoveredRow)
        m_deleteHidden = false;
    setHoveredRow(row);
    // The state before the base handler runs is kept, so that a switch into dragging during this
    // event can be detected.
    const State before = state();
    QListView::mouseMoveEvent(event);
    // The item view only takes the first move after a press on a row as the start of a drag
    // gesture, and starts the drag at the next move past the drag distance. Moves that came in
    // while the GUI thread was busy arrive as one: when that one is already past the distance (a
    // quick flick, then the pointer held still), the drag starts now.
    if (before != DraggingState && state() == DraggingState)
        QListView::mouseMoveEvent(event);
}

// The base handler is not called. Only a double-click on a row emits a signal, and it still
// records the clicked row either way.
void CategoryListTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_clickedRow = index.isValid() ? index.row() : -1;
    if (index.isValid())
        Q_EMIT rowDoubleClicked(index.row());
}

// Clearing the pointer means the next paint marks no row as hovered.
void CategoryListTableView::leaveEvent(QEvent *event)
{
    m_pointer.reset();
    setHoveredRow(-1);
    QListView::leaveEvent(event);
}

// A vertical wheel over a row hides its delete button until the pointer reaches another row.
void CategoryListTableView::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() != 0 && m_hoveredRow >= 0) {
        m_deleteHidden = true;
        viewport()->update();
    }
    QListView::wheelEvent(event);
}

// More rows are fetched only when the bar reaches its maximum and the model says more are
// available. The base handler is not called.
void CategoryListTableView::verticalScrollbarValueChanged(int value)
{
    // The item view's own asks the display server where the pointer is, on every scroll step.
    if (model() && value == verticalScrollBar()->maximum() && model()->canFetchMore(rootIndex()))
        model()->fetchMore(rootIndex());
}

void CategoryListTableView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard (the Menu key, Shift+F10) the menu is the selected row's, beside it.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QList<int> rows = selectedRows();
        const QModelIndex current = currentIndex();
        // Uses the current row if it is selected, otherwise the first selected row, otherwise -1.
        const int row = current.isValid() && rows.contains(current.row()) ? current.row() : rows.value(0, -1);
        m_clickedRow = row;
        const QRect place = row >= 0 ? visualRect(model()->index(row, 0)) : QRect();
        // With no row to place it beside, the menu opens at the top centre.
        const QPoint at = place.isValid() ? place.center() : QPoint(width() / 2, 0);
        Q_EMIT menuRequested(row, viewport()->mapToGlobal(at));
        return;
    }
    // A mouse-triggered menu is for the row under the pointer, or -1 in empty space.
    const QModelIndex index = indexAt(event->pos());
    m_clickedRow = index.isValid() ? index.row() : -1;
    Q_EMIT menuRequested(m_clickedRow, event->globalPos());
}

// No drag object is built here. The sorted selected rows go to dragRequested, and an empty
// selection emits nothing.
void CategoryListTableView::startDrag(Qt::DropActions)
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        Q_EMIT dragRequested(rows);
}

// Only the old and new rows' rectangles are repainted. A row of -1, or one past the row count, is
// skipped.
void CategoryListTableView::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    if (!model())
        return;
    for (const int changed : {old, row}) {
        if (changed >= 0 && changed < model()->rowCount())
            viewport()->update(visualRect(model()->index(changed, 0)));
    }
}
