/*
 * A popup listing each custom category as a check row for one paste item, so the user can add the
 * item to categories or remove it. reloadData rebuilds the rows from pasteItem and sizes the list,
 * and popup places the frame beside an anchor rectangle within its screen and focuses the first
 * row. Each row's tick calls toggle, which asks the manager to add or remove the item and records
 * an analytics event. Every hide of the popup calls pickChanged.
 */
#include "history/CustomCategoryPickViewController.h"

#include "capture/TaviPBManager.h"
#include "core/PBCategoryManager.h"
#include "history/CustomCategoryPickCellView.h"
#include "history/PreviewPopover.h"
#include "platform/Analytics.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

CustomCategoryPickViewController::CustomCategoryPickViewController(TaviPBManager &manager, QWidget *parent)
    : QFrame(parent, Qt::Popup),
      m_manager(manager)
{
    setObjectName(QStringLiteral("CustomCategoryPickViewController"));
    setFrameShape(QFrame::StyledPanel);
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("listTableView"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    setMinimumWidth(200);
}

void CustomCategoryPickViewController::reloadData()
{
    // The old rows are deleted first, so a reload never stacks rows.
    qDeleteAll(m_cells);
    m_cells.clear();
    // With no paste item no rows are made, and the list is only its 4 pixels of margin high.
    if (pasteItem) {
        const PBItem item = *pasteItem;
        for (const PBCategory &category : m_manager.categoryManager().customCategories()) {
            auto *cell = new CustomCategoryPickCellView(m_list);
            cell->setFixedHeight(kRowHeight);
            cell->layout()->setContentsMargins(6, 0, 6, 0);
            cell->configure(category, item);
            // The category is captured by value, so each row toggles its own category.
            cell->checkBtnClick = [this, category](bool isOn) { toggle(isOn, category); };
            m_rows->addWidget(cell);
            m_cells.append(cell);
        }
    }
    m_list->setFixedHeight(listHeight());
    adjustSize();
}

// Rows plus the 2-pixel top and bottom margins; e.g. three rows give 3 * kRowHeight + 4 pixels.
int CustomCategoryPickViewController::listHeight() const { return kRowHeight * int(m_cells.size()) + 4; }

int CustomCategoryPickViewController::numberOfRows() const { return int(m_cells.size()); }

// QList::value gives null for a row out of range.
CustomCategoryPickCellView *CustomCategoryPickViewController::cellAt(int row) const { return m_cells.value(row); }

void CustomCategoryPickViewController::popup(const QRect &anchor)
{
    adjustSize();
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    // With no screen under the anchor's centre, placement is bounded by a 4000-pixel square from
    // the anchor's top-left.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(4000, 4000));
    move(PreviewPopover::placement(size(), anchor, anchor, available));
    show();
    // The keys go to the first category at once (Tab to the next, Space ticks, Escape closes).
    if (!m_cells.isEmpty())
        m_cells.first()->checkBtn->setFocus(Qt::PopupFocusReason);
}

void CustomCategoryPickViewController::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Fires on every hide, however it happened, so the owner can refresh after the picks.
    if (pickChanged)
        pickChanged();
}

void CustomCategoryPickViewController::toggle(bool isOn, const PBCategory &category)
{
    // Without a paste item a tick changes nothing.
    if (!pasteItem)
        return;
    // Logs only the name's length, not the name.
    LOG_DEBUG("checkBtnClick", QStringLiteral("Click a category of %1 characters").arg(category.name().size()));
    if (isOn) {
        m_manager.addItem(*pasteItem, category);
        Analytics::trackEvent(QStringLiteral("PasteItem_Action"),
                              {{QStringLiteral("action"), QStringLiteral("AddTag")}});
    } else {
        m_manager.removeItem(*pasteItem, category);
        Analytics::trackEvent(QStringLiteral("PasteItem_Action"),
                              {{QStringLiteral("action"), QStringLiteral("RemoveTag")}});
    }
}
