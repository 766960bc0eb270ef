#pragma once
// The keyboard for a table whose cells hold controls (check boxes, buttons): Tab leaves the table
// instead of walking its cells (the arrows walk them), the cells' controls follow the table in
// the Tab order row by row, a control that takes the focus brings its row into view, and a
// reload that makes the cells again can give the focus back to the same cell. GUI thread.

#include <QList>

#include <optional>
#include <utility>

class QTableWidget;
class QWidget;

namespace TableCellKeys {

// Once, when the table is made.
void install(QTableWidget *table);

// After the cells were made: the table, its cells' controls row by row, then `after` in order.
void chainCellControls(QTableWidget *table, const QList<QWidget *> &after);

// The cell (row, column) whose widget holds the focus; nothing when none does.
std::optional<std::pair<int, int>> focusedCell(const QTableWidget *table);

// Gives the focus to the first control of the cell's widget that takes it.
void focusCell(QTableWidget *table, int row, int column);

} // namespace TableCellKeys
