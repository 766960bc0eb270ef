/*
 * Helpers for a table whose cells hold controls. install turns off the table's own Tab walk and
 * scrolls to the cell under each newly focused widget in the viewport. chainCellControls and
 * focusCell both take a cell's controls from controlsOf, so they agree on which control comes
 * first. chainCellControls sees only the cell widgets that exist when it runs, so it must be
 * called again after the cells are made again.
 */
#include "controls/TableCellKeys.h"

#include <QApplication>
#include <QTableWidget>

namespace {

// The controls of a cell's widget that Tab reaches, in the order they were made.
QList<QWidget *> controlsOf(QWidget *cell)
{
    // A cell with no widget yields an empty list. Otherwise the cell widget comes first, then its
    // descendants, because findChildren searches recursively.
    QList<QWidget *> controls;
    if (!cell)
        return controls;
    if (cell->focusPolicy() & Qt::TabFocus)
        controls.append(cell);
    const QList<QWidget *> children = cell->findChildren<QWidget *>();
    for (QWidget *child : children)
        if (child->focusPolicy() & Qt::TabFocus)
            controls.append(child);
    return controls;
}

} // namespace

namespace TableCellKeys {

void install(QTableWidget *table)
{
    // With this off, Tab leaves the table while the arrows still move between cells.
    table->setTabKeyNavigation(false);
    // The table is the connection's context, so the connection ends when the table is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, table, [table](QWidget *, QWidget *now) {
        if (!now || !table->viewport()->isAncestorOf(now))
            return;
        // The cell is found from the centre of the focused widget, mapped into viewport
        // coordinates. For example, a check box in row 3 gives the index of row 3, and scrollTo
        // brings that row into view.
        const QModelIndex cell = table->indexAt(now->mapTo(table->viewport(), now->rect().center()));
        if (cell.isValid())
            table->scrollTo(cell);
    });
}

void chainCellControls(QTableWidget *table, const QList<QWidget *> &after)
{
    // Starting from the table puts the first cell control right after the table in the Tab order.
    QWidget *previous = table;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            for (QWidget *control : controlsOf(table->cellWidget(row, column))) {
                QWidget::setTabOrder(previous, control);
                previous = control;
            }
        }
    }
    // The `after` widgets continue the chain from the last cell control, or from the table when no
    // cell has a control.
    for (QWidget *widget : after) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

std::optional<std::pair<int, int>> focusedCell(const QTableWidget *table)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !table->viewport()->isAncestorOf(focused))
        return std::nullopt;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            QWidget *cell = table->cellWidget(row, column);
            // The focus may sit on the cell widget itself or on any control inside it.
            if (cell && (cell == focused || cell->isAncestorOf(focused)))
                return std::make_pair(row, column);
        }
    }
    return std::nullopt;
}

void focusCell(QTableWidget *table, int row, int column)
{
    // Only the first enabled control gets the focus. If there is none, the focus stays where it
    // was.
    for (QWidget *control : controlsOf(table->cellWidget(row, column))) {
        if (control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace TableCellKeys
