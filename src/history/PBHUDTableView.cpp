/*
 * Draws and drives the panel's list without per-row widgets: a row's place is its index times the
 * fixed row height, less the vertical scroll bar's value, and visualRect, rowAt, indexAt,
 * paintEvent and the scroll methods all derive positions from that sum. Model resets, layout
 * changes, inserts and removals go through recount(), which drops a selection or hover past the
 * new end and resizes the scroll range. Selection, hover, the pressed delete button and a pending
 * drag live in plain int fields rather than the item view's selection model. Mouse and key
 * handlers update these fields, repaint only the rows they touch through updateRow(), and report
 * changes by signal. Selection changes are also announced through the list's accessible table
 * interface.
 */
#include "history/PBHUDTableView.h"

#include "history/PBHUDRowDelegate.h"
#include "history/PBHUDTableAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <limits>
#include <utility>

PBHUDTableView::PBHUDTableView(QWidget *parent) : QAbstractItemView(parent)
{
    // Runs in each constructor, so the factory is in place before the toolkit first asks for this
    // widget's accessible interface.
    PBHUDTableAccessible::installFactory();
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // The item view's selection model never marks rows; m_selectedRow is the only selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-pixel scrolling makes the scroll bar's value a pixel offset, which all the row
    // arithmetic below relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own background shows behind the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    m_delegate = new PBHUDRowDelegate(this);
    setItemDelegate(m_delegate);
    // An arrow step scrolls a third of a row: with a 60-pixel row, 20 pixels.
    verticalScrollBar()->setSingleStep(rowHeight() / 3);
}

void PBHUDTableView::setModel(QAbstractItemModel *model)
{
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // A reset, a layout change or a removal can move or drop any row, so these repaint everything.
    const auto recountAll = [this] { recount(Repaint::rows); };
    connect(model, &QAbstractItemModel::modelReset, this, recountAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, recountAll);
    // Rows added below the view (a count that grows) change only the scroll range.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first) {
        // The sum is done in 64 bits so it cannot overflow. With 40-pixel rows, an insert at row
        // 30 starts at 1200; with offset 0 and a 400-pixel viewport, 1200 < 400 is false, so only
        // the scroll range is updated.
        const bool shown = qint64(first) * rowHeight() < qint64(verticalOffset()) + viewport()->height();
        recount(shown ? Repaint::rows : Repaint::none);
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, recountAll);
    // The scroll range and fields match the new model at once, before any signal arrives.
    recount(Repaint::rows);
}

void PBHUDTableView::recount(Repaint repaint)
{
    const int rows = numberOfRows();
    // Cleared here without emitting selectionDidChange.
    if (m_selectedRow >= rows)
        m_selectedRow = -1;
    if (m_hoveredRow >= rows)
        m_hoveredRow = -1;
    // Resizes the scroll range to the new count.
    updateGeometries();
    if (repaint == Repaint::rows)
        viewport()->update();
}

int PBHUDTableView::numberOfRows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int PBHUDTableView::rowHeight() const { return int(PBHUDCell::kRowHeight); }

void PBHUDTableView::updateRow(int row)
{
    // Callers pass old values straight from std::exchange, which may be -1 or past a shrunken
    // count; those are ignored.
    if (row >= 0 && row < numberOfRows())
        viewport()->update(visualRect(model()->index(row, 0, rootIndex())));
}

void PBHUDTableView::selectRow(int row)
{
    if (row < 0 || row >= numberOfRows() || row == m_selectedRow)
        return;
    // Repaints the row losing the selection, then the row gaining it.
    updateRow(std::exchange(m_selectedRow, row));
    updateRow(row);
    announceSelection();
    Q_EMIT selectionDidChange();
}

