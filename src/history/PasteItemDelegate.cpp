/*
 * Paints the rows of a CategoryListTableView. A row with no item is drawn as an empty row.
 * Otherwise the item's row description is made once per item uuid and kept in m_rows, and its
 * stored image is read through the shared icons when the description asks for it. The row is then
 * drawn in the simple or the full cell look, depending on the table's lite mode.
 */
#include "history/PasteItemDelegate.h"

#include "history/CategoryListModel.h"
#include "history/CategoryListTableView.h"
#include "history/PasteItemRowView.h"
#include "history/SimplePasteItemCellView.h"

#include <QPainter>

PasteItemDelegate::PasteItemDelegate(CategoryListTableView *table, RowIcons &icons)
    : QStyledItemDelegate(table),
      m_table(table),
      m_icons(icons)
{
}

void PasteItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QVariant value = index.data(CategoryListModel::ItemRole);
    if (!value.canConvert<PBItem>()) {
        PasteItemRowView::paint(*painter, option.rect, selected);
        return;
    }
    const PBItem item = value.value<PBItem>();
    const bool lite = m_table->isLiteMode();
    PasteItemRow *row = m_rows.object(item.uuid());
    // A description is made only on the first paint of an item's uuid; later paints reuse it.
    if (!row) {
        const QVariant rich = index.data(CategoryListModel::RichTitleRole);
        const RichTitle title = rich.value<RichTitle>();
        // The rich title is passed only when the model gives one, otherwise null.
        row = new PasteItemRow(PasteItemRow::describe(item, lite, rich.isValid() ? &title : nullptr));
        m_rows.insert(item.uuid(), row);
    }
    if (row->needsStoredImage)
        m_icons.readStoredImage(*row, item, m_readStored);
    // A row counts as hovered when the table's hovered row equals this index's row.
    const RowPaintState state{selected, m_table->hoveredRow() == index.row()};
    if (lite)
        SimplePasteItemCellView::paint(*painter, option.rect, *row, state);
    else
        PasteItemCellView::paint(*painter, option.rect, *row, state);
}

QSize PasteItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width comes from the option and the height from the table, whatever the item.
    return QSize(option.rect.width(), m_table->rowHeight());
}
