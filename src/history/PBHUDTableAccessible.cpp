/*
 * Gives screen readers the quick-paste table as a one-column list of rows, installed once as an
 * accessibility factory for PBHUDTableView. The list answers selection and focus from the view's
 * single selected row. Each row is a light interface that reads its name, place and state from the
 * view when asked. Row interfaces are made on first request and registered with Qt's accessibility
 * registry by id. All of them are deleted together when the model changes or the list goes, so no
 * cached row outlives a row numbering.
 */
#include "history/PBHUDTableAccessible.h"

#include "history/PBHUDTableView.h"

#include <QAbstractItemModel>

namespace {

// One row: a list item named by its title and kind, selectable, selected with the view's row.
class PBHUDRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    PBHUDRowAccessible(PBHUDTableAccessible *list, int row) : m_list(list), m_row(row) {}

    // Valid only while the list is valid and the row index is below the view's current row count.
    bool isValid() const override { return m_list->isValid() && m_row < m_list->rowCount(); }
    // No QObject stands behind a row: the delegate paints rows, and no widget exists for them.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_list; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const QAbstractItemModel *model = m_list->view()->model();
        if (t != QAccessible::Name || !model)
            return {};
        // Only the name is given, from the accessible-text role of column 0; every other text is
        // empty.
        return model->index(m_row, 0).data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        PBHUDTableView *view = m_list->view();
        const QRect place = view->visualRect(view->model()->index(m_row, 0));
        // The viewport-relative rectangle is moved to screen coordinates, as accessibility tools
        // expect.
        return QRect(view->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        PBHUDTableView *view = m_list->view();
        state.selectable = true;
        state.selected = view->selectedRow() == m_row;
        state.focusable = true;
        // Focused only when this row is the selected one and the view itself has focus.
        state.focused = state.selected && view->hasFocus();
        const QRect place = view->visualRect(view->model()->index(m_row, 0));
        // Rows scrolled fully out of the viewport are reported as both invisible and offscreen.
        state.invisible = !place.intersects(view->viewport()->rect());
        state.offscreen = state.invisible;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the table-cell interface is offered; indexOfChild uses it to find a row's index.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override { return m_list->view()->selectedRow() == m_row; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_list; }

private:
    PBHUDTableAccessible *m_list;
    int m_row;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Matched by class name. Returning null leaves any other object to Qt's other factories.
    if (className == QLatin1String("PBHUDTableView") && object && object->isWidgetType())
        return new PBHUDTableAccessible(static_cast<PBHUDTableView *>(object));
    return nullptr;
}

} // namespace

PBHUDTableAccessible::PBHUDTableAccessible(PBHUDTableView *view) : QAccessibleWidget(view, QAccessible::List) {}

PBHUDTableAccessible::~PBHUDTableAccessible() { forgetRows(); }

void PBHUDTableAccessible::installFactory()
{
    // The static initialiser runs the install once per process, however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

PBHUDTableView *PBHUDTableAccessible::view() const { return static_cast<PBHUDTableView *>(widget()); }

void *PBHUDTableAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int PBHUDTableAccessible::rowCount() const { return view()->numberOfRows(); }

int PBHUDTableAccessible::childCount() const { return rowCount(); }

QAccessibleInterface *PBHUDTableAccessible::cellAt(int row, int column) const
{
    if (column != 0 || row < 0 || row >= rowCount())
        return nullptr;
    // An interface already made for the row is found again through its registry id.
    if (const auto found = m_rows.constFind(row); found != m_rows.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *made = new PBHUDRowAccessible(const_cast<PBHUDTableAccessible *>(this), row);
    // Once registered, the interface belongs to Qt's registry; the list keeps only the id, to find
    // it or delete it.
    m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface *PBHUDTableAccessible::child(int index) const { return cellAt(index, 0); }

int PBHUDTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // A child of another list gets -1, even if it is a row interface.
    if (!child || child->parent() != this)
        return -1;
    if (auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface())
        return cell->rowIndex();
    return -1;
}

QAccessibleInterface *PBHUDTableAccessible::childAt(int x, int y) const
{
    // Screen coordinates from the tool are mapped into the viewport, where the view's indexes
    // live.
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(local);
    return index.isValid() ? cellAt(index.row(), 0) : nullptr;
}

QAccessibleInterface *PBHUDTableAccessible::focusChild() const
{
    const int row = view()->selectedRow();
    // There is no focus child while the view lacks focus or nothing is selected.
    return view()->hasFocus() && row >= 0 ? cellAt(row, 0) : nullptr;
}

int PBHUDTableAccessible::selectedCellCount() const { return selectedRowCount(); }

QList<QAccessibleInterface *> PBHUDTableAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    // With no selection the row is -1, which cellAt rejects, so the list stays empty.
    if (QAccessibleInterface *cell = cellAt(view()->selectedRow(), 0))
        cells.append(cell);
    return cells;
}

// Single selection: the count is only ever 0 or 1.
int PBHUDTableAccessible::selectedRowCount() const { return view()->selectedRow() >= 0 ? 1 : 0; }

QList<int> PBHUDTableAccessible::selectedRows() const
{
    const int row = view()->selectedRow();
    return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool PBHUDTableAccessible::isRowSelected(int row) const { return row >= 0 && view()->selectedRow() == row; }

bool PBHUDTableAccessible::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    view()->selectRow(row);
    return true;
}

bool PBHUDTableAccessible::unselectRow(int row)
{
    if (!isRowSelected(row))
        return false;
    // Since only one row can be selected, unselecting it clears the view's selection.
    view()->deselectAll();
    return true;
}

// After any model change a row number may stand for another item, so every row interface is
// dropped and made again on demand.
void PBHUDTableAccessible::modelChange(QAccessibleTableModelChangeEvent *) { forgetRows(); }

void PBHUDTableAccessible::forgetRows()
{
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}
