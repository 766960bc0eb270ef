/*
 * Paints each quick-paste row by rebuilding its PBHUDCell from the model on every paint. It lays
 * out the icon, text, hint and optional delete button from the right edge leftwards, then draws
 * them with the widget's style. The table view supplies the selected row, the pressed row and
 * whether the pointer is on the delete button. The shared row-icon cache supplies the pictures,
 * and any late icon repaints the whole viewport. Every picture is brought to the row's icon size
 * through a small cache keyed by its source pixmap.
 */
#include "history/PBHUDRowDelegate.h"

#include "core/FileIcon.h"
#include "core/StringExtensions.h"
#include "history/CategoryListModel.h"
#include "history/NamedImages.h"
#include "history/PBHUDTableView.h"
#include "history/RowIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionToolButton>

#include <algorithm>

namespace {

// The row's margins and the room between its parts.
constexpr int kSideMargin = 10;
constexpr int kTopMargin = 4;
constexpr int kSpacing = 10;
// The icon sits in a square a little larger than itself.
constexpr int kIconBox = PBHUDCell::kIconSize + 8;

const QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QStyleOptionToolButton deleteButtonOption(const QStyleOptionViewItem &option, const QStyle *style)
{
    QStyleOptionToolButton button;
    button.initFrom(option.widget);
    button.palette = option.palette;
    button.font = option.font;
    button.icon = style->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, option.widget);
    const int extent = style->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, option.widget);
    button.iconSize = QSize(extent, extent);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    button.subControls = QStyle::SC_ToolButton;
    button.features = QStyleOptionToolButton::None;
    // Of the state copied from the widget, only Active is kept; the button is always drawn enabled
    // and flat until hovered.
    button.state = (button.state & QStyle::State_Active) | QStyle::State_Enabled | QStyle::State_AutoRaise;
    return button;
}

} // namespace

PBHUDRowDelegate::PBHUDRowDelegate(PBHUDTableView *table) : QStyledItemDelegate(table), m_table(table)
{
    setObjectName(PBHUDCell::kIdentifier);
    // A late icon shows on the rows that use it.
    const QPointer<PBHUDTableView> view(table);
    // Any icon arriving repaints the whole viewport, not one row. The QPointer stops the lambda
    // from touching a destroyed view, and the delegate as context ends the connection along with
    // it.
    connect(&RowIcons::shared(), &RowIcons::iconReady, this, [view] {
        if (view)
            view->viewport()->update();
    });
}

QSize PBHUDRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), int(PBHUDCell::kRowHeight));
}

PBHUDCell PBHUDRowDelegate::cellFor(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CategoryListModel *>(index.model());
    // Search mode is whether the model's query carries a search; it turns the first row's hint
    // into Return alone.
    const bool searching = model && model->query().search.has_value();
    const QVariant value = index.data(CategoryListModel::ItemRole);
    PBHUDCell cell;
    // An index whose item is not loaded yet is described from an empty item, and its text is then
    // dropped.
    cell.configureHUDCell(value.canConvert<PBItem>() ? value.value<PBItem>() : PBItem(), index.row(), searching);
    // A row whose page is not in yet is blank until the page arrives.
    if (!value.canConvert<PBItem>())
        cell.text.clear();
    // Once a row is selected, Return pastes that row: the others no longer offer it.
    cell.isSelected = option.state & QStyle::State_Selected;
    // With nothing selected, the labels from configureHUDCell stand, so row 0 offers its digit key
    // or Return. Once any row is selected, e.g. row 3, that row offers both and the others show
    // only their digit key (nothing past the ninth row, or in search).
    if (cell.isSelected || m_table->selectedRow() >= 0)
        cell.updateShortcutLabel();
    return cell;
}

