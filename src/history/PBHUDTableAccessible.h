#pragma once
// The quick-paste panel's list for screen readers: a list whose rows are list items named by
// their title and kind, with the row count and the selected row. The toolkit knows no rows of a
// view of our own; this interface gives them. GUI thread.

#include <QAccessibleWidget>
#include <QHash>

class PBHUDTableView;

class PBHUDTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit PBHUDTableAccessible(PBHUDTableView *view);
    ~PBHUDTableAccessible() override;

    // Has the toolkit make this interface for every panel list (once per process).
    static void installFactory();

    PBHUDTableView *view() const;

    // QAccessibleInterface
    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // QAccessibleTableInterface: one column, a row per item.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    // The rows' interfaces are made when asked for and kept until the rows change.
    void forgetRows();

    mutable QHash<int, QAccessible::Id> m_rows;
};