void PBHUDTableView::announceSelection()
{
    // Without an active screen reader, or with nothing selected, nothing is sent.
    if (!QAccessible::isActive() || m_selectedRow < 0)
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    // The row's own interface comes from the list's table interface, so the event names a row item
    // rather than the whole view.
    QAccessibleInterface *row =
        list && list->tableInterface() ? list->tableInterface()->cellAt(m_selectedRow, 0) : nullptr;
    if (!row)
        return;
    QAccessibleEvent selected(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&selected);
    // The focus event is sent only while the list has focus; a selection moved from the search
    // field changes the selection without claiming focus.
    if (hasFocus()) {
        QAccessibleEvent focused(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

void PBHUDTableView::deselectAll()
{
    if (m_selectedRow < 0)
        return;
    // Clearing the selection sends no accessibility event.
    updateRow(std::exchange(m_selectedRow, -1));
    Q_EMIT selectionDidChange();
}

void PBHUDTableView::scrollRowToVisible(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    QScrollBar *bar = verticalScrollBar();
    // With 40-pixel rows, row 10 spans 400 to 440; at value 0 in a 300-pixel viewport, 440 > 300,
    // so the value becomes 140 and the row sits at the bottom edge.
    const qint64 top = qint64(row) * rowHeight();
    const qint64 bottom = top + rowHeight();
    const int viewHeight = viewport()->height();
    if (top < bar->value())
        bar->setValue(int(top));
    else if (bottom > bar->value() + viewHeight)
        bar->setValue(int(bottom - viewHeight));
}

// Integer division picks the row that is partly shown at the top: offset 95 with 40-pixel rows
// gives row 2.
int PBHUDTableView::firstVisibleRow() const { return verticalOffset() / rowHeight(); }

int PBHUDTableView::rowAt(int y) const
{
    // With y = 10, offset 95 and 40-pixel rows, (10 + 95) / 40 = 2; a negative y or a row at or
    // past the count gives -1.
    const qint64 row = (qint64(y) + verticalOffset()) / rowHeight();
    return y >= 0 && row < numberOfRows() ? int(row) : -1;
}

QStyleOptionViewItem PBHUDTableView::optionFor(int row) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(model()->index(row, 0, rootIndex()));
    // Clears what initViewItemOption may have set, so only the view's own fields decide the look.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (row == m_selectedRow)
        option.state |= QStyle::State_Selected;
    // hoveredRow() is -1 while the wheel hides the delete button, so the hover look goes with it.
    if (row == hoveredRow())
        option.state |= QStyle::State_MouseOver;
    return option;
}

std::optional<PBHUDCell> PBHUDTableView::cellForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return std::nullopt;
    const QStyleOptionViewItem option = optionFor(row);
    // A row that exists but is scrolled out of view also gives nullopt.
    if (!option.rect.intersects(viewport()->rect()))
        return std::nullopt;
    return m_delegate->cellFor(option, model()->index(row, 0, rootIndex()));
}

QRect PBHUDTableView::deleteButtonRect(int row) const
{
    // Empty unless this row is the one currently showing its delete button.
    if (row < 0 || row != hoveredRow() || row >= numberOfRows())
        return {};
    const QStyleOptionViewItem option = optionFor(row);
    // Built from the same option and cell the delegate paints with, so the hit area follows the
    // drawn button.
    return m_delegate->layoutOf(option, m_delegate->cellFor(option, model()->index(row, 0, rootIndex())), true)
        .deleteButton;
}

QRect PBHUDTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    // Worked in 64 bits: a large row index times the height could overflow an int.
    const qint64 top = qint64(index.row()) * rowHeight() - verticalOffset();
    // Rows far out of view have no place a QRect can hold.
    if (std::abs(top) > std::numeric_limits<int>::max() / 2)
        return {};
    // The half-of-max bound leaves room for top plus the row height to still fit in an int.
    return QRect(0, int(top), viewport()->width(), rowHeight());
}

void PBHUDTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    if (hint == EnsureVisible) {
        scrollRowToVisible(index.row());
        return;
    }
    const qint64 top = qint64(index.row()) * rowHeight();
    const int room = viewport()->height() - rowHeight();
    // With 40-pixel rows and a 400-pixel viewport, row 20 has top 800 and room 360: PositionAtTop
    // gives 800, PositionAtBottom 440, and the centring hints 800 - 180 = 620; the result is
    // clamped to the bar's range.
    const qint64 value = hint == PositionAtTop ? top : hint == PositionAtBottom ? top - room : top - room / 2;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(int(std::clamp<qint64>(value, bar->minimum(), bar->maximum())));
}

QModelIndex PBHUDTableView::indexAt(const QPoint &point) const
{
    // Points outside the viewport, or below the last row, give an invalid index.
    const int row = viewport()->rect().contains(point) ? rowAt(point.y()) : -1;
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

void PBHUDTableView::paintEvent(QPaintEvent *event)
{
    const int rows = numberOfRows();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    const int first = std::max(0, rowAt(std::max(0, event->rect().top())));
    const int bottom = rowAt(event->rect().bottom());
    // When the dirty rect reaches below the last row, painting runs to the last row.
    const int last = bottom < 0 ? rows - 1 : bottom;
    for (int row = first; row <= last; ++row)
        m_delegate->paint(&painter, optionFor(row), model()->index(row, 0, rootIndex()));
}

void PBHUDTableView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    // 100 rows of 40 pixels make 4000 pixels; with a 400-pixel viewport the range is 0 to 3600,
    // and a list shorter than the viewport gets range 0.
    const qint64 content = qint64(numberOfRows()) * rowHeight();
    const int visible = viewport()->height();
    bar->setPageStep(visible);
    bar->setRange(0, int(std::clamp<qint64>(content - visible, 0, std::numeric_limits<int>::max())));
    QAbstractItemView::updateGeometries();
}

int PBHUDTableView::horizontalOffset() const { return 0; }

int PBHUDTableView::verticalOffset() const { return verticalScrollBar()->value(); }