QSize PBHUDRowDelegate::deleteButtonSize(const QStyleOptionViewItem &option) const
{
    const QStyle *style = styleOf(option);
    const QStyleOptionToolButton button = deleteButtonOption(option, style);
    return style->sizeFromContents(QStyle::CT_ToolButton, &button, button.iconSize, option.widget);
}

PBHUDRowDelegate::RowLayout PBHUDRowDelegate::layoutOf(const QStyleOptionViewItem &option, const PBHUDCell &cell,
                                                       bool withDeleteButton) const
{
    const QRect content = option.rect.adjusted(kSideMargin, kTopMargin, -kSideMargin, -kTopMargin);
    RowLayout layout;
    // Vertically centred: a 60-pixel row less 4 top and bottom leaves 52, so the 40-pixel box
    // starts 6 below the content top.
    layout.icon = QRect(content.left(), content.top() + (content.height() - kIconBox) / 2, kIconBox, kIconBox);
    int right = content.left() + content.width();
    if (withDeleteButton) {
        const QSize button = deleteButtonSize(option);
        layout.deleteButton = QRect(right - button.width(), content.top() + (content.height() - button.height()) / 2,
                                    button.width(), button.height());
        right -= button.width() + kSpacing;
    }
    const QFontMetrics metrics(option.font);
    const int hintWidth = cell.shortcutLabel.isEmpty()
                              ? 0
                              : metrics.boundingRect(QRect(), Qt::TextSingleLine, cell.shortcutLabel).width();
    // An empty label gets a zero-width rect but still takes a 10-pixel gap.
    layout.shortcut = QRect(right - hintWidth, content.top(), hintWidth, content.height());
    right -= hintWidth + kSpacing;
    const int textLeft = layout.icon.left() + kIconBox + kSpacing;
    // Worked through: a row 400 wide gives content from 10 to 390. An 80-pixel hint sits at 310 to
    // 390, and the text runs from 60 to 300, 240 wide. A row too narrow clamps the text width to
    // 0.
    layout.text = QRect(textLeft, content.top(), std::max(0, right - textLeft), content.height());
    return layout;
}

QString PBHUDRowDelegate::displayedText(const QStyleOptionViewItem &option, const PBHUDCell &cell) const
{
    // Lays out with the delete button exactly when paint does, on the hovered row, so the text
    // measured here is the text drawn.
    const RowLayout layout = layoutOf(option, cell, option.state & QStyle::State_MouseOver);
    // Cut where a word ends, as the list's titles are.
    return elideAtWordBoundary(cell.text, QFontMetrics(option.font), layout.text.width());
}

// Styles and icon themes may give a smaller picture than asked for (a 16-pixel globe for the link
// placeholder); thumbnails and site icons come in any size. All are shown at one size.
QPixmap PBHUDRowDelegate::fitted(const QPixmap &source) const
{
    if (source.isNull())
        return {};
    const QSize size = source.deviceIndependentSize().toSize();
    constexpr int kSize = PBHUDCell::kIconSize;
    // Returned untouched only when its larger side is exactly 32 and neither side exceeds it, e.g.
    // 32x20. A 16x16 globe is scaled to 32x32, and a 64x48 thumbnail to 32x24.
    if (std::max(size.width(), size.height()) == kSize && size.width() <= kSize && size.height() <= kSize)
        return source;
    // Keyed by the source's cache key, so the same pixmap is scaled once while it stays among the
    // 200 cached.
    if (const QPixmap *fitted = m_fitted.object(source.cacheKey()))
        return *fitted;
    // Scaled in device pixels and tagged with the ratio, so it draws at 32 logical pixels and
    // stays sharp on dense screens.
    const qreal ratio = m_table->devicePixelRatioF();
    auto *fitted =
        new QPixmap(source.scaled(QSize(kSize, kSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    fitted->setDevicePixelRatio(ratio);
    // Copied before the insert, since from then on the cache owns the pointer and may delete it.
    const QPixmap result = *fitted;
    m_fitted.insert(source.cacheKey(), fitted);
    return result;
}

QPixmap PBHUDRowDelegate::iconOf(const PBHUDCell &cell) const
{
    RowIcons &icons = RowIcons::shared();
    switch (cell.icon.icon) {
    case PasteItemRow::IconSource::none: return {};
    // Pictures that need no reading are drawn at the row's size, as sharp as their source allows.
    case PasteItemRow::IconSource::named: return fitted(namedImage(cell.icon.iconKey, PBHUDCell::kIconSize));
    case PasteItemRow::IconSource::fileIcon: {
        const auto icon = fileIcon(cell.icon.iconKey);
        return icon ? fitted(icon->pixmap(PBHUDCell::kIconSize, PBHUDCell::kIconSize)) : QPixmap();
    }
    // The placeholder until the site's icon is in.
    case PasteItemRow::IconSource::favicon:
        if (const QPixmap loaded = icons.cached(cell.icon); !loaded.isNull())
            return fitted(loaded);
        // Asks the cache for the site's icon and drops the answer; the placeholder shows until an
        // iconReady repaint finds the icon cached.
        icons.icon(cell.icon);
        return fitted(namedImage(QStringLiteral("website_default"), PBHUDCell::kIconSize));
    default: return fitted(icons.icon(cell.icon));
    }
}

void PBHUDRowDelegate::paintDeleteButton(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                         int row) const
{
    const QStyle *style = styleOf(option);
    QStyleOptionToolButton button = deleteButtonOption(option, style);
    button.rect = rect;
    // As a tool button draws itself: raised under the pointer, sunk while held down.
    if (m_table->isPointerOnDeleteButton())
        button.state |= QStyle::State_MouseOver;
    // Sunken only on the row whose delete button is being pressed; every other shown button is
    // raised.
    if (m_table->pressedDeleteRow() == row) {
        button.state |= QStyle::State_Sunken;
        button.activeSubControls = QStyle::SC_ToolButton;
    } else {
        button.state |= QStyle::State_Raised;
    }
    style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, option.widget);
}

void PBHUDRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PBHUDCell cell = cellFor(option, index);
    // The view marks the row whose delete button shows.
    const bool hovered = option.state & QStyle::State_MouseOver;
    const RowLayout layout = layoutOf(option, cell, hovered);
    const QStyle *style = styleOf(option);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (cell.isSelected) {
        QColor highlight = option.palette.color(QPalette::Highlight);
        highlight.setAlpha(70);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        // Inset 4 by 2 pixels with 6-pixel corners; the highlight colour is at alpha 70 of 255 so
        // the text stays readable.
        painter->drawRoundedRect(option.rect.adjusted(4, 2, -4, -2), 6, 6);
    }
    // With no picture yet and a listed item, the cache is asked to read the item's stored image
    // through the reader given to setStoredItemReader.
    if (const QPixmap icon = iconOf(cell); !icon.isNull())
        style->drawItemPixmap(painter, layout.icon, Qt::AlignCenter, icon);
    else if (const QVariant listed = index.data(CategoryListModel::ItemRole); listed.canConvert<PBItem>())
        RowIcons::shared().readStoredImage(cell.icon, listed.value<PBItem>(), m_readStored);
    painter->setFont(option.font);
    const bool enabled = option.state & QStyle::State_Enabled;
    const QString text = elideAtWordBoundary(cell.text, QFontMetrics(option.font), layout.text.width());
    style->drawItemText(painter, layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, option.palette,
                        enabled, text, QPalette::WindowText);
    if (!cell.shortcutLabel.isEmpty())
        style->drawItemText(painter, layout.shortcut, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                            option.palette, enabled, cell.shortcutLabel, QPalette::PlaceholderText);
    // The button's rect is empty unless the layout included it, which it does only on the hovered
    // row.
    if (hovered)
        paintDeleteButton(painter, option, layout.deleteButton, index.row());
    painter->restore();
}