QModelIndex PBHUDTableView::moveCursor(CursorAction, Qt::KeyboardModifiers) { return {}; }

bool PBHUDTableView::isIndexHidden(const QModelIndex &) const { return false; }

void PBHUDTableView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags) {}

QRegion PBHUDTableView::visualRegionForSelection(const QItemSelection &) const { return {}; }

void PBHUDTableView::keyPressEvent(QKeyEvent *event)
{
    const int rows = numberOfRows();
    if (rows > 0 && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const int current = m_selectedRow < 0 ? 0 : m_selectedRow;
        // With no selection the count starts at row 0, so Down selects row 1 and Up selects row 0;
        // at either end the clamp keeps the row in place rather than wrapping.
        const int row = std::clamp(current + (event->key() == Qt::Key_Up ? -1 : 1), 0, rows - 1);
        selectRow(row);
        scrollRowToVisible(row);
        event->accept();
        return;
    }
    // Other keys are ignored so they propagate to the parent.
    event->ignore();
}

void PBHUDTableView::setHover(const QPoint &position)
{
    const int row = viewport()->rect().contains(position) ? rowAt(position.y()) : -1;
    if (row != m_hoveredRow) {
        // Entering a different row shows the delete button again after the wheel hid it.
        m_deleteHidden = false;
        updateRow(std::exchange(m_hoveredRow, row));
        updateRow(row);
    }
    // With no row showing its button the rect is empty, so this is false.
    const bool onButton = deleteButtonRect(hoveredRow()).contains(position);
    if (onButton != m_onDeleteButton) {
        m_onDeleteButton = onButton;
        updateRow(hoveredRow());
    }
}

bool PBHUDTableView::pressDeleteButton(const QPoint &position)
{
    setHover(position);
    // Set on every left press, even one on a delete button; -1 when the press is below the last
    // row.
    m_clickedRow = rowAt(position.y());
    if (!m_onDeleteButton)
        return false;
    // Remembered so deleteClicked fires only if the release lands on this same button.
    m_pressedDeleteRow = hoveredRow();
    updateRow(m_pressedDeleteRow);
    return true;
}

void PBHUDTableView::scrollContentsBy(int dx, int dy)
{
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Rows moved under a still pointer: the row now under it is the one it is over.
    if (!viewport()->underMouse())
        return;
    // No mouse event comes with a scroll, so the pointer is read from the global cursor position.
    const QPoint position = viewport()->mapFromGlobal(QCursor::pos());
    const int row = viewport()->rect().contains(position) ? rowAt(position.y()) : -1;
    if (row != m_hoveredRow) {
        updateRow(std::exchange(m_hoveredRow, row));
        updateRow(row);
    }
    // m_deleteHidden is left as it is here, so after a wheel scroll the button stays hidden even
    // when the row under the pointer changes.
    m_onDeleteButton = deleteButtonRect(hoveredRow()).contains(position);
}

void PBHUDTableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // The delete button takes its own clicks.
    if (event->button() != Qt::LeftButton || pressDeleteButton(position))
        return;
    // The drag threshold is measured from this point.
    m_pressPosition = position;
    m_pressRow = m_clickedRow;
    if (m_clickedRow >= 0)
        selectRow(m_clickedRow);
}

void PBHUDTableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressRow = -1;
    if (event->button() != Qt::LeftButton || m_pressedDeleteRow < 0)
        return;
    const int row = std::exchange(m_pressedDeleteRow, -1);
    updateRow(row);
    // A release away from the button cancels the delete.
    if (deleteButtonRect(row).contains(event->position().toPoint()))
        Q_EMIT deleteClicked(row);
}

void PBHUDTableView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    setHover(position);
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0
        && (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
        Q_EMIT dragRequested(std::exchange(m_pressRow, -1));
}

void PBHUDTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second click on the delete button is one more click of it.
    if (event->button() == Qt::LeftButton && !pressDeleteButton(event->position().toPoint()))
        Q_EMIT rowDoubleClicked();
}

bool PBHUDTableView::viewportEvent(QEvent *event)
{
    // The pointer left the rows: no delete button shows.
    if (event->type() == QEvent::Leave) {
        m_onDeleteButton = false;
        // m_deleteHidden is kept; only entering another row through setHover clears it.
        updateRow(std::exchange(m_hoveredRow, -1));
    }
    return QAbstractItemView::viewportEvent(event);
}

void PBHUDTableView::wheelEvent(QWheelEvent *event)
{
    if (event->angleDelta().y() != 0 && !m_deleteHidden) {
        // The first wheel step hides the delete button and repaints its row; later steps skip this
        // block.
        m_deleteHidden = true;
        m_onDeleteButton = false;
        updateRow(m_hoveredRow);
    }
    // One standard notch is 120 units, which scrolls 60 pixels; the scroll bar clamps the value to
    // its range.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - event->angleDelta().y() / 2);
    event->accept();
}
